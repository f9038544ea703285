/*
 * Builds the two-button questions and turns the way they end into an optional bool. The buttons
 * finish the dialog with 0 or 1, showCommonDialog gives that back as an optional code, and a
 * missing code becomes nullopt. askQuestion fills the shared CommonDialog, while askWarning shows
 * a WarningDialog with its own header, tinted note and hand-painted confirm button; askGiveUp is
 * askWarning with fixed texts. The warning parts work out their ink from the current theme when
 * they paint or restyle, so a theme change needs no new dialog.
 */
#include "pages/commerce/commerce_dialogs.h"

#include "app/global_state.h"
#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/dialog_route.h"
#include "pages/commerce/commerce_labels.h"
#include "pages/commerce/dialog_header.h"
#include "pages/screen/readable_colour.h"
#include "ui/button.h"
#include "ui/color_ext.h"
#include "ui/control_colors.h"
#include "ui/theme.h"
#include "widgets/dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvel::commerce {
namespace {

// Dark ink on the orange: white reads at barely 2:1 on it.
QColor inkOnWarning(const ui::Theme& theme)
{
    // The theme's dark end is its surface when it is dark and its text colour when it is light. If
    // that colour misses the text contrast on the orange, black takes its place.
    const QColor dark = theme.isDark() ? theme.surface() : theme.onSurface();
    return ui::color_ext::contrastRatio(dark, kWarningOrange) >= screen::kTextContrast ? dark : QColor(Qt::black);
}

// The confirming button filled in the warning colour, with the filled button's shape and states.
class WarningButton : public QPushButton {
public:
    WarningButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(40);
        QFont f = font();
        f.setWeight(QFont::Medium);
        setFont(f);
    }

