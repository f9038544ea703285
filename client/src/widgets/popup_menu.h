#pragma once

// The usual content of a popup box (navigation::PopupBox): a card of entries in which an entry either runs its
// action and closes the popup, or slides the list over to a sub-menu of further entries headed by a back button.
// A sub-menu's entries may open deeper sub-menus the same way.

#include "models/shared_records.h"
#include "widgets/pressable.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace korvel::widgets {

class AnimatedCrossSlide;

// One entry: its icon (19) and its label (body-medium at 15, may wrap) in on-surface; without an action the entry
// is disabled and drawn at 30 %; padding 16 left, top and bottom and 64 right; at least 200 wide.
class PopupMenuEntry : public Pressable {
    Q_OBJECT

public:
    PopupMenuEntry(const PopupMenuItemData& item, std::function<void()> action, QWidget* parent = nullptr);

    bool isTappable() const override { return static_cast<bool>(_action); }
    void tap() override;
    QString label() const;
    // A hairline under the row, taking no height (every entry but the last of its list).
    void setDividerBelow(bool divider);
    // As wide as the label on one line (the menu takes its widest entry's width); it wraps only where the window
    // leaves less room.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    std::optional<QString> _iconName;
    std::function<void()> _action;
    QLabel* _icon = nullptr;
    QLabel* _label;
    bool _dividerBelow = false;
};

// One level of entries. Pressing an entry with sub-entries cross-slides (250 ms) from the entries to its
// sub-menu; the sub-menu's back button slides back. The sub-entries stay remembered until another sub-menu
// replaces them.
class PopupMenuItems : public QWidget {
    Q_OBJECT

public:
    explicit PopupMenuItems(QList<PopupMenuItemData> items, QWidget* parent = nullptr);

    bool inSubMenu() const { return _subMenuShown; }
    // The label of the entry whose sub-menu was opened last; none before one opened.
    const std::optional<QString>& subMenuTitle() const { return _subMenuTitle; }
    // The entries of the sub-menu last opened, null before one opened.
    PopupMenuItems* subMenuItems() const { return _subItems; }
    // The header of the sub-menu last opened: its back button, and its title (none for an unlabelled entry).
    QAbstractButton* subMenuBackButton() const;
    QLabel* subMenuTitleLabel() const;
    AnimatedCrossSlide* slide() const { return _slide; }
    // The rows of this level's own entries, in order.
    QList<PopupMenuEntry*> entries() const { return _entries; }

    void openSubMenu(const PopupMenuItemData& item);
    void back();

private:
    QWidget* buildItems(const QList<PopupMenuItemData>& items);
    QWidget* buildSubMenu(const PopupMenuItemData& item);
    // An entry's action: open its sub-menu, or close the popup and run its press callback.
    std::function<void()> actionFor(const PopupMenuItemData& item);

    QList<PopupMenuEntry*> _entries;
    AnimatedCrossSlide* _slide;
    QPointer<PopupMenuItems> _subItems;
    QPointer<QAbstractButton> _subBack;
    QPointer<QLabel> _subTitle;
    std::optional<QString> _subMenuTitle;
    bool _subMenuShown = false;
};

// The card of the popup: surface container, rounded 14, its entry list as wide as its widest entry. Inside a
// popup route it is placed again on every step of a slide, so the popup follows the list's size.
class CommonPopupMenu : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinItemWidth = 200;
    static constexpr int kItemPadding = 16;
    static constexpr int kFontSize = 15;
    static constexpr qreal kRadius = 14;

    explicit CommonPopupMenu(QList<PopupMenuItemData> items, QWidget* parent = nullptr);

    PopupMenuItems* items() const { return _items; }
    // Whether the main entries have slid over to a sub-menu.
    bool inSubMenu() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A press inside the card, on a dimmed entry or between entries, stays here: it must not reach the popup's
    // barrier and close it.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PopupMenuItems* _items;
};

} // namespace korvel::widgets
