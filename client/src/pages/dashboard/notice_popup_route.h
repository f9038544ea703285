#pragma once

// A pop-up card over the navigator that sizes itself by its own rule (the notice and check-in dialogs are wider
// or narrower than the common dialog frame allows), fading and scaling in like the dialogs do. A card that is not
// dismissible ignores taps on the barrier and refuses Back.

#include "navigation/modal_route.h"

#include <QCoroTask>

#include <functional>

namespace korvel::dashboard {

class PopupCardRoute : public navigation::ModalRoute {
    Q_OBJECT
public:
    static constexpr QRgb kBarrierColor = 0x61000000;
    static constexpr qint64 kEnterMs = 150;
    static constexpr qint64 kExitMs = 75;

    // The card's widget, a child of parent; calling close ends the route.
    using Builder = std::function<QWidget*(QWidget* parent, std::function<void()> close)>;
    // The card's size in an area of the given size.
    using SizeRule = std::function<QSize(QSize area, QWidget* card)>;

    PopupCardRoute(Builder builder, SizeRule size, bool dismissible);

    qint64 enterMs() const override { return kEnterMs; }
    qint64 exitMs() const override { return kExitMs; }
    PopDisposition popDisposition() const override;

protected:
    QWidget* createContent(QWidget* parent) override;
    void placeContent(const QRect& area, double v) override;

private:
    Builder _builder;
    SizeRule _size;
};

// Pushes the card on the navigator of context and waits until it closes in any way.
QCoro::Task<> showPopupCard(QWidget* context, PopupCardRoute::Builder builder, PopupCardRoute::SizeRule size,
                            bool dismissible);

} // namespace korvel::dashboard