    QSize sizeHint() const override
    {
        // Leaves 24 on either side of the text and 10 above and below, but is never lower than 40:
        // a font 17 high would give 37 and gets 40, one 24 high gives 44.
        return {fontMetrics().horizontalAdvance(text()) + 48, std::max(40, fontMetrics().height() + 20)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ui::Theme& theme = ui::Theme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side keeps the smoothed edge inside the widget: at 120 by 40 the
        // shape is 119 by 39, and the radius of 19.5 makes its ends half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = box.height() / 2;
        QColor fill = kWarningOrange;
        QColor ink = inkOnWarning(theme);
        // The ink is replaced along with the fill, because the state layer below is derived from
        // it as well as the text.
        if (!isEnabled()) {
            fill = theme.onSurface();
            fill.setAlphaF(0.12);
            ink = theme.onSurface();
            ink.setAlphaF(0.38);
        }
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        painter.fillPath(shape, fill);
        // The base class's painting is not called, so hover, press and focus show only through
        // this layer. It lies over the fill and under the text, which keeps its full colour.
        ui::ControlState state;
        state.enabled = isEnabled();
        state.hovered = underMouse();
        state.pressed = isDown();
        state.focused = hasFocus() && focusPolicy() != Qt::NoFocus;
        const QColor layer = ui::stateLayer(ink, state);
        if (layer.alpha() > 0) {
            painter.fillPath(shape, layer);
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

    void enterEvent(QEnterEvent* event) override
    {
        // paintEvent reads underMouse(), so the button must be repainted when the pointer enters
        // or leaves for the hover layer to follow.
        QPushButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QPushButton::leaveEvent(event);
        update();
    }
};

// The warning question's body: the header, the message in its box, and the two buttons.
class WarningDialog : public WarningQuestion {
public:
    WarningDialog(const QString& title, const QString& message, const QString& cancelLabel, const QString& confirmLabel)
    {
        setObjectName(QStringLiteral("warningDialog"));
        setWindowTitle(title);
        setMaximumWidth(kMaxWidth);
        setMaximumHeight(kMaxHeight);
        // The outer layout has no margins, so the header reaches the dialog's edges; the inner
        // column carries the padding.
        auto* frame = new QVBoxLayout(this);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->setSpacing(0);
        // The colours are given as a function that reads the theme at each call, not as values
        // fixed at construction.
        auto* header = new DialogHeader(QStringLiteral("warning"), title, [this] {
            return DialogHeader::Colours{kWarningOrange, inkOnWarning(ui::Theme::of(this))};
        });
        frame->addWidget(header);
        _header = header;
        auto* column = new QVBoxLayout;
        column->setContentsMargins(24, 20, 24, 24);
        column->setSpacing(20);
        frame->addLayout(column);

        _note = new QWidget(this);
        _note->setObjectName(QStringLiteral("warningNote"));
        auto* row = new QHBoxLayout(_note);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        _noteIcon = new QLabel(_note);
        _noteIcon->setFixedSize(20, 20);
        row->addWidget(_noteIcon, 0, Qt::AlignTop);
        // The invalid colour is a placeholder: restyle() sets the real one before the constructor
        // ends.
        _message = textLabel(message, _note, ui::TextRole::bodyMedium, QColor());
        _message->setObjectName(QStringLiteral("warningMessage"));
        row->addWidget(_message, 1);
        column->addWidget(_note);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        _cancel = new ui::Button(ui::ButtonKind::outlined, cancelLabel, this);
        _cancel->setObjectName(QStringLiteral("warningCancel"));
        _confirm = new WarningButton(confirmLabel, this);
        _confirm->setObjectName(QStringLiteral("warningConfirm"));
        buttons->addWidget(_cancel, 1);
        buttons->addWidget(_confirm, 1);
        column->addLayout(buttons);
        // 0 and 1 are also the values of QDialog::Rejected and QDialog::Accepted; askWarning reads
        // 1 as yes and any other code as no.
        connect(_cancel, &QPushButton::clicked, this, [this] { done(0); });
        connect(_confirm, &QPushButton::clicked, this, [this] { done(1); });
        // Must come after the icon and the message have been created, since it writes to both.
        restyle();
        connect(&ui::Theme::app(), &ui::Theme::changed, this, [this] { restyle(); });
    }

    static constexpr int kMaxWidth = 360;
    static constexpr int kMaxHeight = 400;

    DialogHeader* header() const override { return _header; }
    QLabel* messageLabel() const override { return _message; }
    QPushButton* cancelButton() const override { return _cancel; }
    QPushButton* confirmButton() const override { return _confirm; }

protected:
    // The note's ground is painted here, under it, so that no style sheet takes over its label's colour.
    void paintEvent(QPaintEvent*) override
    {
        // Uses the same tint strength as restyle(), which picks the icon's colour for contrast on
        // this ground; change the two together.
        QColor ground = kWarningOrange;
        ground.setAlphaF(kWarningTint);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        // The note is a direct child of the dialog, so its geometry is already in this painter's
        // coordinates.
        painter.drawRoundedRect(QRectF(_note->geometry()), 12, 12);
    }

private:
    void restyle()
    {
        const ui::Theme& theme = ui::Theme::of(this);
        // Over the card's own ground (the dialog card's container) under the orange's tint.
        const QColor mark = screen::readableOnTint(kWarningOrange, theme.surfaceContainerHigh(), kWarningTint,
                                                   screen::kGraphicContrast);
        // Rendered for the screen's pixel ratio, so that the icon stays sharp at 20 logical
        // pixels.
        _noteIcon->setPixmap(assets::iconPixmap(QStringLiteral("info"), mark, 20, devicePixelRatioF()));
        QPalette p = _message->palette();
        p.setColor(QPalette::WindowText, theme.onSurface());
        _message->setPalette(p);
        update();
    }

    // These widgets belong to the dialog through Qt's parent ownership; the pointers are set once
    // in the constructor and are not deleted here.
    DialogHeader* _header;
    QWidget* _note;
    QLabel* _noteIcon;
    QLabel* _message;
    QPushButton* _cancel;
    QPushButton* _confirm;
};

} // namespace

QCoro::Task<std::optional<bool>> askQuestion(app::GlobalState& globalState, QWidget* context, QString title,
                                             QString message, QString cancelLabel, QString confirmLabel)
{
    auto* text = new QLabel;
    // Markup in the message is shown as typed, not interpreted.
    text->setTextFormat(Qt::PlainText);
    text->setText(message);
    text->setWordWrap(true);
    auto* cancel = new ui::Button(ui::ButtonKind::outlined, cancelLabel);
    auto* confirm = new ui::Button(ui::ButtonKind::filled, confirmLabel);
    auto* dialog = new widgets::CommonDialog(title, text, {cancel, confirm});
    // The dialog is the context object, so the connection ends with it and the captured pointer is
    // not used afterwards.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
    const std::optional<int> code = co_await globalState.showCommonDialog(dialog, context);
    if (!code) {
        co_return std::nullopt;
    }
    // Any code other than 1 counts as the cancelling answer.
    co_return *code == 1;
}

WarningQuestion* warningDialog(const QString& title, const QString& message, const QString& cancelLabel,
                               const QString& confirmLabel)
{
    // Created without a parent, so the caller must hand it on, as askWarning does, or delete it.
    return new WarningDialog(title, message, cancelLabel, confirmLabel);
}

QCoro::Task<std::optional<bool>> askWarning(app::GlobalState& globalState, QWidget* context, QString title,
                                            QString message, QString cancelLabel, QString confirmLabel)
{
    QDialog* dialog = warningDialog(title, message, cancelLabel, confirmLabel);
    const std::optional<int> code = co_await globalState.showCommonDialog(dialog, context);
    if (!code) {
        co_return std::nullopt;
    }
    co_return *code == 1;
}

QCoro::Task<std::optional<bool>> askGiveUp(app::GlobalState& globalState, QPointer<QWidget> context)
{
    // Tested before the guarded pointer is turned into the raw one that askWarning takes.
    if (!context) {
        co_return std::nullopt;
    }
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    // The label for going back stands in the cancel place, so the outlined button yields false and
    // keeps the order, while the orange one yields true. Swapping the two would make the answer
    // contradict the label pressed.
    const std::optional<bool> answer =
        co_await askWarning(globalState, context, texts.cancelOrderConfirm(), texts.cancelOrderDesc(),
                            texts.confirmReturn(), texts.continueCancel());
    co_return answer;
}

} // namespace korvel::commerce
