// The Windows system appearance: brightness from the personalisation key of the registry, accent colour from its
// DWM key, else from DWM. Compiled on Windows only.

#include "ui/system_appearance.h"

#ifdef Q_OS_WIN

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
// clang-format off
#include <windows.h> // before dwmapi.h, which needs its types
#include <dwmapi.h>
// clang-format on

namespace korvel::ui {
namespace {

class WindowsAppearance : public SystemAppearance {
public:
    explicit WindowsAppearance(QObject* parent) : SystemAppearance(parent)
    {
        // Windows announces a changed colour setting with WM_SETTINGCHANGE, which Qt passes on as ThemeChange to
        // each window; the application's filter sees them all.
        if (QCoreApplication::instance()) {
            QCoreApplication::instance()->installEventFilter(this);
        }
    }

    bool isDark() const override
    {
        const QSettings personalize(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
            QSettings::NativeFormat);
        // Missing means the light default of Windows.
        return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
    }

    std::optional<material::Argb> accentColor() const override
    {
        // The accent the user picked, as the personalisation settings store it (0xAABBGGRR); DWM's colorization
        // colour is the window frames' and is missing where DWM gives none.
        const QSettings dwm(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\DWM"),
                            QSettings::NativeFormat);
        bool stored = false;
        // Read back as a signed int when its top bit is set.
        const auto abgr = static_cast<quint32>(dwm.value(QStringLiteral("AccentColor")).toLongLong(&stored));
        if (stored) {
            return 0xFF000000u | ((abgr & 0xFFu) << 16) | (abgr & 0xFF00u) | ((abgr >> 16) & 0xFFu);
        }
        DWORD color = 0;
        BOOL opaque = FALSE;
        if (FAILED(DwmGetColorizationColor(&color, &opaque))) {
            return std::nullopt;
        }
        return static_cast<material::Argb>(color) | 0xFF000000u; // DWM blends with its alpha; the seed is opaque
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ThemeChange) {
            emit changed();
        }
        return SystemAppearance::eventFilter(watched, event);
    }
};

} // namespace

std::unique_ptr<SystemAppearance> createWindowsAppearance(QObject* parent)
{
    return std::make_unique<WindowsAppearance>(parent);
}

} // namespace korvel::ui

#endif
