#pragma once

// The Material 3 look of Qt's own controls: push buttons (filled, tonal, outlined, text, FAB), tool buttons as
// icon buttons, round check boxes, radio buttons, sliders, progress bars, tooltips and line edits, in every
// interaction state, with colours from Theme::of(widget). Built over Fusion, so no platform look shows through.

#include "ui/control_colors.h"

#include <QProxyStyle>

class QApplication;

namespace korvel::ui {

// The dynamic properties through which a widget picks its variant (ButtonKind / IconButtonKind as int).
inline constexpr char kButtonKindProperty[] = "korvelButtonKind";
inline constexpr char kIconButtonKindProperty[] = "korvelIconButtonKind";
// ButtonTone as int; a push button without it is normal.
inline constexpr char kButtonToneProperty[] = "korvelButtonTone";

class MaterialStyle : public QProxyStyle {
    Q_OBJECT

public:
    MaterialStyle();

    // Sets this style, the application theme's palette and fonts on the application.
    static void install();

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// The interaction state that a style option describes.
ControlState controlState(const QStyleOption& option);
// A button's: one busy with its request is drawn as enabled and at rest.
ControlState buttonState(const QStyleOption& option, const QWidget* widget);
// The button kind a push button shows: its property, else text when flat, else filled.
ButtonKind buttonKindOf(const QWidget* widget);
ButtonTone buttonToneOf(const QWidget* widget);
// For push buttons made where the variant classes are not at hand (a standard dialog's buttons).
void setButtonTone(QWidget* button, ButtonTone tone);

} // namespace korvel::ui
