#pragma once

// The page of one proxy group: a grid of proxy cards with a fixed row height, painted by a delegate over the
// group's list model (never a widget per card). A tap on a card chooses its member, a tap on its delay chip tests
// it. The scroll position is kept per profile and group for the life of the process.

#include "models/core_records.h"
#include "pages/home/proxy_name_text.h"
#include "widgets/settled_hover_list.h"

#include <QHash>
#include <QPixmap>
#include <QListView>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace korvel::actions {
class Actions;
}

namespace korvel::state {
class Container;
}

namespace korvel::home {

class DelayChipMotion;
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
    // The chips' colour changes and running arcs; none paints them at rest.
    void setMotion(DelayChipMotion* motion) { _motion = motion; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void cardTapped(int row);
    void chipTapped(int row);

private:
    // The names of the cards painted lately, laid out once: shaping a name (emoji in their own font) is the dearest
    // step of a card's paint. Dropped whole when the face changes or far more are kept than a screen shows.
    const ProxyNameText& nameText(int row, const QString& name, const QFont& font) const;
    // The chip's figures, each laid out once.
    const QStaticText& chipText(const QString& text, const QFont& font) const;

    // A card's rounded body (fill, hover veil and outline) for one look, drawn once: smoothing the rounded shape
    // was the larger part of every card's paint.
    const QPixmap& cardBody(bool selected, const QSize& size, qreal ratio, const QColor& fill, const QColor& hover,
                            const QColor& outline) const;

    struct CardBody {
        QSize size;
        qreal ratio = 0;
        QColor fill;
        QColor hover;
        QColor outline;
        QPixmap pixmap;
    };

    GroupType _groupType;
    QSize _cell{160, 86};
    // Selected or not, hovered or not.
    mutable CardBody _bodies[4];
    mutable QHash<int, ProxyNameText> _names;
    mutable QFont _namesFont;
    mutable QHash<QString, QStaticText> _chipTexts;
    mutable QFont _chipFont;
    DelayChipMotion* _motion = nullptr; // the view's
};

class ProxyGroupView : public widgets::SettledHoverListView {
    Q_OBJECT

public:
    // container outlives the view; actions may be null (taps then do nothing).
    ProxyGroupView(state::Container& container, actions::Actions* actions, const Group& group, Mode mode, int columns,
                   ProxyCardType cardType, QWidget* parent = nullptr);
    ~ProxyGroupView() override;

    ProxyGroupModel& groupModel() const { return *_model; }
    DelayChipMotion& chipMotion() const { return *_motion; }
    void setColumns(int columns);
    // Jumps (no animation) to the row of the group's selected member; now and once more after the next frame.
    void scrollToSelected();
    double rowHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void jumpIfReady();
    void updateGrid();
    void repaintChips(const QList<int>& rows);
    void forgetHiddenChips();
    QString storageKey() const;

    state::Container& _container;
    actions::Actions* _actions;
    ProxyGroupModel* _model;                // child
    ProxyCardDelegate* _delegate = nullptr; // child
    DelayChipMotion* _motion;               // child
    int _columns;
    ProxyCardType _cardType;
};

} // namespace korvel::home
