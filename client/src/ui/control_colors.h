#pragma once

// The colours of the Material 3 controls in each interaction state, as plain functions of the theme and the
// state, so the style and the custom controls paint from one set of rules.

#include "ui/theme.h"

#include <QColor>

namespace korvel::ui {

struct ControlState {
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool focused = false;   // keyboard focus: mouse focus shows nothing
    bool checked = false;   // selected, on, checked
    bool checkable = false; // a toggle, which looks unselected while not checked
};

// The state layer's opacity over the content colour: pressed, then focused, then hovered; none when disabled.
double stateLayerOpacity(const ControlState& state);
// The content colour at the state layer's opacity (transparent when there is none).
QColor stateLayer(const QColor& content, const ControlState& state);

enum class ButtonKind { filled, tonal, outlined, text, fab };
// Error buttons (a destructive confirmation) take the error roles where the normal ones take the primary roles.
enum class ButtonTone { normal, error };
enum class IconButtonKind { standard, filled, tonal, outlined };

struct ButtonColors {
    QColor container; // transparent when the control has none
    QColor content;   // label and icon
    QColor outline;   // transparent when there is none
    QColor stateLayer;
};
ButtonColors buttonColors(ButtonKind kind, const Theme& theme, const ControlState& state,
                          ButtonTone tone = ButtonTone::normal);
ButtonColors iconButtonColors(IconButtonKind kind, const Theme& theme, const ControlState& state);

struct SwitchColors {
    QColor track;
    QColor trackOutline; // transparent while on
    QColor handle;
    QColor stateLayer;
    double handleDiameter; // 16 off, 24 on, 28 while pressed
};
SwitchColors switchColors(const Theme& theme, const ControlState& state);

// Radio buttons and round check boxes.
struct SelectionColors {
    QColor ring; // the outline while unchecked; the radio's ring while checked
    QColor fill; // the check box's disc or the radio's dot; transparent while unchecked
    QColor mark; // the check mark
    QColor stateLayer;
};
SelectionColors radioColors(const Theme& theme, const ControlState& state);
SelectionColors checkBoxColors(const Theme& theme, const ControlState& state);

enum class ChipKind { assist, filter, input };
// Chips reuse the button colours; checked means selected (filter and input chips).
ButtonColors chipColors(ChipKind kind, const Theme& theme, const ControlState& state);

struct SliderColors {
    QColor activeTrack;
    QColor inactiveTrack;
    QColor handle;
    QColor stateLayer;
};
SliderColors sliderColors(const Theme& theme, const ControlState& state);

struct TextFieldColors {
    QColor outline;
    double outlineWidth; // 2 while focused, else 1
    QColor label;
    QColor input;
    QColor supporting; // helper text, error text and counter
};
TextFieldColors textFieldColors(const Theme& theme, const ControlState& state, bool error);

struct ProgressColors {
    QColor indicator;
    QColor track;
};
ProgressColors progressColors(const Theme& theme);

} // namespace korvel::ui
