/*
 * Shows a payment in progress as a dialog holding either a QR code or a reminder text, a status
 * row and two buttons. The opener coroutine builds the hooks and the dialog, then hands the dialog
 * to the global state and awaits it. The constructor lays out the fixed parts and gives request
 * and hooks to a CheckoutDialogState, which receives the button clicks. Each time that state
 * signals a change, the status row and buttons are filled again from it, so the widgets keep no
 * payment state of their own.
 */
#include "pages/commerce/checkout_dialog.h"
#include "pages/commerce/commerce_labels.h"

#include "app/global_state.h"
#include "l10n/app_localizations.h"
#include "pages/commerce/commerce_dialogs.h"
#include "pages/commerce/dialog_header.h"
#include "navigation/dialog_route.h"
#include "pages/screen/readable_colour.h"
#include "ui/button.h"
#include "assets/assets.h"
#include "ui/progress.h"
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

// A rounded box on the surface's highest container: an icon of accent at the top left, then content.
QWidget* noteBox(const QString& icon, const QColor& accent, QLabel* content, QWidget* parent)
{
    // QLabel derives from QFrame, so the style rule names this box by its object name; a bare
    // QFrame selector would also paint the background and radius on the icon and the content
    // inside it.
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("checkoutNote"));
    box->setStyleSheet(QStringLiteral("QFrame#checkoutNote { background: %1; border-radius: 12px; }")
                           .arg(ui::Theme::of(parent).surfaceContainerHighest().name()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(iconLabel(icon, accent, 20, box), 0, Qt::AlignTop);
    // The caller may have created the label under another parent; from here on the box owns it.
    content->setParent(box);
    row->addWidget(content, 1);
    keepLabelColours(box);
    return box;
}

// A quoted button name ("I have paid") stays on one line: the wrap may break only outside the quotes.
QString keepQuotesTogether(const QString& text)
{
    QString out = text;
    bool inside = false;
    for (QChar& ch : out) {
        if (ch == u'"' || ch == QChar(0x201C) || ch == QChar(0x201D)) {
            inside = !inside;
        } else if (inside && ch == u' ') {
            ch = QChar(0x00A0);
        }
    }
    return out;
}

} // namespace

// Draws the code module by module, each one a square of scale pixels. Returns a null image when
// the encoder fails, which callers must check before use.
QImage qrCodeImage(const QString& text, int scale)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that holds the text at this error
    // correction level. The bytes are passed as a NUL-terminated string.
    QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (code == nullptr) {
        return {};
    }
    // The quiet zone, in modules, is added on both sides: a 21-module code becomes 21 + 8 = 29
    // modules wide, or 116 pixels at scale 4.
    constexpr int kMargin = 4;
    const int modules = code->width + 2 * kMargin;
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The library stores one byte per module, row by row. Only the lowest bit tells black
            // from white; the others carry flags, so the byte can't be tested as a whole.
            if (code->data[y * code->width + x] & 1) {
                painter.fillRect((x + kMargin) * scale, (y + kMargin) * scale, scale, scale, Qt::black);
            }
        }
    }
    // Painting ends before the image is handed out, so no painter is still active on it.
    painter.end();
    QRcode_free(code);
    return image;
}

