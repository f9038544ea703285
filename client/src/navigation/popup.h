#pragma once

// Popups anchored to a widget: a popup box gives its target a function that opens the popup next to it, kept
// inside the navigator's area and following the target while open; the usual content is a popup menu of entries,
// where an entry runs its action and closes the popup or slides to a sub-menu with a back button.

#include "models/shared_records.h"
#include "navigation/modal_route.h"

#include <QCoroTask>

#include <functional>

class QPushButton;
class QStackedWidget;
class QToolButton;

namespace korvel::navigation {

// Where a popup of size popup goes in an area of size area so that its right edge meets target's x and its top
// target's y, never closer than 16 to the right and bottom edges nor beyond the left and top ones.
QPoint popupPosition(QPoint target, QSize popup, QSize area);

// The popup's overlay: a clear barrier (a click outside closes the popup), 250 ms in along ease-out-back with
// fade, scale from the top-right corner and a short drop.
class PopupRoute : public ModalRoute {
    Q_OBJECT
public:
    static constexpr qint64 kEnterMs = 250;
    static constexpr int kRightShift = 48;
    static constexpr int kUpShift = 8;

    // anchor gives the anchor point in the navigator's coordinates, looked at again on every layout.
    PopupRoute(std::function<QWidget*(QWidget* parent)> builder, std::function<QPoint()> anchor);

    qint64 enterMs() const override { return kEnterMs; }
    // Places the popup again after the anchor moved.
    void relayout();

protected:
    QWidget* createContent(QWidget* parent) override;
    void placeContent(const QRect& area, double v) override;

private:
    std::function<QWidget*(QWidget*)> _builder;
    std::function<QPoint()> _anchor;
    QPointer<QWidget> _shadow; // the shade under the popup, a sibling below it
};

// Holds the target made by targetBuilder; the open function it is given opens popupBuilder's view as a popup.
class PopupBox : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(QPoint offset)>;

    PopupBox(std::function<QWidget*(QWidget* parent, Open open)> targetBuilder,
             std::function<QWidget*(QWidget* parent)> popupBuilder, QWidget* parent = nullptr);

    bool isOpen() const { return _route && !_route->isCompleted(); }
    // The anchor: the box's top-left corner in the navigator, plus the offset of the last opening.
    QPoint anchor() const;
    // Opens the popup on the box's navigator; ends when it closes.
    QCoro::Task<RouteResult> open(QPoint offset = {});

protected:
    bool event(QEvent* event) override;

private:
    std::function<QWidget*(QWidget*)> _popupBuilder;
    QPoint _offset;
    QPointer<PopupRoute> _route;
};

// A card of entries, at least 200 wide; an entry without an action is dimmed and inert.
class PopupMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinItemWidth = 200;
    static constexpr int kItemPadding = 16;
    static constexpr int kFontSize = 15;

    PopupMenu(QList<PopupMenuItemData> items, QWidget* parent = nullptr);

    // The sub-menu shown, or none for the main entries.
    bool inSubMenu() const;
    // The entries of the level shown, in order.
    QList<QPushButton*> entries() const;
    // The shown sub-menu's back button; null on the main entries.
    QToolButton* backButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // One per page of the stack, in its order.
    struct Level {
        QList<QPushButton*> entries;
        QToolButton* back = nullptr;
    };

    QWidget* buildItems(const QList<PopupMenuItemData>& items, QWidget* parent, Level& level);
    void openSubMenu(const PopupMenuItemData& item);
    void back();

    QList<PopupMenuItemData> _items;
    QStackedWidget* _stack;
    QList<Level> _levels;
};

} // namespace korvel::navigation
