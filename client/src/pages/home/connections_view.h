#pragma once

// The connections page: the live connections in a list model painted by a delegate (one row per connection, never a
// widget per row), polled once a second while the page is active and the application in the foreground, with the
// scaffold's search and keyword row, a close button per row and one that closes all, and a detail per connection.

#include "async/clock.h"
#include "models/core_records.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QWidget>

namespace korvel::core {
class CoreController;
}

namespace korvel::widgets {
class ActivePollingMixin;
class CommonScaffold;
class NullStatus;
} // namespace korvel::widgets

class QStackedWidget;

namespace korvel::home {

class ConnectionsController;

class ConnectionsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { TargetRole = Qt::UserRole + 1, AgeRole, SourceRole, ChainsRole, IdRole };

    explicit ConnectionsModel(QObject* parent = nullptr);
    // Rows keep their identity by connection id, so the view keeps its position across polls.
    void setConnections(const QList<TrackerInfo>& list);
    const TrackerInfo& at(int row) const { return _list.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<TrackerInfo> _list;
};

// One row: target and age, source and traffic, the chain chips and the close button.
class ConnectionRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int rowHeight(const QFont& font);
    // The chips' rectangles of a row, in order, and the close button's.
    static QList<QRect> chipRects(const QRect& row, const QStringList& chains, const QFont& font);
    static QRect closeRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The close button's tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void chainTapped(const QString& chain);
    void closeTapped(int row);
    void rowTapped(int row);

private:
    // A chain's name shaped once for the chips' face: the few names repeat on every row, and shaping a colour
    // emoji (a flag) decodes its picture each time.
    struct ChipText {
        QStaticText text;
        int advance = 0;
    };
    const ChipText& chipText(const QString& chain, const QFont& font) const;

    mutable QHash<QString, ChipText> _chipTexts;
    mutable QFont _chipFont;
};

// The list of the page over the model, painted by a ConnectionRowDelegate (the list's item delegate); also what the
// benchmarks and the gallery scroll.
QListView* connectionsList(ConnectionsModel* model, QWidget* parent = nullptr);

class ConnectionsView : public QWidget {
    Q_OBJECT

public:
    // core and clock outlive the view.
    ConnectionsView(core::CoreController& core, Clock& clock, QWidget* parent = nullptr);

    ConnectionsController& controller() const { return *_controller; }
    widgets::ActivePollingMixin& polling() const { return *_polling; }
    widgets::CommonScaffold& scaffold() const { return *_scaffold; }
    QListView* list() const { return _list; }
    bool showsEmpty() const;

    // The detail of a row, in a side sheet or a page.
    void showDetail(int row);

private:
    void render();

    ConnectionsController* _controller;    // child
    ConnectionsModel* _model;              // child
    QListView* _list;                      // child of the body
    QWidget* _empty;                       // child of the body
    QStackedWidget* _body;                 // child of the scaffold
    widgets::CommonScaffold* _scaffold;    // child
    widgets::ActivePollingMixin* _polling; // child
};

// The detail's rows keep to this width, centred in a wider page.
inline constexpr int kConnectionDetailWidth = 600;

// The detail of one connection: label and value rows, selectable, and the chains as chips.
class ConnectionDetail : public QWidget {
    Q_OBJECT

public:
    explicit ConnectionDetail(const TrackerInfo& info, QWidget* parent = nullptr);

    // The row of chain chips, one per chain in order.
    QWidget* chains() const { return _chains; }

private:
    QWidget* _chains; // in the rows
};

ConnectionDetail* buildConnectionDetail(const TrackerInfo& info, QWidget* parent = nullptr);

} // namespace korvel::home
