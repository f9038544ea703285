#pragma once

// The page of one proxy group: a grid of proxy cards with a fixed row height, painted by a delegate over the
// group's list model (never a widget per card). A tap on a card chooses its member, a tap on its delay chip tests
// it. The scroll position is kept per profile and group for the life of the process.

#include "models/core_records.h"

#include <QListView>
#include <QStyledItemDelegate>

namespace korvel::actions {
class Actions;
}

namespace korvel::state {
class Container;
}

namespace korvel::home {

class ProxyGroupModel;

// Paints a card: the name (two lines at most), the chip at the bottom right, the selected look, the check mark of
// a chosen member or the ring of a fixed one.
class ProxyCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    ProxyCardDelegate(GroupType groupType, QObject* parent = nullptr);

    // Where the delay chip lies in a card's rectangle.
    static QRect chipRect(const QRect& card);
    // A grid cell: the card and the gap after it.
    void setCellSize(const QSize& size) { _cell = size; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void cardTapped(int row);
    void chipTapped(int row);

private:
    GroupType _groupType;
    QSize _cell{160, 86};
};

class ProxyGroupView : public QListView {
    Q_OBJECT

public:
    // container outlives the view; actions may be null (taps then do nothing).
    ProxyGroupView(state::Container& container, actions::Actions* actions, const Group& group, Mode mode, int columns,
                   ProxyCardType cardType, QWidget* parent = nullptr);
    ~ProxyGroupView() override;

    ProxyGroupModel& groupModel() const { return *_model; }
    void setColumns(int columns);
    // Jumps (no animation) to the row of the group's selected member; now and once more after the next frame.
    void scrollToSelected();
    double rowHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void jumpIfReady();
    void updateGrid();
    QString storageKey() const;

    state::Container& _container;
    actions::Actions* _actions;
    ProxyGroupModel* _model;                // child
    ProxyCardDelegate* _delegate = nullptr; // child
    int _columns;
    ProxyCardType _cardType;
};

} // namespace korvel::home
