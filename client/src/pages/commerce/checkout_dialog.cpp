#include "pages/commerce/checkout_dialog.h"
#include "pages/commerce/commerce_labels.h"

#include "app/global_state.h"
#include "l10n/app_localizations.h"
#include "pages/commerce/commerce_dialogs.h"
#include "ui/button.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QHBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <qrencode.h>

namespace korvel::commerce {
namespace {

using l10n::texts;

} // namespace

QImage qrCodeImage(const QString& text, int scale)
{
    const QByteArray bytes = text.toUtf8();
    QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (code == nullptr) {
        return {};
    }
    constexpr int kMargin = 4;
    const int modules = code->width + 2 * kMargin;
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1) {
                painter.fillRect((x + kMargin) * scale, (y + kMargin) * scale, scale, scale, Qt::black);
            }
        }
    }
    painter.end();
    QRcode_free(code);
    return image;
}

PaymentCheckoutDialog::PaymentCheckoutDialog(panel::CheckoutDialogRequest request, CheckoutDialogState::Hooks hooks,
                                             Clock& clock, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("paymentCheckoutDialog"));
    const bool qrMode = request.isQrCode;
    const QString qrContent = request.qrCode;
    hooks.close = [this] { done(0); };
    _state = new CheckoutDialogState(std::move(request), std::move(hooks), clock, this);

    const ui::Theme& theme = ui::Theme::of(this);
    setWindowTitle(qrMode ? texts().scanCodeToPay() : texts().paymentConfirmTitle());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);

    // The header on the primary colour: the road's icon and the title.
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("checkoutHeader"));
    header->setStyleSheet(
        QStringLiteral("QFrame#checkoutHeader { background: %1; border-radius: 12px; }").arg(theme.primary().name()));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    headerRow->setSpacing(12);
    headerRow->addWidget(
        iconLabel(qrMode ? QStringLiteral("qr_code") : QStringLiteral("credit_card"), theme.onPrimary(), 24, header));
    QLabel* title = textLabel(qrMode ? texts().scanCodeToPay() : texts().paymentConfirmTitle(), header,
                              ui::TextRole::titleLarge, theme.onPrimary());
    headerRow->addWidget(title, 1);
    keepLabelColours(header);
    column->addWidget(header);

    auto* main = new QLabel(this);
    main->setObjectName(QStringLiteral("checkoutMain"));
    main->setAlignment(Qt::AlignCenter);
    main->setWordWrap(true);
    main->setContentsMargins(20, 0, 20, 0);
    if (qrMode && !qrContent.isEmpty()) {
        // Black on white with its quiet zone in the dark theme too: payment apps often cannot read an inverted code.
        const QImage code = qrCodeImage(qrContent, 4);
        if (code.isNull()) {
            main->setText(texts().qrCodeGenerationFailed());
            QPalette p = main->palette();
            p.setColor(QPalette::WindowText, theme.error());
            main->setPalette(p);
        } else {
            main->setPixmap(QPixmap::fromImage(code).scaled(220, 220, Qt::KeepAspectRatio, Qt::FastTransformation));
        }
    } else {
        main->setText(texts().paymentConfirmDescription());
    }
    column->addWidget(main);

    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("checkoutStatus"));
    // The panel's status texts show as they are.
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);
    _status->setAlignment(Qt::AlignCenter);
    _status->setContentsMargins(20, 0, 20, 0);
    column->addWidget(_status);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 0);
    _giveUp = new ui::Button(ui::ButtonKind::outlined, texts().thinkAgain(), this);
    _confirm = new ui::Button(ui::ButtonKind::filled, texts().iHavePaid(), this);
    buttons->addWidget(_giveUp, 1);
    buttons->addWidget(_confirm, 1);
    column->addLayout(buttons);
    setMinimumWidth(320);

    connect(_giveUp, &QPushButton::clicked, this, [this] { detached(_state->handleCancelPressed(), this); });
    connect(_confirm, &QPushButton::clicked, this, [this] { detached(_state->handleConfirmPayment(), this); });
    connect(_state, &CheckoutDialogState::changed, this, &PaymentCheckoutDialog::render);
    render();
}

void PaymentCheckoutDialog::render()
{
    const CheckoutDialogState& s = *_state;
    const ui::Theme& theme = ui::Theme::of(this);
    QPalette p = _status->palette();
    if (s.isChecking()) {
        _status->setText(texts().checkpaymentstatus());
        p.setColor(QPalette::WindowText, theme.primary());
    } else if (s.statusMessage()) {
        _status->setText(*s.statusMessage());
        p.setColor(QPalette::WindowText, QColor(0xFF, 0x98, 0x00));
    } else if (s.request().isQrCode) {
        _status->setText(texts().scancodetopay());
        p.setColor(QPalette::WindowText, theme.onSurfaceVariant());
    } else {
        _status->clear();
    }
    _status->setPalette(p);
    _status->setVisible(!_status->text().isEmpty());
    _confirm->setText(s.confirmText());
    _confirm->setEnabled(s.isConfirmEnabled());
    _giveUp->setEnabled(s.isGiveUpEnabled());
}

// Not a coroutine: the hooks' lambdas capture copies (see the coroutine rules in DEVELOPING.md).
static CheckoutDialogState::Hooks openerHooks(app::GlobalState* state, const QPointer<QWidget>& context)
{
    CheckoutDialogState::Hooks hooks;
    hooks.snackBar = [state](const QString& text) { state->showNotifier(text); };
    hooks.confirmGiveUp = [state, context] { return askGiveUp(*state, context); };
    return hooks;
}

QCoro::Task<> showCheckoutDialog(app::GlobalState& globalState, Clock& clock, QPointer<QWidget> context,
                                 panel::CheckoutDialogRequest request)
{
    if (!context) {
        co_return;
    }
    auto* dialog = new PaymentCheckoutDialog(std::move(request), openerHooks(&globalState, context), clock);
    co_await globalState.showCommonDialog(dialog, context, false);
}

} // namespace korvel::commerce
