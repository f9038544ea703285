/*
 * Shows one chosen entry in an outlined box and opens a popup list to choose another. The field
 * owns the entries and the chosen index; the list reads both through its field pointer whenever it
 * paints or measures, and keeps no copy. A pick travels through a callback into setCurrentIndex,
 * which the field's arrow keys and the first addItem use too, so the change signal is emitted in
 * one place. The field repaints when the list opens and hides, because its arrow and outline
 * depend on whether the list is visible.
 */
#include "ui/dropdown_field.h"

#include "ui/control_colors.h"
#include "ui/paint.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace korvel::ui {
namespace {

// The outlined text field's measures, so the two stand alike in a form.
constexpr int kBoxHeight = 56;
constexpr int kSide = 16;
constexpr int kLabelNotch = 4;
// Room above the box for the upper half of the label, which is centred on the box's top edge: a
// label 16 px high spans y 0 to 16 around the edge at 8.
constexpr int kLabelRoom = 8;
constexpr int kArrowArea = 40; // the arrow's column at the box's right end
constexpr int kMenuRadius = 4;

void drawArrow(QPainter* p, QPointF centre, bool up, const QColor& color)
{
    // The drop-down arrow: a 10 x 5 triangle, turned over while the list is open.
    const double dy = up ? -2.5 : 2.5;
    QPainterPath path;
    path.moveTo(centre.x() - 5, centre.y() - dy);
    path.lineTo(centre.x() + 5, centre.y() - dy);
    path.lineTo(centre.x(), centre.y() + dy);
    path.closeSubpath();
    p->fillPath(path, color);
}

// The open list: a popup window under the field, one row per entry, the chosen one marked.
class DropdownMenu : public QWidget {
public:
    // The hovered row starts at the chosen entry, so Up, Down and Enter work from there before the
    // pointer moves.
    DropdownMenu(DropdownField* field, std::function<void(int)> choose)
        : QWidget(field, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
          _field(field),
          _choose(std::move(choose)),
          _hovered(field->currentIndex())
    {
        // Closing deletes the menu and the field's QPointer then reads null, so each opening
        // builds a new one.
        setAttribute(Qt::WA_DeleteOnClose);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(field->label());
    }

    QSize sizeHint() const override
    {
        return {_field->width(), 2 * DropdownField::kMenuPadding + _field->count() * DropdownField::kItemHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& t = Theme::of(_field);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        fillRounded(&p, box, kMenuRadius, t.surfaceContainer());
        strokeRounded(&p, box, kMenuRadius, t.outlineVariant(), 1);
        p.setFont(t.font(TextRole::bodyLarge));
        for (int i = 0; i < _field->count(); ++i) {
            const QRect row = rowRect(i);
            const bool chosen = i == _field->currentIndex();
            if (chosen) {
                p.fillRect(row, t.secondaryContainer());
            }
            // Drawn after the chosen row's fill, so a row that is both shows the layer on top.
            if (i == _hovered) {
                QColor layer = t.onSurface();
                layer.setAlphaF(0.08);
                p.fillRect(row, layer);
            }
            // The text colour of the surface on the chosen row too: the scheme's on-secondary-container reaches
            // only about 4.6:1 on its container, and below 4.5:1 under the hover layer.
            p.setPen(t.onSurface());
            const QRect text = row.adjusted(kSide, 0, -kSide, 0);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                       elideToFit(p.fontMetrics(), _field->itemText(i), text.width()));
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override { hover(rowAt(event->position().toPoint())); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int row = rowAt(event->position().toPoint());
        if (row >= 0) {
            pick(row);
        }
    }

    // With no row hovered, Enter and Space choose nothing, and the next Up or Down lands on row 0
    // either way: max(0, -2) or min(count - 1, 0).
    void leaveEvent(QEvent*) override { hover(-1); }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Up:
            hover(std::max(0, _hovered - 1));
            return;
        case Qt::Key_Down:
            hover(std::min(_field->count() - 1, _hovered + 1));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (_hovered >= 0) {
                pick(_hovered);
            }
            return;
        case Qt::Key_Escape:
        case Qt::Key_F4:
            close();
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    // Runs however the list goes away, a click outside included, so the field's arrow turns back
    // even when nothing was picked.
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        _field->update();
    }

private:
    QRect rowRect(int i) const
    {
        return {0, DropdownField::kMenuPadding + i * DropdownField::kItemHeight, width(), DropdownField::kItemHeight};
    }

    int rowAt(QPoint pos) const
    {
        for (int i = 0; i < _field->count(); ++i) {
            if (rowRect(i).contains(pos)) {
                return i;
            }
        }
        return -1;
    }

    void hover(int row)
    {
        if (row != _hovered) {
            _hovered = row;
            update();
        }
    }

    void pick(int row)
    {
        // Close first: the choice may rebuild what holds the field.
        const std::function<void(int)> choose = _choose;
        close();
        // Called through the local copy: a slot that deletes the field deletes this menu and its
        // _choose too, while the call is still under way.
        choose(row);
    }

    DropdownField* _field; // the field that opened the list; it owns the list
    std::function<void(int)> _choose;
    int _hovered;
};

} // namespace

DropdownField::DropdownField(const QString& label, QWidget* parent) : QWidget(parent), _label(label)
{
    setFocusPolicy(Qt::StrongFocus);
    // Repaints the field as the pointer enters or leaves, which the outline colour taken from
    // underMouse() needs.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
}

void DropdownField::addItem(const QString& text, const QVariant& data)
{
    _items.append({text, data});
    // The entry is appended first because setCurrentIndex ignores an index outside the list. This
    // also emits currentIndexChanged(0), which a slot connected before filling will hear.
    if (_current < 0) {
        setCurrentIndex(0);
    }
    updateGeometry();
}

QString DropdownField::itemText(int index) const
{
    return index >= 0 && index < count() ? _items[index].text : QString();
}

QVariant DropdownField::itemData(int index) const
{
    return index >= 0 && index < count() ? _items[index].data : QVariant();
}

int DropdownField::findData(const QVariant& data) const
{
    for (int i = 0; i < count(); ++i) {
        if (_items[i].data == data) {
            return i;
        }
    }
    return -1;
}

void DropdownField::setCurrentIndex(int index)
{
    // Up on the first entry asks for -1 and Down on the last for count(), so both stop at the ends
    // rather than wrap. The -1 of a failed findData likewise leaves the choice alone, and choosing
    // the current entry again emits nothing.
    if (index < 0 || index >= count() || index == _current) {
        return;
    }
    _current = index;
    setAccessibleDescription(currentText());
    update();
    // Emitted last, so slots already read the new index, text and data.
    emit currentIndexChanged(index);
}

// The size hint does not count the label, which is cut to the box's width when painted, so no new
// layout is needed.
void DropdownField::setLabel(const QString& label)
{
    _label = label;
    setAccessibleName(label);
    update();
}

void DropdownField::showPopup()
{
    if (isPopupVisible() || count() == 0 || !isEnabled()) {
        return;
    }
    const QPointer self(this);
    // The callback runs after the menu has closed, so it first checks that the field still exists.
    // Focus then returns from the list to the field.
    auto* menu = new DropdownMenu(this, [self](int index) {
        if (self) {
            self->setCurrentIndex(index);
            self->setFocus(Qt::PopupFocusReason);
        }
    });
    _popup = menu;
    menu->resize(menu->sizeHint());
    menu->move(mapToGlobal(QPoint(0, kLabelRoom + kBoxHeight)));
    menu->show();
    menu->setFocus(Qt::PopupFocusReason);
    update();
}

void DropdownField::hidePopup()
{
    if (_popup) {
        _popup->close();
    }
}

QSize DropdownField::sizeHint() const
{
    const QFontMetrics m(Theme::of(this).font(TextRole::bodyLarge));
    int widest = 0;
    for (const Item& item : _items) {
        widest = std::max(widest, m.horizontalAdvance(item.text));
    }
    // The side margin, the widest entry and the arrow's column: a 100 px entry gives 16 + 100 + 40
    // = 156, while entries up to 64 px stay at the minimum of 120.
    return {std::max(120, kSide + widest + kArrowArea), kLabelRoom + kBoxHeight};
}

QSize DropdownField::minimumSizeHint() const { return {120, kLabelRoom + kBoxHeight}; }

void DropdownField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (isPopupVisible()) {
        hidePopup();
    } else {
        showPopup();
    }
}

void DropdownField::keyPressEvent(QKeyEvent* event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrentIndex(_current - 1);
        return;
    case Qt::Key_Down:
        if (alt) {
            showPopup();
        } else {
            setCurrentIndex(_current + 1);
        }
        return;
    // Returning without the base call keeps the key here, so Enter does not go on to a dialog's
    // default button.
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
        showPopup();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void DropdownField::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void DropdownField::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void DropdownField::changeEvent(QEvent* event)
{
    // showPopup refuses a disabled field, so a list that is already open is closed to keep the
    // same rule.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        hidePopup();
    }
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void DropdownField::paintEvent(QPaintEvent*)
{
    const Theme& t = Theme::of(this);
    ControlState state;
    state.enabled = isEnabled();
    state.hovered = underMouse();
    // The open list holds the focus itself, so its visibility counts as focus here and the field
    // keeps its 2 px primary outline.
    state.focused = hasFocus() || isPopupVisible();
    const TextFieldColors c = textFieldColors(t, state, false);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, kLabelRoom, width(), kBoxHeight);
    const QFont labelFont = t.font(TextRole::bodySmall);
    const QFontMetricsF labelMetrics(labelFont);
    // Capped at the width the label is elided to, so the gap stays inside the box: at 200 px wide,
    // at most 168 for the label plus 4 on either side.
    const double labelWidth = std::min(labelMetrics.horizontalAdvance(_label), box.width() - 2 * kSide);

    // The label always sits on the outline, in a gap cut out of it.
    strokeOutlineWithGap(&p, box, 4, kSide - kLabelNotch, _label.isEmpty() ? 0 : labelWidth + 2 * kLabelNotch,
                         c.outline, c.outlineWidth);

    if (!_label.isEmpty()) {
        p.setFont(labelFont);
        p.setPen(c.label);
        const QRectF labelRect(kSide, box.top() - labelMetrics.height() / 2, box.width() - 2 * kSide,
                               labelMetrics.height());
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                   elideToFit(QFontMetrics(labelFont), _label, static_cast<int>(labelRect.width())));
    }

    // At 200 px wide the entry's text runs from 16 to 160 and the arrow is centred at 180, so a
    // long entry is elided before it reaches the arrow.
    p.setFont(t.font(TextRole::bodyLarge));
    p.setPen(c.input);
    const QRect text(kSide, static_cast<int>(box.top()), width() - kSide - kArrowArea, kBoxHeight);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, elideToFit(p.fontMetrics(), currentText(), text.width()));
    drawArrow(&p, QPointF(width() - kArrowArea / 2.0, box.center().y()), isPopupVisible(),
              isEnabled() ? t.onSurfaceVariant() : c.input);
}

} // namespace korvel::ui
