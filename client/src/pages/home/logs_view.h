#pragma once

// The logs page: the in-app log in a list model painted by a delegate (never a widget per line), newest at the
// bottom and followed while the floating button says so, with the scaffold's search and level keywords, a detail
// dialog per line and the export on a long press of the button.

#include "models/core_records.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTextLayout;
class QAbstractButton;

namespace korvel::actions {
class Actions;
}

namespace korvel::state {
class Container;
}

namespace korvel::widgets {
class CommonScaffold;
class FadeRotationScaleBox;
class ScrollToEndBox;
} // namespace korvel::widgets

namespace korvel::home {

class LogsController;

// The colour of a level; none for info (the default text colour).
std::optional<QColor> logLevelColor(LogLevel level);
// The level's colour as a line's text on background: its tone moved where it would read poorly (the grey and
// orange on a light surface); none for info.
std::optional<QColor> logLevelTextColor(LogLevel level, const QColor& background);

class LogsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { TextRole = Qt::UserRole + 1, LevelRole, TimeRole };

    explicit LogsModel(QObject* parent = nullptr);
    // Lines appended at the end are inserted, and lines dropped from the front of a full ring removed, so the rows
    // that stay keep their masked texts; anything else resets. False when the lines were these already.
    bool setLogs(const QList<Log>& logs);
    const Log& at(int row) const { return _logs.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // The number of lines dropped from the front when logs is the ring moved on (its start is a later part of the
    // current lines, possibly followed by new ones); none otherwise.
    std::optional<qsizetype> droppedFront(const QList<Log>& logs) const;
    const QString& maskedText(int row) const;

    QList<Log> _logs;
    // The masked text per row, made on first use: masking runs several patterns, and the list asks for a row's
    // text for every layout and paint.
    mutable QList<std::optional<QString>> _masked;
};

class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QRect levelChipRect(const QRect& row, const QString& level, const QFont& font);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void levelTapped(const QString& level);
    void rowTapped(int row);

private:
    // The text laid out in lines of width, made anew only when no paint of late laid it out in that width and face:
    // laying out shapes the text, and a colour emoji's glyph is decoded from its picture each time.
    const QTextLayout& laidOut(const QString& text, const QFont& font, int width, QPaintDevice* device) const;

    mutable QHash<QString, std::shared_ptr<QTextLayout>> _layouts;
    mutable int _layoutsWidth = -1;
    mutable QFont _layoutsFont;
    // The list asks every row's height again whenever rows come or go; a text's height is kept for the width and
    // face it was laid out in, and forgotten when either changes or when far more texts are kept than rows shown.
    mutable QHash<QString, int> _heights;
    mutable int _heightsWidth = -1;
    mutable QFont _heightsFont;
};

class LogsView : public QWidget {
    Q_OBJECT

public:
    // container, clock owner and actions outlive the view; actions may be null (no export then).
    LogsView(state::Container& container, actions::Actions* actions, Clock& clock, QWidget* parent = nullptr);

    LogsController& controller() const { return *_controller; }
    widgets::CommonScaffold& scaffold() const { return *_scaffold; }
    QListView* list() const { return _list; }
    // The button of the current follow state (the one before it may still be turning out).
    QAbstractButton* followButton() const;
    widgets::FadeRotationScaleBox& followButtonBox() const { return *_fabBox; }
    bool showsEmpty() const;

    void showDetail(int row);

private:
    void render();
    QAbstractButton* makeFollowButton(bool follow);
    QIcon followIcon(bool follow) const;

    actions::Actions* _actions;
    LogsController* _controller;            // child
    LogsModel* _model;                      // child
    QListView* _list;                       // child of the body
    QWidget* _empty;                        // child of the body
    QStackedWidget* _body;                  // child of the scaffold
    widgets::FadeRotationScaleBox* _fabBox; // child of the scaffold
    std::optional<bool> _fabFollows;        // the state of the button shown
    widgets::CommonScaffold* _scaffold;     // child
    widgets::ScrollToEndBox* _follow;       // child
};

// The detail of one line: the level badge, its time and the masked text in a monospace face.
class LogDetail : public QWidget {
    Q_OBJECT

public:
    explicit LogDetail(const Log& log, QWidget* parent = nullptr);

    // The level, upper case, on a tint of its colour.
    QLabel* levelBadge() const { return _badge; }

private:
    QLabel* _badge; // child
};

LogDetail* buildLogDetail(const Log& log, QWidget* parent = nullptr);

} // namespace korvel::home
