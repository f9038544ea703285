// The main of every client test executable: an offscreen application object, its theme and languages, WebEngine
// usable as root, regular expressions interpreted as in the client, and soft asserts fatal.

#include "base/assert.h"
#include "l10n/localization.h"
#include "ui/theme.h"
#include "ui/web_engine_context.h"
#include "util/regular_expressions.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // As the client runs: the web engine's GL context is made when the first web view opens.
    korvel::ui::deferSharedGlContext();
    // And its patterns are interpreted, as shell::prepareProcess has them (the test of that function runs in a
    // process of its own without this).
    if (!qEnvironmentVariableIsSet("KORVEL_TEST_PREPARED_PROCESS")) {
        korvel::utils::interpretRegularExpressions();
    }
    QApplication app(argc, argv);
    // The application theme every widget reads and the languages' state; a test may install its own over either.
    const korvel::ui::AppTheme theme;
    const korvel::l10n::Localization localization;
    korvel::setAssertsFatal(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
