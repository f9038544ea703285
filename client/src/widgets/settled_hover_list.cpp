#include "widgets/settled_hover_list.h"

#include <QScrollBar>
#include <QTimer>

namespace korvel::widgets {

SettledHoverListView::SettledHoverListView(QWidget* parent) : QListView(parent), _settle(new QTimer(this))
{
    _settle->setSingleShot(true);
    _settle->setInterval(kSettleMs);
    connect(_settle, &QTimer::timeout, this, &SettledHoverListView::settle);
}

bool SettledHoverListView::hoverPending() const { return _settle->isActive(); }

void SettledHoverListView::verticalScrollbarValueChanged(int value)
{
    // What the base does besides the hover: more rows at the end.
    if (value == verticalScrollBar()->maximum() && model() && model()->canFetchMore(rootIndex())) {
        model()->fetchMore(rootIndex());
    }
    scrolled();
}

void SettledHoverListView::horizontalScrollbarValueChanged(int value)
{
    if (value == horizontalScrollBar()->maximum() && model() && model()->canFetchMore(rootIndex())) {
        model()->fetchMore(rootIndex());
    }
    scrolled();
}

void SettledHoverListView::scrolled()
{
    // A pointer outside has left the list, and the hover with it.
    if (viewport()->underMouse()) {
        _settle->start();
    }
}

void SettledHoverListView::settle()
{
    if (viewport()->underMouse()) {
        // The base takes the row under the pointer as hovered.
        QListView::verticalScrollbarValueChanged(verticalScrollBar()->value());
    }
}

} // namespace korvel::widgets
