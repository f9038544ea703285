/*
 * Turns a few settings into a colour scheme, fonts and a palette, and pushes them into Qt.
 * Settings pass through the text scale clamp and then the scheme builder, both at construction and
 * on each later change. The last entry of a process-wide list is the application's theme, and its
 * table maps widgets to their overriding themes. A change there restyles the application first and
 * then signals, so overrides copy the new settings and lay their own palettes over the result.
 * Constructing and destroying installers moves which theme is last.
 */
#include "ui/theme.h"

#include "base/assert.h"
#include "ui/color_ext.h"

#include <QApplication>
#include <QHash>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace korvel::ui {
namespace {

// The installed application themes, the latest last: it is the application's. A list rather than one slot, so
// that roots ending in any order leave the latest still alive installed.
QList<Theme*>& installedThemes()
{
    static QList<Theme*> themes;
    return themes;
}

Theme* installedTheme() { return installedThemes().isEmpty() ? nullptr : installedThemes().constLast(); }

// fromRgba keeps the alpha byte, which QColor's plain QRgb constructor would ignore.
QColor argb(material::Argb value) { return QColor::fromRgba(value); }

} // namespace

// The values are size, line height, weight and tracking, all before the user's text scale.
TypeStyle typeStyle(TextRole role)
{
    switch (role) {
    case TextRole::displayLarge:
        return {57, 64, 400, -0.25};
    case TextRole::displayMedium:
        return {45, 52, 400, 0};
    case TextRole::displaySmall:
        return {36, 44, 400, 0};
    case TextRole::headlineLarge:
        return {32, 40, 400, 0};
    case TextRole::headlineMedium:
        return {28, 36, 400, 0};
    case TextRole::headlineSmall:
        return {24, 32, 400, 0};
    case TextRole::titleLarge:
        return {22, 28, 400, 0};
    case TextRole::titleMedium:
        return {16, 24, 500, 0.15};
    case TextRole::titleSmall:
        return {14, 20, 500, 0.1};
    case TextRole::bodyLarge:
        return {16, 24, 400, 0.5};
    case TextRole::bodyMedium:
        return {14, 20, 400, 0.25};
    case TextRole::bodySmall:
        return {12, 16, 400, 0.4};
    case TextRole::labelLarge:
        return {14, 20, 500, 0.1};
    case TextRole::labelMedium:
        return {12, 16, 500, 0.5};
    case TextRole::labelSmall:
        return {11, 16, 500, 0.5};
    }
    // Reached only by a value outside the enumerators; it equals bodyMedium.
    return {14, 20, 400, 0.25};
}

double clampTextScale(double scale)
{
    // A NaN would pass through std::clamp and, being unequal to itself, make every later settings
    // comparison report a difference. Infinity also becomes 1.0 here, while a finite 2.0 is
    // clamped to 1.4.
    if (!std::isfinite(scale)) {
        return 1.0;
    }
    return std::clamp(scale, kMinTextScale, kMaxTextScale);
}

material::Scheme buildScheme(const ThemeSettings& settings)
{
    material::Scheme scheme = material::schemeFromSeed(settings.seed, settings.variant, settings.dark);
    // Pure black without dark has no effect. Only these two surfaces are replaced; the other
    // container roles keep their generated colours.
    if (settings.dark && settings.pureBlack) {
        scheme.surface = 0xFF000000;
        scheme.surfaceContainer = color_ext::darken(argb(scheme.surfaceContainer), 5).rgba();
    }
    return scheme;
}

Theme::Theme(const ThemeSettings& settings, QObject* parent) : QObject(parent), _settings(settings)
{
    // Stored clamped, so settings() reports the scale in use and apply() compares like with like.
    _settings.textScale = clampTextScale(_settings.textScale);
    _scheme = buildScheme(_settings);
}

Theme::~Theme()
{
    // An override leaves the table when its widget deletes it as a child. The widget pointer
    // serves only as a key here, so it need not be a live widget.
    if (_overriddenWidget && _registry) {
        _registry->_overrides.remove(_overriddenWidget);
    }
    // Overrides still on their widgets forget this table.
    for (Theme* theme : std::as_const(_overrides)) {
        theme->_registry = nullptr;
    }
}

Theme& Theme::app()
{
    // Only reached without a root: an unchanging default keeps such a process drawing.
    Theme* installed = installedTheme();
    KORVEL_ASSERT(installed, static Theme* const unthemed = new Theme(); return *unthemed);
    return *installed;
}

const Theme& Theme::of(const QWidget* widget)
{
    const auto& map = app()._overrides;
    // With overrides present, the walk starts at the widget itself and goes up, so the nearest one
    // wins; a null widget gets the application's theme.
    if (!map.isEmpty()) {
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            if (const auto it = map.constFind(w); it != map.constEnd()) {
                return **it;
            }
        }
    }
    return app();
}

Theme& Theme::overrideFor(QWidget* widget, material::Argb seed)
{
    Theme& application = app();
    // A second call changes only the seed of the existing theme, so references to it stay valid
    // and its connections are not doubled.
    if (Theme* existing = application._overrides.value(widget)) {
        ThemeSettings s = existing->settings();
        s.seed = seed;
        existing->apply(s);
        return *existing;
    }
    ThemeSettings s = application.settings();
    s.seed = seed;
    // The widget owns the theme as its QObject parent, which ends the override with the widget.
    auto* theme = new Theme(s, widget);
    theme->_overriddenWidget = widget;
    theme->_registry = &application;
    application._overrides.insert(widget, theme);
    // Everything but the seed follows the application, so a brightness change reaches the subtree too.
    connect(&application, &Theme::changed, theme, [theme, &application] {
        ThemeSettings followed = application.settings();
        followed.seed = theme->settings().seed;
        theme->apply(followed);
    });
    connect(theme, &Theme::changed, widget, [widget, theme] { widget->setPalette(theme->palette()); });
    widget->setPalette(theme->palette());
    return *theme;
}

