#include "pages/settings/context_menu_controller_impl.h"

#include "l10n/app_localizations.h"
#include "ui/button.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace korvel::settings {

namespace {

constexpr int kGap = 4;
constexpr int kEdge = 8;
constexpr qreal kRadius = 8;
// Compact entries: the toolbar floats over the code next to the selection and should hide as few lines as it can.
constexpr int kEntryHeight = 32;
constexpr int kPadding = 2;
// The soft shadow around the toolbar, inside its own transparent edge.
constexpr int kShadow = 3;

} // namespace

QList<SelectionEntry> selectionEntries(const EditingValue& value)
{
    const bool selected = value.selectionLength > 0;
    QList<SelectionEntry> entries;
    if (selected) {
        entries << SelectionEntry::copy;
    }
    entries << SelectionEntry::paste;
    if (selected) {
        entries << SelectionEntry::cut;
    }
    if (selected && value.selectionLength < value.textLength) {
        entries << SelectionEntry::selectAll;
    }
    return entries;
}

QString selectionEntryLabel(SelectionEntry entry)
{
    const auto& l = l10n::currentAppLocalizations();
    switch (entry) {
    case SelectionEntry::copy:
        return l.copy();
    case SelectionEntry::paste:
        return l.paste();
    case SelectionEntry::cut:
        return l.cut();
    case SelectionEntry::selectAll:
        return l.selectAll();
    }
    return {};
}

ContextMenuControllerImpl::ContextMenuControllerImpl(std::function<void(SelectionEntry)> run, QObject* parent)
    : QObject(parent), _run(std::move(run))
{
}

void ContextMenuControllerImpl::show(QPoint primary, std::optional<QPoint> secondary, const EditingValue& value)
{
    if (_shown) {
        hide();
    }
    _shown = true;
    _primary = primary;
    _secondary = secondary.value_or(QPoint());
    build(value);
}

void ContextMenuControllerImpl::rebuild(const EditingValue& value)
{
    if (_shown) {
        build(value);
    }
}

void ContextMenuControllerImpl::moveTo(QPoint primary, std::optional<QPoint> secondary)
{
    if (!_shown) {
        return;
    }
    _primary = primary;
    _secondary = secondary.value_or(QPoint());
    emit changed();
}

void ContextMenuControllerImpl::build(const EditingValue& value)
{
    if (!_firstBuild && value.selectionLength == 0) {
        hide();
        return;
    }
    _firstBuild = false;
    _entries = selectionEntries(value);
    emit changed();
}

void ContextMenuControllerImpl::tap(SelectionEntry entry)
{
    if (!_shown || !_entries.contains(entry)) {
        return;
    }
    // Hidden first: the entry's edit rebuilds the menu, which must not come back.
    hide();
    if (_run) {
        _run(entry);
    }
}

void ContextMenuControllerImpl::hide()
{
    if (!_shown) {
        return;
    }
    _shown = false;
    _firstBuild = true;
    _entries.clear();
    emit changed();
}

SelectionToolbar::SelectionToolbar(ContextMenuControllerImpl* controller, QWidget* host, QWidget* groupedArea)
    : QFrame(host), _controller(controller), _groupedArea(groupedArea)
{
    setObjectName(QStringLiteral("selectionToolbar"));
    setAttribute(Qt::WA_TranslucentBackground);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(kShadow + kPadding, kShadow + kPadding, kShadow + kPadding, kShadow + kPadding);
    _row->setSpacing(0);
    connect(controller, &ContextMenuControllerImpl::changed, this, &SelectionToolbar::sync);
    QFrame::hide();
}

SelectionToolbar::~SelectionToolbar()
{
    if (_filtering) {
        qApp->removeEventFilter(this);
    }
}

void SelectionToolbar::sync()
{
    // Later: the entry that was tapped is still inside its click.
    while (QLayoutItem* item = _row->takeAt(0)) {
        if (QWidget* button = item->widget()) {
            button->hide();
            button->deleteLater();
        }
        delete item;
    }
    const bool shown = _controller->isShown();
    if (shown != _filtering) {
        _filtering = shown;
        if (shown) {
            qApp->installEventFilter(this);
        } else {
            qApp->removeEventFilter(this);
        }
    }
    if (!shown) {
        QFrame::hide();
        return;
    }
    for (const SelectionEntry entry : _controller->entries()) {
        auto* button = new ui::Button(ui::ButtonKind::text, selectionEntryLabel(entry), this);
        button->setObjectName(QStringLiteral("selection-%1").arg(static_cast<int>(entry)));
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedHeight(kEntryHeight);
        connect(button, &QPushButton::clicked, _controller,
                [controller = _controller, entry] { controller->tap(entry); });
        _row->addWidget(button);
        // A child added to a shown toolbar would only show on a later turn of the event loop.
        button->show();
    }
    adjustSize();
    place();
    QFrame::show();
    raise();
}

void SelectionToolbar::place()
{
    QWidget* host = parentWidget();
    if (!host) {
        return;
    }
    const QSize size = sizeHint();
    // Within the code area: over the page's bar it would hide the back button.
    const QRect area = _groupedArea && _groupedArea->isVisible()
                           ? QRect(_groupedArea->mapTo(host, QPoint(0, 0)), _groupedArea->size())
                           : host->rect();
    const int top = area.top() + kEdge;
    const QPoint primary = _controller->primaryAnchor();
    int x = primary.x() - size.width() / 2;
    // The shadow's transparent edge is not counted in the gap to the selection.
    int y = primary.y() - kGap - size.height() + kShadow;
    if (y < top) {
        // No room above: under the secondary anchor, or under the primary one when there is none.
        const QPoint below = _controller->secondaryAnchor().isNull() ? primary : _controller->secondaryAnchor();
        y = below.y() + kGap - kShadow;
    }
    x = std::clamp(x, area.left() + kEdge, std::max(area.left() + kEdge, area.right() + 1 - size.width() - kEdge));
    y = std::clamp(y, top, std::max(top, area.bottom() + 1 - size.height() - kEdge));
    setGeometry(QRect(QPoint(x, y), size));
}

bool SelectionToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const bool onToolbar = widget == this || isAncestorOf(widget);
        const bool onArea = _groupedArea && (widget == _groupedArea || _groupedArea->isAncestorOf(widget));
        // A press on the code area is not outside: the selection it makes decides.
        if (!onToolbar && !onArea) {
            _controller->hide();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void SelectionToolbar::paintEvent(QPaintEvent*)
{
    const ui::Theme& theme = ui::Theme::app();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // Raised over the code: a few widening rings, fainter outwards and a little lower than the body.
    painter.setPen(Qt::NoPen);
    for (int ring = kShadow; ring >= 1; --ring) {
        QColor shade(Qt::black);
        shade.setAlphaF(theme.isDark() ? 0.18f / static_cast<float>(ring) : 0.10f / static_cast<float>(ring));
        painter.setBrush(shade);
        painter.drawRoundedRect(body.adjusted(-ring, -ring + 1, ring, ring), kRadius + ring, kRadius + ring);
    }
    QPainterPath path;
    path.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    // The highest container and the full outline: the code area's own paper is close to the lower containers in the
    // dark theme, where the toolbar hardly stood apart from the code.
    painter.fillPath(path, theme.surfaceContainerHighest());
    // Stroked only: drawn as a path, the outline took the last shade's brush along and greyed the body under the labels.
    painter.strokePath(path, QPen(theme.outline(), 1));
}

} // namespace korvel::settings