PaymentCheckoutDialog::PaymentCheckoutDialog(panel::CheckoutDialogRequest request, CheckoutDialogState::Hooks hooks,
                                             Clock& clock, QWidget* parent)
    : EdgeToEdgeDialog(parent)
{
    setObjectName(QStringLiteral("paymentCheckoutDialog"));
    // Both values are copied out here because the request is moved into the state below and can't
    // be read from afterwards.
    const bool qrMode = request.isQrCode;
    const QString qrContent = request.qrCode;
    // Closing belongs to the dialog, so this replaces any close hook the opener set; it must
    // happen before the hooks are moved.
    hooks.close = [this] { done(0); };
    _state = new CheckoutDialogState(std::move(request), std::move(hooks), clock, this);

    const ui::Theme& theme = ui::Theme::of(this);
    setWindowTitle(qrMode ? texts().scanCodeToPay() : texts().paymentConfirmTitle());
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);

    // The header on the primary colour, across the card's top: the road's icon and the title.
    auto* header = new DialogHeader(qrMode ? QStringLiteral("qr_code") : QStringLiteral("credit_card"),
                                    qrMode ? texts().scanCodeToPay() : texts().paymentConfirmTitle(), [this] {
                                        // The theme is looked up on each call instead of being
                                        // captured, so the header gets the colours current at that
                                        // time.
                                        const ui::Theme& t = ui::Theme::of(this);
                                        return DialogHeader::Colours{t.primary(), t.onPrimary()};
                                    });
    header->setObjectName(QStringLiteral("checkoutHeader"));
    _header = header;
    frame->addWidget(header);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    frame->addLayout(column);

    // The code, or the reminder in a hint box with its info icon.
    _main = new QLabel(this);
    _main->setAlignment(Qt::AlignCenter);
    _main->setWordWrap(true);
    // A QR request with an empty code takes the else branch and shows the reminder text.
    if (qrMode && !qrContent.isEmpty()) {
        // Black on white with its quiet zone in the dark theme too: payment apps often cannot read an inverted code.
        const QImage code = qrCodeImage(qrContent, 4);
        if (code.isNull()) {
            _main->setText(texts().qrCodeGenerationFailed());
            QPalette p = _main->palette();
            p.setColor(QPalette::WindowText, theme.error());
            _main->setPalette(p);
            column->addWidget(noteBox(QStringLiteral("error_outline"), theme.error(), _main, this));
        } else {
            // The fast transformation keeps module edges hard, where smoothing would blend black
            // and white into grey. A 116-pixel image, for instance, is enlarged to 220.
            _main->setPixmap(QPixmap::fromImage(code).scaled(220, 220, Qt::KeepAspectRatio, Qt::FastTransformation));
            column->addWidget(_main);
        }
    } else {
        _main->setText(texts().paymentConfirmDescription());
        _main->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette p = _main->palette();
        p.setColor(QPalette::WindowText, theme.onSurfaceVariant());
        _main->setPalette(p);
        column->addWidget(noteBox(QStringLiteral("info"), theme.primary(), _main, this));
    }

    // The status area: one row of an icon (or a small ring while checking) and its text.
    _statusRow = new QWidget(this);
    auto* statusLine = new QHBoxLayout(_statusRow);
    statusLine->setContentsMargins(12, 8, 12, 8);
    statusLine->setSpacing(8);
    _statusSpinner = new ui::CircularProgress(_statusRow);
    _statusSpinner->setFixedSize(16, 16);
    _statusIcon = new QLabel(_statusRow);
    _statusIcon->setFixedSize(20, 20);
    _status = new QLabel(_statusRow);
    // The panel's status texts show as they are.
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);
    statusLine->addWidget(_statusSpinner, 0, Qt::AlignVCenter);
    statusLine->addWidget(_statusIcon, 0, Qt::AlignVCenter);
    statusLine->addWidget(_status, 1);
    column->addWidget(_statusRow);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    _giveUp = new ui::Button(ui::ButtonKind::outlined, texts().thinkAgain(), this);
    _confirm = new ui::Button(ui::ButtonKind::filled, texts().iHavePaid(), this);
    buttons->addWidget(_giveUp, 1);
    buttons->addWidget(_confirm, 1);
    column->addLayout(buttons);
    // The card's padding is the dialog's own here: the width it had with it.
    setMinimumWidth(320 + 2 * navigation::DialogRoute::kPadding);

    connect(_giveUp, &QPushButton::clicked, this, [this] { detached(_state->handleCancelPressed(), this); });
    connect(_confirm, &QPushButton::clicked, this, [this] { detached(_state->handleConfirmPayment(), this); });
    connect(_state, &CheckoutDialogState::changed, this, &PaymentCheckoutDialog::render);
    // Nothing has signalled a change yet, so the first fill is done by hand. It touches the status
    // widgets and both buttons, so it must come after they are created.
    render();
}