void Theme::clearOverride(QWidget* widget)
{
    Theme* theme = app()._overrides.take(widget);
    if (!theme) {
        return;
    }
    // take() has already removed the table entry; a null widget makes the destructor skip its own
    // removal.
    theme->_overriddenWidget = nullptr;
    delete theme;
    // A default palette has no roles set, so the widget inherits its colours again.
    widget->setPalette(QPalette());
    widget->update();
}

void Theme::apply(const ThemeSettings& settings)
{
    ThemeSettings next = settings;
    // Clamped before comparing: at 1.4, a request for 2.0 counts as no change and emits nothing.
    next.textScale = clampTextScale(next.textScale);
    if (next == _settings) {
        return;
    }
    const bool fontChanged = next.textScale != _settings.textScale;
    _settings = next;
    _scheme = buildScheme(_settings);
    // Restyling precedes changed(), because the application-wide palette must be delivered before
    // overrides set theirs in response.
    if (this == installedTheme()) {
        restyleApplication(fontChanged);
    } else if (_overriddenWidget) {
        _overriddenWidget->update();
    }
    emit changed();
}

void Theme::restyleApplication(bool fontChanged)
{
    // Palettes, fonts and widgets need a QApplication; with none, or a plain core application, the
    // theme still holds its new values.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return;
    }
    const QPalette p = palette();
    QApplication::setPalette(p);
    QToolTip::setPalette(p);
    if (fontChanged) {
        QApplication::setFont(font(TextRole::bodyMedium));
        QToolTip::setFont(font(TextRole::bodySmall));
    }
    // Qt hands the change to the widgets through posted events; deliver them now, so the change is complete
    // when apply() returns and overrides re-apply theirs on top.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    // Roles that have no place in the palette are read by the style at paint time: repaint everything.
    const auto widgets = QApplication::allWidgets();
    for (QWidget* w : widgets) {
        w->update();
    }
}

QColor Theme::color(ColorRole role) const
{
    switch (role) {
// Expands to one case per listed role, so each name must exist both in ColorRole and as a member
// of the scheme.
#define KORVEL_UI_ROLE_CASE(name)                                                                                      \
    case ColorRole::name:                                                                                              \
        return argb(_scheme.name);
        KORVEL_UI_COLOR_ROLES(KORVEL_UI_ROLE_CASE)
#undef KORVEL_UI_ROLE_CASE
    }
    return {};
}

QFont Theme::font(TextRole role) const
{
    const TypeStyle style = typeStyle(role);
    QFont f = QGuiApplication::font();
    // The family comes from the application font; the size is replaced, not multiplied, so
    // repeated restyling does not accumulate. For bodyMedium at 1.4, 14 * 1.4 = 19.6 gives 20
    // pixels.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(style.size * _settings.textScale))));
    f.setWeight(static_cast<QFont::Weight>(style.weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking);
    return f;
}

// Not rounded, unlike the font size: bodySmall at 0.8 gives 12.8.
double Theme::lineHeight(TextRole role) const { return typeStyle(role).lineHeight * _settings.textScale; }

QPalette Theme::palette() const
{
    QPalette p;
    // Active and inactive share a colour, so a window looks the same when it loses focus.
    auto set = [&p](QPalette::ColorRole role, const QColor& c, const QColor& disabled) {
        p.setColor(QPalette::Active, role, c);
        p.setColor(QPalette::Inactive, role, c);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    const QColor muted = color_ext::opacity38(onSurface());
    set(QPalette::Window, surface(), surface());
    set(QPalette::WindowText, onSurface(), muted);
    set(QPalette::Base, surface(), surface());
    set(QPalette::AlternateBase, surfaceContainerLow(), surfaceContainerLow());
    set(QPalette::Text, onSurface(), muted);
    set(QPalette::PlaceholderText, onSurfaceVariant(), muted);
    set(QPalette::Button, surfaceContainerLow(), color_ext::opacity10(onSurface()));
    set(QPalette::ButtonText, primary(), muted);
    set(QPalette::BrightText, onError(), onError());
    set(QPalette::Highlight, primary(), muted);
    set(QPalette::HighlightedText, onPrimary(), surface());
    set(QPalette::Link, primary(), muted);
    set(QPalette::LinkVisited, tertiary(), muted);
    set(QPalette::ToolTipBase, inverseSurface(), inverseSurface());
    set(QPalette::ToolTipText, onInverseSurface(), onInverseSurface());
    set(QPalette::Light, surfaceBright(), surfaceBright());
    set(QPalette::Midlight, surfaceContainerHigh(), surfaceContainerHigh());
    set(QPalette::Mid, outlineVariant(), outlineVariant());
    set(QPalette::Dark, outline(), outline());
    set(QPalette::Shadow, shadow(), shadow());
    return p;
}

AppTheme::AppTheme(const ThemeSettings& settings) : _theme(settings)
{
    Theme* previous = installedTheme();
    installedThemes().append(&_theme);
    // Compared with the theme shown until now; equal settings need no restyle. Fonts are included
    // because the text scale may differ.
    if (previous && previous->settings() != _theme.settings()) {
        _theme.restyleApplication(true);
    }
}

AppTheme::~AppTheme()
{
    // Read before the removal, which changes the answer. Removing a theme that is not the latest
    // leaves the look alone.
    const bool wasApplication = installedTheme() == &_theme;
    installedThemes().removeOne(&_theme);
    Theme* next = installedTheme();
    if (wasApplication && next) {
        if (next->settings() != _theme.settings()) {
            next->restyleApplication(true);
        }
    }
}

} // namespace korvel::ui
