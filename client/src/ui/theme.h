#pragma once

// The look every screen reads: a Material 3 colour scheme generated from a seed colour, and the Material 3 type
// scale times the user's text scale. Theme::app() is the application's theme, the one an AppTheme installed (the
// client's root owns one; so does each test executable's main); a widget can show another seed's scheme for its
// subtree (Theme::overrideFor), and Theme::of(widget) gives whichever applies there. Applying new settings to the
// application's theme re-styles every open window at once: palette, fonts and a repaint through the style, no
// style sheets.

#include "material/scheme.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QPalette>

class QWidget;

namespace korvel::ui {

// The seed used when neither the user nor the system names one.
inline constexpr material::Argb kFallbackSeed = 0xFF1976D2;
inline constexpr double kMinTextScale = 0.8;
inline constexpr double kMaxTextScale = 1.4;

// Every colour role of the scheme, in the scheme's order.
// clang-format off
#define KORVEL_UI_COLOR_ROLES(X)                                                                                   \
    X(primary) X(onPrimary) X(primaryContainer) X(onPrimaryContainer) X(primaryFixed) X(primaryFixedDim)           \
    X(onPrimaryFixed) X(onPrimaryFixedVariant) X(secondary) X(onSecondary) X(secondaryContainer)                   \
    X(onSecondaryContainer) X(secondaryFixed) X(secondaryFixedDim) X(onSecondaryFixed) X(onSecondaryFixedVariant)  \
    X(tertiary) X(onTertiary) X(tertiaryContainer) X(onTertiaryContainer) X(tertiaryFixed) X(tertiaryFixedDim)     \
    X(onTertiaryFixed) X(onTertiaryFixedVariant) X(error) X(onError) X(errorContainer) X(onErrorContainer)         \
    X(surface) X(onSurface) X(surfaceDim) X(surfaceBright) X(surfaceContainerLowest) X(surfaceContainerLow)        \
    X(surfaceContainer) X(surfaceContainerHigh) X(surfaceContainerHighest) X(onSurfaceVariant) X(outline)          \
    X(outlineVariant) X(shadow) X(scrim) X(inverseSurface) X(onInverseSurface) X(inversePrimary) X(surfaceTint)
// clang-format on

enum class ColorRole {
#define KORVEL_UI_ROLE_ENUM(name) name,
    KORVEL_UI_COLOR_ROLES(KORVEL_UI_ROLE_ENUM)
#undef KORVEL_UI_ROLE_ENUM
};

// The Material 3 type scale.
enum class TextRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

// One step of the type scale at scale 1: sizes in logical pixels, tracking in pixels.
struct TypeStyle {
    double size;
    double lineHeight;
    int weight; // CSS weight (400 regular, 500 medium)
    double tracking;
};
TypeStyle typeStyle(TextRole role);

// What a theme is built from.
struct ThemeSettings {
    material::Argb seed = kFallbackSeed;
    material::Variant variant = material::Variant::content;
    bool dark = false;
    bool pureBlack = false; // only a dark scheme turns black
    double textScale = 1.0; // clamped to kMinTextScale..kMaxTextScale

    bool operator==(const ThemeSettings&) const = default;
};

double clampTextScale(double scale);
// The scheme for the settings, pure black applied.
material::Scheme buildScheme(const ThemeSettings& settings);

class Theme : public QObject {
    Q_OBJECT

public:
    explicit Theme(const ThemeSettings& settings = {}, QObject* parent = nullptr);
    ~Theme() override;

    // The application's theme: the installed AppTheme's; apply() on it re-styles every open window.
    static Theme& app();
    // The nearest subtree override above (or at) the widget, else the application's theme.
    static const Theme& of(const QWidget* widget);

    // Makes the widget and its children show the scheme of another seed; brightness, variant, pure black and the
    // text scale keep following the application's theme. Calling it again changes the seed. The override lives
    // as long as the widget or until clearOverride.
    static Theme& overrideFor(QWidget* widget, material::Argb seed);
    static void clearOverride(QWidget* widget);

    const ThemeSettings& settings() const { return _settings; }
    // New settings; emits changed() (after re-styling, for the application's theme) when anything differs.
    void apply(const ThemeSettings& settings);

    const material::Scheme& scheme() const { return _scheme; }
    bool isDark() const { return _settings.dark; }
    double textScale() const { return _settings.textScale; }

    QColor color(ColorRole role) const;
#define KORVEL_UI_ROLE_GETTER(name)                                                                                    \
    QColor name() const { return color(ColorRole::name); }
    KORVEL_UI_COLOR_ROLES(KORVEL_UI_ROLE_GETTER)
#undef KORVEL_UI_ROLE_GETTER

    // The role's font at the current text scale (pixel sized, so it does not depend on the screen's DPI).
    QFont font(TextRole role) const;
    // The role's line height in logical pixels at the current text scale.
    double lineHeight(TextRole role) const;

    // A palette with the scheme's colours in Qt's roles, for widgets that paint from the palette.
    QPalette palette() const;

signals:
    void changed();

private:
    friend class AppTheme;

    void rebuild();
    void restyleApplication(bool fontChanged);

    ThemeSettings _settings;
    material::Scheme _scheme;
    QWidget* _overriddenWidget = nullptr; // not owned: the override is the widget's child
    // An override: the application's theme whose table lists it, none once that theme has gone.
    Theme* _registry = nullptr;
    // The application's theme: the widgets with an override, for Theme::of; empty in the common case, so the
    // look-up costs nothing then.
    QHash<const QWidget*, Theme*> _overrides;
};

// Installs its theme as the application's for as long as it lives; the latest installed one still alive is the
// application's, so the one before comes back after it (re-styling the windows when the two differ). The client's
// root makes one before its first window, and each test executable's main; a test may make its own for a theme
// nobody else touched.
class AppTheme {
public:
    explicit AppTheme(const ThemeSettings& settings = {});
    ~AppTheme();
    AppTheme(const AppTheme&) = delete;
    AppTheme& operator=(const AppTheme&) = delete;

    Theme& theme() { return _theme; }

private:
    Theme _theme;
};

} // namespace korvel::ui