// Picks one status by precedence: a running check hides any message, a message replaces the QR
// hint, and with none of these the row disappears. Everything is set anew on each call, so nothing
// lingers from the previous status.
void PaymentCheckoutDialog::render()
{
    const CheckoutDialogState& s = *_state;
    const ui::Theme& theme = ui::Theme::of(this);
    QString icon;
    QColor ink;
    // Zero alpha stands for "no background" and is tested below when the style sheet is chosen.
    QColor ground = Qt::transparent;
    // The icon name stays empty here, which hides the icon and leaves its place to the spinner.
    if (s.isChecking()) {
        _status->setText(texts().checkpaymentstatus());
        ink = theme.primary();
    } else if (s.statusMessage()) {
        _status->setText(*s.statusMessage());
        // The warning's orange on a faint ground of its own, darkened or lightened until its text reads.
        icon = QStringLiteral("info");
        ground = kWarningOrange;
        ground.setAlphaF(kWarningTint);
        ink = screen::readableOnTint(kWarningOrange, theme.surfaceContainerHigh(), kWarningTint);
    } else if (s.request().isQrCode) {
        _status->setText(keepQuotesTogether(texts().scancodetopay()));
        icon = QStringLiteral("touch_app");
        ink = theme.onSurfaceVariant();
    } else {
        _status->clear();
    }
    QPalette p = _status->palette();
    p.setColor(QPalette::WindowText, ink);
    _status->setPalette(p);
    _statusSpinner->setVisible(s.isChecking());
    _statusIcon->setVisible(!icon.isEmpty());
    if (!icon.isEmpty()) {
        _statusIcon->setPixmap(assets::iconPixmap(icon, ink, 20, devicePixelRatioF()));
    }
    // The empty style sheet removes a tint left by an earlier message. HexArgb is needed because
    // the default colour name drops the alpha and would give a solid orange.
    _statusRow->setStyleSheet(
        ground.alpha() == 0 ? QString()
                            : QStringLiteral("background: %1; border-radius: 12px;").arg(ground.name(QColor::HexArgb)));
    // Visibility follows the text, so a status message that is present but empty hides the row
    // too.
    _statusRow->setVisible(!_status->text().isEmpty());
    _confirm->setText(s.confirmText());
    _confirm->setEnabled(s.isConfirmEnabled());
    _giveUp->setEnabled(s.isGiveUpEnabled());
}

// Not a coroutine: the hooks' lambdas capture copies (see the coroutine rules in DEVELOPING.md).
static CheckoutDialogState::Hooks openerHooks(app::GlobalState* state, const QPointer<QWidget>& context)
{
    // The state is held as a plain pointer and must outlive the hooks, while the context is a
    // QPointer that turns null if its widget is destroyed. The close hook is left for the dialog's
    // constructor to set.
    CheckoutDialogState::Hooks hooks;
    hooks.snackBar = [state](const QString& text) { state->showNotifier(text); };
    hooks.confirmGiveUp = [state, context] { return askGiveUp(*state, context); };
    return hooks;
}

QCoro::Task<> showCheckoutDialog(app::GlobalState& globalState, Clock& clock, QPointer<QWidget> context,
                                 panel::CheckoutDialogRequest request)
{
    // If the context widget is already gone, nothing is shown and the request is dropped. The
    // global state and the clock come by reference, so both must outlive this coroutine.
    if (!context) {
        co_return;
    }
    auto* dialog = new PaymentCheckoutDialog(std::move(request), openerHooks(&globalState, context), clock);
    co_await globalState.showCommonDialog(dialog, context, false);
}

} // namespace korvel::commerce
