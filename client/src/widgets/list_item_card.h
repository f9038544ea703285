#pragma once

// Rows drawn as filled cards that join into rounded groups: the rows of the list and map editors
// (CommonInputListItem, with a round check box in CommonSelectedInputListItem) and the rounded rows with a check
// box of the rules view (DecorationListItem, SelectedDecorationListItem). A row knows its place in the group
// (first, last) and rounds its outer corners and draws the divider below it from that alone.

#include "enum/enum.h"
#include "widgets/pressable.h"

#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvel::widgets {

class CommonCheckBox;
class ListItem;

// Corner radii of a row's top and bottom edge and whether a divider follows it.
struct RowShape {
    int topRadius = 0;
    int bottomRadius = 0;
    bool divider = true;

    bool operator==(const RowShape&) const = default;
};

// The filled card's surface (its colours, border and press layer come from the card's own rules) clipped to a
// grouped row's shape. Painted by the row itself rather than nesting a card widget: long lists stay light.
class RowCard : public Pressable {
    Q_OBJECT

public:
    static constexpr int kGroupRadius = 24;
    static constexpr int kDividerIndent = 14;

    RowCard(RowShape shape, bool selected, bool error, std::function<void()> onTap, QWidget* parent = nullptr);

    const RowShape& shape() const { return _shape; }
    bool isSelected() const { return _selected; }
    bool isError() const { return _error; }
    bool isTappable() const override { return static_cast<bool>(_onTap); }
    void tap() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    RowShape _shape;
    bool _selected;
    bool _error;
    std::function<void()> _onTap;
};

struct CommonInputListItemProps {
    bool isDecorator = false; // drawn as the floating copy of a dragged row
    bool isFirst = false;
    bool isLast = false;
    QWidget* title = nullptr; // required
    QWidget* subtitle = nullptr;
    QWidget* trailing = nullptr;
    bool selected = false;
    std::function<void()> onTap;
};

class CommonInputListItem : public RowCard {
    Q_OBJECT

public:
    static RowShape shapeFor(bool isFirst, bool isLast, bool isDecorator);

    explicit CommonInputListItem(CommonInputListItemProps props, QWidget* parent = nullptr);

    ListItem* tile() const { return _tile; }

private:
    ListItem* _tile; // child
};

struct CommonSelectedInputListItemProps {
    bool selected = false;
    bool isSelecting = false; // at least one row of the editor is selected
    QWidget* title = nullptr; // required
    QWidget* subtitle = nullptr;
    std::function<void()> onSelected;
    std::function<void()> onTap;
    bool isFirst = false;
    bool isLast = false;
    bool isDecorator = false;
    // Sits just before the check box, which keeps the place the other editors' boxes have.
    QWidget* dragHandle = nullptr;
};

class CommonSelectedInputListItem : public CommonInputListItem {
    Q_OBJECT

public:
    // The row's tap: none for a decorator or without callbacks; selecting mode selects, else onTap.
    static std::function<void()> tapAction(const CommonSelectedInputListItemProps& props);

    explicit CommonSelectedInputListItem(CommonSelectedInputListItemProps props, QWidget* parent = nullptr);

    CommonCheckBox* checkBox() const { return _checkBox; }
    // The handle the props gave, or none.
    QWidget* dragHandle() const { return _dragHandle; }

private:
    // The check box is made first, so the row keeps it rather than searching its children for one.
    CommonSelectedInputListItem(const CommonSelectedInputListItemProps& props, CommonCheckBox* checkBox,
                                QWidget* parent);

    CommonCheckBox* _checkBox; // child of the tile
    QWidget* _dragHandle;      // child of the tile, or none
};

struct DecorationListItemProps {
    QWidget* content = nullptr; // required: the title
    QWidget* trailing = nullptr;
    bool selected = false;
    std::optional<int> horizontalTitleGap;
    QMargins contentPadding{16, 0, 0, 0};
    std::function<void()> onTap;
    int minVerticalPadding = 12;
    bool isError = false;
    // The row's place in its group, as a position provider above it would give; none counts as a middle row.
    std::optional<ItemPosition> position;
};

class DecorationListItem : public RowCard {
    Q_OBJECT

public:
    static constexpr int kMinTileHeight = 54;

    static RowShape shapeFor(std::optional<ItemPosition> position, bool isError);

    explicit DecorationListItem(DecorationListItemProps props, QWidget* parent = nullptr);

    ListItem* tile() const { return _tile; }

private:
    ListItem* _tile; // child
};

struct SelectedDecorationListItemProps {
    bool selected = false;
    bool isSelecting = false;
    QWidget* content = nullptr; // required
    std::function<void()> onSelected;
    std::function<void()> onTap;
    std::optional<int> horizontalTitleGap;
    bool isError = false;
    int minVerticalPadding = 12;
};

class SelectedDecorationListItem : public DecorationListItem {
    Q_OBJECT

public:
    explicit SelectedDecorationListItem(SelectedDecorationListItemProps props, QWidget* parent = nullptr);

    CommonCheckBox* checkBox() const { return _checkBox; }

private:
    SelectedDecorationListItem(const SelectedDecorationListItemProps& props, CommonCheckBox* checkBox, QWidget* parent);

    CommonCheckBox* _checkBox; // child of the tile
};

} // namespace korvel::widgets
