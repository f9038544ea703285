// korvel_gallery [out-dir] [page-filter]: renders the screen gallery offscreen (see gallery.h).

#include "gallery.h"

#include "assets/assets.h"
#include "l10n/localization.h"
#include "ui/material_style.h"
#include "ui/theme.h"
#include "ui/web_engine_context.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>

// Renders the gallery's pages to PNG files and turns the outcome into an exit code. The
// environment defaults come first because Qt chooses its platform plugin while QApplication is
// constructed, and a value already set by the caller is kept. The findings and the failure count
// describe the last render, so both are read after it.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    korvel::ui::deferSharedGlContext();
    QApplication app(argc, argv);
    korvel::ui::AppTheme theme;
    korvel::l10n::Localization localization;
    korvel::assets::init();
    korvel::ui::MaterialStyle::install();

    const QStringList args = app.arguments();
    const QString outDir = args.value(1, QStringLiteral("build/gallery"));
    // A missing second argument gives an empty filter, which selects every page.
    const int written = korvel::gallery::renderGallery(outDir, args.value(2));
    std::printf("gallery: %d pictures in %s\n", written, qPrintable(outDir));
    const auto findings = korvel::gallery::findings();
    const auto faults = std::count_if(findings.begin(), findings.end(), [](const auto& f) { return !f.warning; });
    std::printf("gallery: %lld faults, %lld warnings\n", static_cast<long long>(faults),
                static_cast<long long>(findings.size() - faults));
    if (korvel::gallery::failedPictures() > 0) {
        std::fprintf(stderr, "gallery: %d pictures show a page that failed to build\n",
                     korvel::gallery::failedPictures());
        return 1;
    }
    if (faults > 0) {
        return 1;
    }
    // Nothing written, for example when the filter matches no page name, also counts as failure.
    return written > 0 ? 0 : 1;
}
