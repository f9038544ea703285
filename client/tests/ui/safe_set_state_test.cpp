/*
 * Checks when a state change handed to a widget runs: at once with true, when the event loop next
 * runs with false, and not at all once the widget is deleted or null.
 */
#include "ui/safe_set_state.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvel::ui {
namespace {

class Screen : public QWidget, public SafeSetStateMixin<Screen> {
public:
    int counter = 0;
};

TEST(NotifierMixins, SafeSetState)
{
    auto* screen = new Screen;
    screen->safeSetState([screen] { ++screen->counter; }, true);
    EXPECT_EQ(screen->counter, 1);

    screen->safeSetState([screen] { ++screen->counter; }, false);
    EXPECT_EQ(screen->counter, 1); // not before the event loop comes round
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->counter, 2);

    bool ran = false;
    screen->safeSetState([&ran] { ran = true; }, false);
    delete screen; // closed before the deferred change
    // Without this pass the check below would hold even if the change had survived the deletion.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);

    safeSetState(
        nullptr, [&ran] { ran = true; }, true);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace korvel::ui
