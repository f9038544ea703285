#pragma once

// The operating system's brightness and accent colour, which the theme follows when the user chooses the system
// mode or no seed colour. Windows reads them from the registry and DWM; elsewhere a stand-in answers light and no
// accent, so the fallback seed applies.

#include "material/scheme.h"

#include <QObject>
#include <memory>
#include <optional>

namespace korvel::ui {

class SystemAppearance : public QObject {
    Q_OBJECT

public:
    // The platform's implementation.
    static std::unique_ptr<SystemAppearance> create(QObject* parent = nullptr);

    virtual bool isDark() const = 0;
    // The user's accent colour, opaque; none when the system has none or it cannot be read.
    virtual std::optional<material::Argb> accentColor() const = 0;
    // The accent colour, else kFallbackSeed.
    material::Argb accentOrFallback() const;

signals:
    // Brightness or accent colour may have changed.
    void changed();

protected:
    using QObject::QObject;
};

// The stand-in: fixed answers, changed on request (tests and the non-Windows build).
class FixedSystemAppearance : public SystemAppearance {
    Q_OBJECT

public:
    explicit FixedSystemAppearance(bool dark = false, std::optional<material::Argb> accent = {},
                                   QObject* parent = nullptr);

    bool isDark() const override { return _dark; }
    std::optional<material::Argb> accentColor() const override { return _accent; }
    void set(bool dark, std::optional<material::Argb> accent);

private:
    bool _dark;
    std::optional<material::Argb> _accent;
};

} // namespace korvel::ui
