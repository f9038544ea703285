#pragma once

// The gift-card entry of the account tab's help-and-support card: a rounded panel with a tile that opens to a code
// field (with a clear button while it holds text) and the Redeem button. Binds GiftCardController.

#include "pages/commerce/gift_card_controller.h"
#include "pages/screen/screen_context.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace korvel::ui {
class Button;
class TextField;
} // namespace korvel::ui

namespace korvel::commerce {

class GiftCardView : public QWidget {
    Q_OBJECT

public:
    // onRedeemed defaults to the panel's payment-success signal, as the account tab hands it.
    GiftCardView(const screen::ScreenContext& context, QWidget* parent = nullptr);
    // For tests and the gallery: services given directly (snack included).
    explicit GiftCardView(GiftCardController::Services services, QWidget* parent = nullptr);

    GiftCardController& controller() { return *_controller; }
    QAbstractButton* header() const { return _header; }
    ui::TextField* codeField() const { return _code; }
    QAbstractButton* clearButton() const { return _clear; }
    ui::Button* redeemButton() const { return _redeem; }

    // Whether the account tab shows the entry at all: a loaded configuration whose "exchange" is not 0.
    static bool isOffered(const screen::ScreenContext& context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void placeClearButton();
    void render();

    GiftCardController* _controller; // child
    QAbstractButton* _header = nullptr;
    QLabel* _icon = nullptr;
    QLabel* _title = nullptr;
    QLabel* _arrow = nullptr;
    QWidget* _body = nullptr;
    ui::TextField* _code = nullptr;
    QAbstractButton* _clear = nullptr;
    ui::Button* _redeem = nullptr;
};

} // namespace korvel::commerce
