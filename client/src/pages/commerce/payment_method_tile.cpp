/*
 * Draws one selectable payment method as a push button with its icon, name, optional fee line and
 * selection mark. The mark alone holds the selected state and the tile asks it, so the two cannot
 * disagree. A change through setSelected restyles the tile at once and lets the mark cross-fade
 * from its old pixmap to the new one, repainted as the animation's value moves. A click changes
 * nothing here by itself: the owner connects to clicked and decides.
 */
#include "pages/commerce/payment_method_tile.h"

#include "assets/assets.h"
#include "pages/commerce/commerce_labels.h"
#include "pages/commerce/payment_method_icon.h"
#include "ui/animation.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "widgets/card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel::commerce {
namespace {

// Used for the label's fixed size as well as for the icon, so that the two match.
constexpr int kMarkSize = 24;

// The mark at the tile's end: a filled check when chosen, else an empty circle that shows the tile can be chosen.
// Its pixmap is always the mark of the state it is in; while a switch runs, the old mark shrinks and fades under the
// new one growing in.
} // namespace

// Stands outside the unnamed namespace because the header declares it in korvel::commerce for the
// tile's member.
class PaymentSelectionMark : public QLabel {
public:
    PaymentSelectionMark(bool selected, QWidget* parent)
        : QLabel(parent),
          _switch(new ui::AnimationController(kPaymentMarkSwitchMs, this)),
          _curve(ui::curves::easeOut())
    {
        setFixedSize(kMarkSize, kMarkSize);
        // Starts as finished, so that the first paint shows the plain mark without a transition.
        _switch->setValue(1);
        connect(_switch, &ui::AnimationController::valueChanged, this, [this] { update(); });
        showState(selected);
    }

    ui::AnimationController* motion() const { return _switch; }

    bool isSelected() const { return _selected; }

    void setSelected(bool selected)
    {
        if (selected == _selected) {
            return;
        }
        // Must be taken before showState replaces the pixmap. A switch begun during another one
        // therefore fades from the last whole mark, not from the blend on screen.
        _from = pixmap();
        showState(selected);
        _switch->forward(0.0);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const double t = _curve.valueForProgress(_switch->value());
        // Finished or never switched: the label paints its own pixmap.
        if (t >= 1.0 || _from.isNull()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scales a mark about the label's centre: at scale 0.6 a 24 pixel mark is 14.4 wide and
        // starts at (24 - 14.4) / 2 = 4.8. The source is the pixmap's whole rect in its own
        // pixels, so a high-density pixmap is not cropped.
        const auto draw = [&](const QPixmap& mark, double scale, double opacity) {
            const QSizeF size = QSizeF(width(), height()) * scale;
            painter.setOpacity(opacity);
            painter.drawPixmap(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                               mark, QRectF(mark.rect()));
        };
        // At t = 0.5 both marks meet at scale 0.8 and opacity 0.5; the old one ends at scale 0.6,
        // where the new one began.
        draw(_from, 1.0 - 0.4 * t, 1.0 - t);
        draw(pixmap(), 0.6 + 0.4 * t, t);
    }

private:
    // Sets state, object name and pixmap together and starts no animation, so the constructor can
    // use it too. It reads the parent's pixel ratio, so the mark needs a parent.
    void showState(bool selected)
    {
        _selected = selected;
        const ui::Theme& theme = ui::Theme::of(parentWidget());
        setObjectName(selected ? QStringLiteral("selectedMark") : QStringLiteral("unselectedMark"));
        setPixmap(assets::iconPixmap(
            selected ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
            selected ? theme.primary() : theme.outline(), kMarkSize, parentWidget()->devicePixelRatioF()));
    }

    ui::AnimationController* _switch; // child
    QEasingCurve _curve;
    QPixmap _from; // the mark before the running switch
    bool _selected = false;
};

PaymentMethodTile::PaymentMethodTile(const PaymentMethod& method, const QString& feeLabel, bool selected,
                                     richtext::ImageCache* images, QWidget* parent)
    : QPushButton(parent)
{
    const ui::Theme& theme = ui::Theme::of(parent);
    setObjectName(QStringLiteral("paymentMethod:%1").arg(method.id));
    setAccessibleName(method.name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    // The call also stores the inner square in _icon, which is not the widget added here when
    // there is a plate.
    row->addWidget(paymentMethodIcon(method, 36, images, this, &_icon));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(method.name, this, ui::TextRole::bodyLarge, theme.onSurface(), true));
    if (!feeLabel.isEmpty()) {
        _fee = textLabel(feeLabel, this, ui::TextRole::bodySmall, theme.onSurfaceVariant());
        texts->addWidget(_fee);
    }
    row->addLayout(texts, 1);
    _mark = new PaymentSelectionMark(selected, this);
    row->addWidget(_mark);
    // Mouse events over the parts go to the button. The search is recursive and reaches the glyph
    // inside the plate; a part added after this loop would not be covered.
    for (QWidget* part : findChildren<QWidget*>()) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    keepLabelColours(this);
    // Comes after _fee is set, because restyle colours that label too.
    restyle(selected);
}

bool PaymentMethodTile::isSelected() const { return _mark->isSelected(); }

QLabel* PaymentMethodTile::mark() const { return _mark; }

ui::AnimationController* PaymentMethodTile::markSwitch() const { return _mark->motion(); }

void PaymentMethodTile::setSelected(bool selected)
{
    if (_mark->isSelected() == selected) {
        return;
    }
    // Works from the argument, not from the mark's state, so it can run before the mark switches.
    restyle(selected);
    _mark->setSelected(selected);
}

void PaymentMethodTile::restyle(bool selected)
{
    const widgets::SelectionLook look = widgets::selectionLook(ui::Theme::of(this), selected);
    // The fill is written with its alpha, so a translucent tint stays translucent; the border goes
    // out as plain RGB.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2px solid %3; border-radius: 12px; "
                                 "min-height: 56px; text-align: left; }")
                      .arg(look.fill.name(QColor::HexArgb))
                      .arg(look.borderWidth)
                      .arg(look.border.name()));
    if (_fee) {
        _fee->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: transparent; border: none; }").arg(look.quiet.name()));
    }
}

PaymentMethodTile* paymentMethodTile(const PaymentMethod& method, const QString& feeLabel, bool selected,
                                     richtext::ImageCache* images, QWidget* parent)
{
    return new PaymentMethodTile(method, feeLabel, selected, images, parent);
}

} // namespace korvel::commerce
