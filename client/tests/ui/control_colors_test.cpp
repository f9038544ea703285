/*
 * Pins which theme role each kind of control takes for its parts in a given state. A test builds a
 * ControlState, passes it with a theme to one of the pure colour functions, and compares the
 * returned struct with roles read from the same theme, so a change of seed does not break the
 * tables. Two tests judge readability instead, by contrast ratio, over themes of their own. No
 * widget is created and nothing is painted.
 */
#include "ui/control_colors.h"

#include "ui/color_ext.h"

#include <gtest/gtest.h>

namespace korvel::ui {
namespace {

// Takes the colour by value, so the theme's own colour stays opaque. QColor keeps 16 bits per
// channel and compares them exactly: 0.12 set here is not equal to an 8-bit alpha of 31, which is
// 0.1216. Expected values therefore have to go through a fractional alpha.
QColor at(QColor c, double opacity)
{
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// Stands for a part that is not painted. It is a valid colour with alpha 0 and does not compare
// equal to a default-constructed QColor, which is invalid.
const QColor none(Qt::transparent);

class ControlColorsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this theme is separate from the
    // application's and cannot carry changes from one test to the next.
    Theme t{ThemeSettings{.seed = 0xFF6750A4}};
};

TEST_F(ControlColorsTest, StateLayerOpacityFollowsTheStrongestState)
{
    struct Case {
        const char* name;
        ControlState state;
        double opacity;
    };
    // Opacities do not add up: pressed while hovered gives 0.10, not 0.18. Disabled beats them
    // both and drops the layer to 0, even with the pointer over the control.
    const Case cases[] = {
        {"at rest", {}, 0},
        {"hovered", {.hovered = true}, 0.08},
        {"focused", {.focused = true}, 0.10},
        {"pressed while hovered", {.hovered = true, .pressed = true}, 0.10},
        {"disabled and hovered", {.enabled = false, .hovered = true}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(stateLayerOpacity(c.state), c.opacity);
    }
}

TEST_F(ControlColorsTest, Buttons)
{
    struct Case {
        const char* name;
        ButtonKind kind;
        ControlState state;
        ButtonColors expected;
    };
    // The expected colours stand in the order container, content, outline, state layer. The layer
    // is the content colour at the state's opacity, so a filled button hovers in on-primary while
    // an outlined one uses primary. Disabled replaces the roles with on-surface: 12 % for
    // container or outline, 38 % for content.
    const Case cases[] = {
        {"filled", ButtonKind::filled, {}, {t.primary(), t.onPrimary(), none, none}},
        {"filled hovered",
         ButtonKind::filled,
         {.hovered = true},
         {t.primary(), t.onPrimary(), none, at(t.onPrimary(), 0.08)}},
        {"filled disabled",
         ButtonKind::filled,
         {.enabled = false},
         {at(t.onSurface(), 0.12), at(t.onSurface(), 0.38), none, none}},
        // On-surface reads clearer on the container than on-secondary-container's bare 4.5:1.
        {"tonal", ButtonKind::tonal, {}, {t.secondaryContainer(), t.onSurface(), none, none}},
        // Under the press's layer on-secondary-container falls below 4.5:1 on the container: on-surface reads.
        {"tonal pressed",
         ButtonKind::tonal,
         {.pressed = true},
         {t.secondaryContainer(), t.onSurface(), none, at(t.onSurface(), 0.10)}},
        {"outlined", ButtonKind::outlined, {}, {none, t.primary(), t.outline(), none}},
        {"outlined focused",
         ButtonKind::outlined,
         {.focused = true},
         {none, t.primary(), t.primary(), at(t.primary(), 0.10)}},
        {"outlined disabled",
         ButtonKind::outlined,
         {.enabled = false},
         {none, at(t.onSurface(), 0.38), at(t.onSurface(), 0.12), none}},
        {"text", ButtonKind::text, {}, {none, t.primary(), none, none}},
        // The content scheme's primary container is the seed's own tone: white reads on it only at rest.
        {"fab", ButtonKind::fab, {}, {t.primary(), t.onPrimary(), none, none}},
        {"fab hovered",
         ButtonKind::fab,
         {.hovered = true},
         {t.primary(), t.onPrimary(), none, at(t.onPrimary(), 0.08)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ButtonColors got = buttonColors(c.kind, t, c.state);
        // Compared one field at a time, so a failure tells which part of the control has the wrong
        // colour.
        EXPECT_EQ(got.container, c.expected.container);
        EXPECT_EQ(got.content, c.expected.content);
        EXPECT_EQ(got.outline, c.expected.outline);
        EXPECT_EQ(got.stateLayer, c.expected.stateLayer);
    }
}

TEST_F(ControlColorsTest, AnEnabledTonalButtonsContentReadsWellClearOfTheDisabledLook)
{
    // The themes vary brightness, seed, variant and pure black because the content role has to be
    // strong enough on each container, not just on that of the fixture's theme.
    const struct {
        const char* name;
        ThemeSettings settings;
    } cases[] = {
        {"light", {.seed = 0xFF6750A4}},
        {"dark", {.seed = 0xFF6750A4, .dark = true}},
        {"light blue", {.seed = 0xFF1565C0}},
        {"dark pure black", {.seed = 0xFF1565C0, .dark = true, .pureBlack = true}},
        {"light vibrant", {.seed = 0xFF00897B, .variant = material::Variant::vibrant}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Theme theme(c.settings);
        const ButtonColors on = buttonColors(ButtonKind::tonal, theme, {});
        // Set above the usual 4.5:1 for text, so that an enabled label cannot be mistaken for the
        // faint disabled one.
        EXPECT_GE(color_ext::contrastRatio(on.content, on.container), 6.0);
        const ButtonColors off = buttonColors(ButtonKind::tonal, theme, {.enabled = false});
        EXPECT_LT(off.content.alphaF(), 0.5) << "the disabled label stays faint";
        // The tonal icon button shares the container, so its icon takes the same strong content.
        const ButtonColors icon = iconButtonColors(IconButtonKind::tonal, theme, {});
        EXPECT_EQ(icon.container, on.container);
        EXPECT_EQ(icon.content, on.content);
    }
}

// In dark the FAB is the muted secondary container, not the seed's bright tone, and its label reads under every
// layer.
TEST_F(ControlColorsTest, DarkFabTakesTheSecondaryContainer)
{
    const Theme dark{ThemeSettings{.seed = 0xFF1976D2, .dark = true}};
    for (const ControlState state : {ControlState{}, ControlState{.hovered = true}, ControlState{.pressed = true}}) {
        const ButtonColors got = buttonColors(ButtonKind::fab, dark, state);
        EXPECT_EQ(got.container, dark.secondaryContainer());
        // The label is read against the container with the state layer on it, not against the bare
        // container. A press moves each channel a tenth of the way towards the label's own colour,
        // which lowers the contrast. Going through rgb() makes the layer colour opaque, so the
        // opacity is applied once, by the blend.
        const QColor under = color_ext::blend(got.container, QColor(got.content.rgb()), stateLayerOpacity(state));
        EXPECT_GE(color_ext::contrastRatio(got.content, under), 4.5);
    }
}

TEST_F(ControlColorsTest, ErrorToneButtonsTakeTheErrorRoles)
{
    // The tone swaps primary roles for error roles and keeps the shape of each kind: filled and
    // fab keep a solid container, tonal uses the container pair, and outlined and text stay
    // unfilled. An outlined button's border turns to error too, where the normal tone uses the
    // neutral outline.
    const struct {
        const char* name;
        ButtonKind kind;
        ButtonColors expected;
    } cases[] = {
        {"filled", ButtonKind::filled, {t.error(), t.onError(), none, none}},
        {"fab", ButtonKind::fab, {t.error(), t.onError(), none, none}},
        {"tonal", ButtonKind::tonal, {t.errorContainer(), t.onErrorContainer(), none, none}},
        {"outlined", ButtonKind::outlined, {none, t.error(), t.error(), none}},
        {"text", ButtonKind::text, {none, t.error(), none, none}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ButtonColors got = buttonColors(c.kind, t, {}, ButtonTone::error);
        EXPECT_EQ(got.container, c.expected.container);
        EXPECT_EQ(got.content, c.expected.content);
        EXPECT_EQ(got.outline, c.expected.outline);
    }
    // Disabled is decided ahead of the tone, so the error role must not show through.
    EXPECT_EQ(buttonColors(ButtonKind::filled, t, {.enabled = false}, ButtonTone::error).container,
              at(t.onSurface(), 0.12))
        << "a disabled error button looks like any disabled one";
}

TEST_F(ControlColorsTest, IconButtonTogglesLookUnselectedUntilChecked)
{
    // Whether a button is checkable is a state of its own, apart from checked. A filled button
    // that is no toggle looks like a selected one, both in primary; without the checkable flag an
    // unselected toggle could not be told from a plain button.
    const ControlState unselected{.checkable = true};
    const ControlState selected{.checked = true, .checkable = true};
    EXPECT_EQ(iconButtonColors(IconButtonKind::filled, t, unselected).container, t.surfaceContainerHighest());
    EXPECT_EQ(iconButtonColors(IconButtonKind::filled, t, selected).container, t.primary());
    EXPECT_EQ(iconButtonColors(IconButtonKind::filled, t, {}).container, t.primary()); // not a toggle
    EXPECT_EQ(iconButtonColors(IconButtonKind::standard, t, selected).content, t.primary());
    EXPECT_EQ(iconButtonColors(IconButtonKind::standard, t, {}).content, t.onSurfaceVariant());
    // Selecting an outlined toggle swaps the border for a fill, so both sides of the change are
    // checked.
    EXPECT_EQ(iconButtonColors(IconButtonKind::outlined, t, selected).container, t.inverseSurface());
    EXPECT_EQ(iconButtonColors(IconButtonKind::outlined, t, selected).outline, none);
}

TEST_F(ControlColorsTest, SwitchHandleGrowsWhenOnAndPressed)
{
    struct Case {
        const char* name;
        ControlState state;
        QColor track;
        QColor outline;
        QColor handle;
        double diameter;
    };
    // A tone beside on-primary, whatever the variant makes of the primary container.
    const QColor engagedThumb = t.isDark() ? t.onPrimaryFixedVariant() : t.primaryFixed();
    // The diameter follows checked first and pressed second: 16 off, 24 on, 28 on and pressed.
    // Hovering changes the handle's colour but not its size. When disabled, an on switch keeps an
    // opaque surface-coloured handle over the faint track, while an off one fades track, outline
    // and handle alike.
    const Case cases[] = {
        {"off", {}, t.surfaceContainerHighest(), t.outline(), t.outline(), 16},
        {"off hovered", {.hovered = true}, t.surfaceContainerHighest(), t.outline(), t.onSurfaceVariant(), 16},
        {"on", {.checked = true}, t.primary(), none, t.onPrimary(), 24},
        {"on pressed", {.pressed = true, .checked = true}, t.primary(), none, engagedThumb, 28},
        {"on hovered", {.hovered = true, .checked = true}, t.primary(), none, engagedThumb, 24},
        {"on disabled", {.enabled = false, .checked = true}, at(t.onSurface(), 0.12), none, t.surface(), 24},
        {"off disabled",
         {.enabled = false},
         at(t.surfaceContainerHighest(), 0.12),
         at(t.onSurface(), 0.12),
         at(t.onSurface(), 0.38),
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SwitchColors got = switchColors(t, c.state);
        EXPECT_EQ(got.track, c.track);
        EXPECT_EQ(got.trackOutline, c.outline);
        EXPECT_EQ(got.handle, c.handle);
        EXPECT_EQ(got.handleDiameter, c.diameter);
    }
}

TEST_F(ControlColorsTest, SelectionControlsAndChips)
{
    // A checked box is a primary fill with an on-primary mark; an empty one is told by its ring.
    // The radio button has no fill when unchecked, and hovering darkens its ring to on-surface.
    EXPECT_EQ(checkBoxColors(t, {.checked = true}).fill, t.primary());
    EXPECT_EQ(checkBoxColors(t, {.checked = true}).mark, t.onPrimary());
    EXPECT_EQ(checkBoxColors(t, {}).ring, t.onSurfaceVariant());
    EXPECT_EQ(checkBoxColors(t, {.enabled = false, .checked = true}).fill, at(t.onSurface(), 0.38));
    EXPECT_EQ(radioColors(t, {.checked = true}).ring, t.primary());
    EXPECT_EQ(radioColors(t, {}).fill, none);
    EXPECT_EQ(radioColors(t, {.hovered = true}).ring, t.onSurface());

    // A selected filter chip trades its outline for the container, the same swap as an outlined
    // toggle makes.
    EXPECT_EQ(chipColors(ChipKind::filter, t, {.checked = true}).container, t.secondaryContainer());
    EXPECT_EQ(chipColors(ChipKind::filter, t, {.checked = true}).outline, none);
    EXPECT_EQ(chipColors(ChipKind::filter, t, {}).outline, t.outlineVariant());
    EXPECT_EQ(chipColors(ChipKind::assist, t, {.checked = true}).container, none); // assist chips never select
    EXPECT_EQ(chipColors(ChipKind::input, t, {.enabled = false}).content, at(t.onSurface(), 0.38));
}

TEST_F(ControlColorsTest, TextFieldOutlineAndSupportingText)
{
    struct Case {
        const char* name;
        ControlState state;
        bool error;
        TextFieldColors expected;
    };
    // The expected values stand in the order outline, outline width, label, input, supporting
    // text. Error wins over focus for the colours, but focus still widens the outline to 2.
    // Hovering an error changes the outline alone, and disabled overrides the error, which is why
    // that row passes true and expects no error role.
    const Case cases[] = {
        {"at rest", {}, false, {t.outline(), 1, t.onSurfaceVariant(), t.onSurface(), t.onSurfaceVariant()}},
        {"hovered",
         {.hovered = true},
         false,
         {t.onSurface(), 1, t.onSurfaceVariant(), t.onSurface(), t.onSurfaceVariant()}},
        {"focused", {.focused = true}, false, {t.primary(), 2, t.primary(), t.onSurface(), t.onSurfaceVariant()}},
        {"error", {}, true, {t.error(), 1, t.error(), t.onSurface(), t.error()}},
        {"error focused", {.focused = true}, true, {t.error(), 2, t.error(), t.onSurface(), t.error()}},
        {"error hovered", {.hovered = true}, true, {t.onErrorContainer(), 1, t.error(), t.onSurface(), t.error()}},
        {"disabled",
         {.enabled = false},
         true,
         {at(t.onSurface(), 0.12), 1, at(t.onSurface(), 0.38), at(t.onSurface(), 0.38), at(t.onSurface(), 0.38)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextFieldColors got = textFieldColors(t, c.state, c.error);
        EXPECT_EQ(got.outline, c.expected.outline);
        EXPECT_EQ(got.outlineWidth, c.expected.outlineWidth);
        EXPECT_EQ(got.label, c.expected.label);
        EXPECT_EQ(got.input, c.expected.input);
        EXPECT_EQ(got.supporting, c.expected.supporting);
    }
}

} // namespace
} // namespace korvel::ui
