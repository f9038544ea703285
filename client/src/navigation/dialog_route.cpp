/*
 * Puts a QDialog inside a painted card and ties the dialog's finish to the route's completion. The
 * constructor detaches the dialog, createContent() later moves it into the card, and from then on
 * the widget tree owns it. placeContent() sizes and animates the card for each frame. Escape is
 * caught before the dialog sees it and goes through the navigator, as a click on the barrier does.
 */
#include "navigation/dialog_route.h"

#include "app/message_dialog.h"
#include "navigation/motion.h"
#include "navigation/navigator.h"
#include "navigation/overlay_colors.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvel::navigation {
namespace {

constexpr qreal kRadius = DialogRoute::kCornerRadius;

class DialogCard : public QWidget {
public:
    explicit DialogCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.fillPath(shape, overlayColors(this).surfaceContainerHigh);
    }
};

// Gives the dialog the card's colours: its title as a headline, its text in the on-surface-variant colour.
void restyle(QDialog* dialog)
{
    const OverlayColors colors = overlayColors(dialog);
    QPalette palette = dialog->palette();
    // The card paints the surface, so the dialog's own window colour must not cover it.
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::WindowText, colors.onSurfaceVariant);
    palette.setColor(QPalette::Text, colors.onSurfaceVariant);
    palette.setColor(QPalette::ButtonText, colors.primary);
    dialog->setPalette(palette);
    auto* titled = qobject_cast<app::TitledDialog*>(dialog);
    if (!titled) {
        return;
    }
    if (QLabel* title = titled->titleLabel()) {
        title->setFont(overlayFont(title, OverlayText::dialogTitle));
        QPalette titlePalette = title->palette();
        titlePalette.setColor(QPalette::WindowText, colors.onSurface);
        title->setPalette(titlePalette);
    }
    if (QLabel* message = titled->messageLabel()) {
        message->setFont(overlayFont(message, OverlayText::message));
    }
}

} // namespace

DialogRoute::DialogRoute(QDialog* dialog, bool dismissible, bool blur)
    : ModalRoute(BarrierStyle{QColor::fromRgba(kBarrierColor), dismissible, blur}), _dialog(dialog)
{
    // The dialog lives in the card until the card goes; until then the route holds it.
    dialog->setParent(nullptr);
    connect(dialog, &QDialog::finished, this, [this](int code) {
        // A route that is completed or has no navigator is left alone, so a dialog that finishes
        // late does not remove it again.
        if (!isCompleted() && navigator()) {
            navigator()->removeRoute(this, code == QDialog::Rejected ? RouteResult() : RouteResult(code));
        }
    });
}

// Once the dialog has a parent, the card deletes it; the QPointer reads null if that has already
// happened.
DialogRoute::~DialogRoute()
{
    // Never installed: the dialog is not in a card yet.
    if (_dialog && !_dialog->parent()) {
        delete _dialog.data();
    }
}

Route::PopDisposition DialogRoute::popDisposition() const
{
    if (!barrierStyle().dismissible) {
        return PopDisposition::doNotPop;
    }
    return ModalRoute::popDisposition();
}

int DialogRoute::cardPadding(const QDialog* dialog)
{
    return dynamic_cast<const EdgeToEdgeDialog*>(dialog) ? 0 : kPadding;
}

QWidget* DialogRoute::createContent(QWidget* parent)
{
    auto* card = new DialogCard(parent);
    auto* layout = new QVBoxLayout(card);
    const int padding = cardPadding(_dialog);
    layout->setContentsMargins(padding, padding, padding, padding);
    // Qt::Widget drops the dialog's window flags, so it is laid out as a child instead of opening
    // as a window of its own.
    _dialog->setParent(card, Qt::Widget);
    _dialog->installEventFilter(this);
    restyle(_dialog);
    layout->addWidget(_dialog);
    // Changing the parent hides a widget, so it has to be shown again.
    _dialog->show();
    return card;
}

void DialogRoute::placeContent(const QRect& area, double v)
{
    QWidget* card = content();
    const QSize hint = card->sizeHint();
    // The area's limit wins over kMinWidth: in an area 300 wide, maxWidth is 300 - 40 = 260, and
    // the card gets 260 although the minimum is 280. The outer max keeps the limit at 0 when the
    // area is narrower than the two gaps.
    const int maxWidth = std::max(0, std::min(kMaxWidth, area.width() - 2 * kEdgeGap));
    const int width = std::min(maxWidth, std::max(kMinWidth, hint.width()));
    const int maxHeight = std::max(0, area.height() - 2 * kEdgeGap);
    // Wrapped text can need more height at the final width than the hint assumed, so the larger of
    // the two counts; heightForWidth() is -1 when the height does not depend on the width, and
    // then the hint decides.
    const int height = std::min(maxHeight, std::max(card->heightForWidth(width), hint.height()));
    card->setGeometry(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height);
    // Fade in over the first 30 % and scale up from 80 %; out, the same backwards.
    const double opacity = std::min(1.0, v / 0.3);
    // At v = 0.15 the opacity is already 0.5; from v = 0.3 on only the scale still changes.
    const double scale = 0.8 + 0.2 * curves::decelerate.transform(v);
    TransitionEffect::set(card, opacity, scale, QPointF(width / 2.0, height / 2.0));
}

bool DialogRoute::eventFilter(QObject* watched, QEvent* event)
{
    // Escape is Back on the route, not QDialog's own reject, so a dialog that must be answered stays.
    if (watched == _dialog && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (isCurrent()) {
            navigator()->maybePop();
        }
        // Eaten even when the route is not current, so the key cannot reject a dialog that lies
        // under another route.
        return true;
    }
    return ModalRoute::eventFilter(watched, event);
}

} // namespace korvel::navigation
