#include "ui/control_colors.h"

#include "ui/color_ext.h"

namespace korvel::ui {
namespace {

QColor alpha(QColor c, double opacity)
{
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

const QColor kNone(Qt::transparent);

// Disabled Material 3 controls: containers at 12 % and content at 38 % of on-surface.
QColor disabledContainer(const Theme& t) { return alpha(t.onSurface(), 0.12); }
QColor disabledContent(const Theme& t) { return alpha(t.onSurface(), 0.38); }

// Under the pointer's or the press's layer a container darkens (lightens in dark) towards its content and the
// scheme's on-secondary-container falls below 4.5:1 on it (4.1 light, 4.0 dark): such content then takes the
// theme's on-surface or surface, whichever reads better there.
QColor readableContent(const Theme& t, const QColor& container, const QColor& content, const ControlState& state)
{
    const double layer = stateLayerOpacity(state);
    if (container.alpha() == 0 || layer == 0) {
        return content;
    }
    const QColor under = color_ext::blend(container, QColor(content.rgb()), layer);
    if (color_ext::contrastRatio(content, under) >= 4.5) {
        return content;
    }
    return color_ext::contrastRatio(t.onSurface(), under) >= color_ext::contrastRatio(t.surface(), under)
               ? t.onSurface()
               : t.surface();
}

// The scheme's on-secondary-container sits near 4.5:1 on its container, which beside the disabled look (a pale fill,
// faint text) reads as unavailable too: a tonal button's label or icon takes the stronger of it and on-surface.
QColor tonalContent(const Theme& t)
{
    const QColor container = t.secondaryContainer();
    return color_ext::contrastRatio(t.onSurface(), container)
                   > color_ext::contrastRatio(t.onSecondaryContainer(), container)
               ? t.onSurface()
               : t.onSecondaryContainer();
}

ButtonColors finish(const Theme& t, QColor container, QColor content, QColor outline, const ControlState& state)
{
    const QColor shown = readableContent(t, container, content, state);
    return {container, shown, outline, stateLayer(shown, state)};
}

} // namespace

double stateLayerOpacity(const ControlState& state)
{
    if (!state.enabled) {
        return 0;
    }
    if (state.pressed || state.focused) {
        return 0.10;
    }
    return state.hovered ? 0.08 : 0;
}

QColor stateLayer(const QColor& content, const ControlState& state)
{
    const double opacity = stateLayerOpacity(state);
    return opacity > 0 ? alpha(content, opacity) : kNone;
}

ButtonColors buttonColors(ButtonKind kind, const Theme& t, const ControlState& state, ButtonTone tone)
{
    if (!state.enabled) {
        const bool hasContainer = kind == ButtonKind::filled || kind == ButtonKind::tonal || kind == ButtonKind::fab;
        return {hasContainer ? disabledContainer(t) : kNone, disabledContent(t),
                kind == ButtonKind::outlined ? disabledContainer(t) : kNone, kNone};
    }
    if (tone == ButtonTone::error) {
        switch (kind) {
        case ButtonKind::filled:
        case ButtonKind::fab:
            return finish(t, t.error(), t.onError(), kNone, state);
        case ButtonKind::tonal:
            return finish(t, t.errorContainer(), t.onErrorContainer(), kNone, state);
        case ButtonKind::outlined:
            return finish(t, kNone, t.error(), t.error(), state);
        case ButtonKind::text:
            return finish(t, kNone, t.error(), kNone, state);
        }
    }
    switch (kind) {
    case ButtonKind::filled:
        return finish(t, t.primary(), t.onPrimary(), kNone, state);
    case ButtonKind::tonal:
        return finish(t, t.secondaryContainer(), tonalContent(t), kNone, state);
    case ButtonKind::outlined:
        return finish(t, kNone, t.primary(), state.focused ? t.primary() : t.outline(), state);
    case ButtonKind::text:
        return finish(t, kNone, t.primary(), kNone, state);
    case ButtonKind::fab:
        // The content scheme's primary container is the seed's own tone: in light its on-colour reads only just
        // (4.6:1) and not under the pointer's layer, so the FAB takes the primary; in dark it is a bright patch on
        // a dark page, so the FAB takes the secondary container under the light fixed tone.
        return t.isDark() ? finish(t, t.secondaryContainer(), t.secondaryFixed(), kNone, state)
                          : finish(t, t.primary(), t.onPrimary(), kNone, state);
    }
    return finish(t, t.primary(), t.onPrimary(), kNone, state);
}

ButtonColors iconButtonColors(IconButtonKind kind, const Theme& t, const ControlState& state)
{
    const bool unselected = state.checkable && !state.checked;
    if (!state.enabled) {
        const bool hasContainer = (kind == IconButtonKind::filled || kind == IconButtonKind::tonal)
                                  || (kind == IconButtonKind::outlined && state.checked);
        return {hasContainer ? disabledContainer(t) : kNone, disabledContent(t),
                kind == IconButtonKind::outlined && !state.checked ? disabledContainer(t) : kNone, kNone};
    }
    switch (kind) {
    case IconButtonKind::standard:
        return finish(t, kNone, state.checked ? t.primary() : t.onSurfaceVariant(), kNone, state);
    case IconButtonKind::filled:
        return unselected ? finish(t, t.surfaceContainerHighest(), t.primary(), kNone, state)
                          : finish(t, t.primary(), t.onPrimary(), kNone, state);
    case IconButtonKind::tonal:
        return unselected ? finish(t, t.surfaceContainerHighest(), t.onSurfaceVariant(), kNone, state)
                          : finish(t, t.secondaryContainer(), tonalContent(t), kNone, state);
    case IconButtonKind::outlined:
        return state.checked ? finish(t, t.inverseSurface(), t.onInverseSurface(), kNone, state)
                             : finish(t, kNone, t.onSurfaceVariant(), t.outline(), state);
    }
    return finish(t, kNone, t.onSurfaceVariant(), kNone, state);
}

SwitchColors switchColors(const Theme& t, const ControlState& state)
{
    const bool on = state.checked;
    const double diameter = state.pressed && state.enabled ? 28 : on ? 24 : 16;
    if (!state.enabled) {
        if (on) {
            return {disabledContainer(t), kNone, t.surface(), kNone, diameter};
        }
        return {alpha(t.surfaceContainerHighest(), 0.12), disabledContainer(t), disabledContent(t), kNone, diameter};
    }
    const bool engaged = state.hovered || state.focused || state.pressed;
    if (on) {
        // Under the pointer the thumb takes the container tone next to on-primary: the fixed tones keep it so in
        // every scheme variant, where the container itself may be the seed's full colour.
        const QColor engagedThumb = t.isDark() ? t.onPrimaryFixedVariant() : t.primaryFixed();
        return {t.primary(), kNone, engaged ? engagedThumb : t.onPrimary(), stateLayer(t.primary(), state), diameter};
    }
    return {t.surfaceContainerHighest(), t.outline(), engaged ? t.onSurfaceVariant() : t.outline(),
            stateLayer(t.onSurface(), state), diameter};
}

SelectionColors radioColors(const Theme& t, const ControlState& state)
{
    if (!state.enabled) {
        return {disabledContent(t), state.checked ? disabledContent(t) : kNone, kNone, kNone};
    }
    if (state.checked) {
        return {t.primary(), t.primary(), kNone, stateLayer(t.primary(), state)};
    }
    const bool engaged = state.hovered || state.focused || state.pressed;
    return {engaged ? t.onSurface() : t.onSurfaceVariant(), kNone, kNone, stateLayer(t.onSurface(), state)};
}

SelectionColors checkBoxColors(const Theme& t, const ControlState& state)
{
    if (!state.enabled) {
        return state.checked ? SelectionColors{kNone, disabledContent(t), t.surface(), kNone}
                             : SelectionColors{disabledContent(t), kNone, kNone, kNone};
    }
    if (state.checked) {
        return {kNone, t.primary(), t.onPrimary(), stateLayer(t.primary(), state)};
    }
    const bool engaged = state.hovered || state.focused || state.pressed;
    return {engaged ? t.onSurface() : t.onSurfaceVariant(), kNone, kNone, stateLayer(t.onSurface(), state)};
}

ButtonColors chipColors(ChipKind kind, const Theme& t, const ControlState& state)
{
    const bool selected = state.checked && kind != ChipKind::assist;
    if (!state.enabled) {
        return {selected ? disabledContainer(t) : kNone, disabledContent(t), selected ? kNone : disabledContainer(t),
                kNone};
    }
    if (selected) {
        return finish(t, t.secondaryContainer(), t.onSecondaryContainer(), kNone, state);
    }
    const QColor label = kind == ChipKind::assist ? t.onSurface() : t.onSurfaceVariant();
    return finish(t, kNone, label, state.focused ? t.onSurfaceVariant() : t.outlineVariant(), state);
}

SliderColors sliderColors(const Theme& t, const ControlState& state)
{
    if (!state.enabled) {
        return {disabledContent(t), disabledContainer(t), disabledContent(t), kNone};
    }
    return {t.primary(), t.secondaryContainer(), t.primary(), stateLayer(t.primary(), state)};
}

TextFieldColors textFieldColors(const Theme& t, const ControlState& state, bool error)
{
    if (!state.enabled) {
        return {disabledContainer(t), 1, disabledContent(t), disabledContent(t), disabledContent(t)};
    }
    // Focus here is any focus: a text field shows it however it was reached.
    const bool focused = state.focused;
    const double width = focused ? 2 : 1;
    if (error) {
        return {state.hovered && !focused ? t.onErrorContainer() : t.error(), width, t.error(), t.onSurface(),
                t.error()};
    }
    const QColor outline = focused ? t.primary() : state.hovered ? t.onSurface() : t.outline();
    return {outline, width, focused ? t.primary() : t.onSurfaceVariant(), t.onSurface(), t.onSurfaceVariant()};
}

ProgressColors progressColors(const Theme& t) { return {t.primary(), t.secondaryContainer()}; }

} // namespace korvel::ui
