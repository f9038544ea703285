#pragma once

// A column grid: children span a whole number of columns and either a whole number of row cells (the cell height
// is the column stride, so a 1 x 1 cell is square with equal gaps) or their own height at that width. Children are
// packed in list order, each into the topmost place where its columns are free, leftmost first.

#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvel::widgets {

// Two lengths closer than this count as equal when packing.
inline constexpr double kGridTolerance = 1.0000000001;

struct GridOrigin {
    int column = 0;
    double offset = 0;
};

// Where a child spanning span columns goes, given the next free offset of every column.
GridOrigin gridOrigin(const QList<double>& offsets, int span);

struct GridCell {
    int crossAxisCellCount = 1;
    std::optional<int> mainAxisCellCount; // none: the child's own height at its width
};

struct GridPlacement {
    QList<QRectF> rects;
    double height = 0; // largest column offset minus the main-axis gap
};

// The layout for width W; naturalHeight(i, width) gives child i's own height.
GridPlacement layoutGrid(double width, int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing,
                         const QList<GridCell>& cells, const std::function<double(int, double)>& naturalHeight);

class Grid : public QWidget {
    Q_OBJECT

public:
    Grid(int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing, QWidget* parent = nullptr);

    // The grid owns the child.
    void addItem(QWidget* child, int crossAxisCellCount, std::optional<int> mainAxisCellCount = {});
    void setCrossAxisCount(int count);
    void setSpacing(double mainAxisSpacing, double crossAxisSpacing);
    int crossAxisCount() const { return _count; }
    // Whether the children overflow the grid's height (they are then clipped).
    bool overflows() const { return _overflow; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    GridPlacement place(double width) const;
    void relayout();

    int _count;
    double _mainSpacing;
    double _crossSpacing;
    QList<QWidget*> _children;
    QList<GridCell> _cells;
    bool _overflow = false;
};

} // namespace korvel::widgets
