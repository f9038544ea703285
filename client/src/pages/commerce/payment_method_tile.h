#pragma once

// The card of one payment method, as the payment page and the balance top-up list them: the method's mark, its
// name, its handling-fee label when it has one, and at its end an empty circle, or when chosen a check with a
// primary border and a tinted ground.

#include "models/panel_order.h"

#include <QPushButton>

class QLabel;
class QString;
class QWidget;

namespace korvel::ui {
class AnimationController;
}

namespace korvel::richtext {
class ImageCache;
}

namespace korvel::commerce {

// How long the end mark takes to turn from the empty circle to the check and back.
inline constexpr int kPaymentMarkSwitchMs = 180;

class PaymentSelectionMark;

// Named "paymentMethod:<id>"; feeLabel empty when the method has no fee; images loads the method's icon (none: the
// glyph alone).
class PaymentMethodTile : public QPushButton {
public:
    PaymentMethodTile(const PaymentMethod& method, const QString& feeLabel, bool selected, richtext::ImageCache* images,
                      QWidget* parent);

    bool isSelected() const;
    // Chooses the tile or gives up the choice in place: its ground and border at once, its end mark over
    // kPaymentMarkSwitchMs. Nothing happens when the tile already is so.
    void setSelected(bool selected);
    // The end mark: named "selectedMark" or "unselectedMark" as it stands.
    QLabel* mark() const;
    // The mark's turn from one state to the other.
    ui::AnimationController* markSwitch() const;
    // The method's icon square: the glyph, or the picture that shows the glyph until it is loaded.
    QWidget* icon() const { return _icon; }

private:
    void restyle(bool selected);

    QLabel* _fee = nullptr;      // child; none without a fee
    QWidget* _icon = nullptr;    // child
    PaymentSelectionMark* _mark; // child
};

PaymentMethodTile* paymentMethodTile(const PaymentMethod& method, const QString& feeLabel, bool selected,
                                     richtext::ImageCache* images, QWidget* parent);

} // namespace korvel::commerce
