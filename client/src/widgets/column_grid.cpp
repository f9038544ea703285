/*
 * Places children of differing spans in equal columns, each at the highest spot where it fits. The
 * placement is a pure calculation over column offsets, which the widget uses both to answer size
 * questions and to set the children's geometry. Changes to the children, the settings or the size
 * lead to a fresh layout from the first cell on.
 */
#include "widgets/column_grid.h"

#include <QEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel::widgets {

namespace {

// Offsets are sums of fractions, so columns that should be level can differ by a rounding error.
bool nearlyEqual(double a, double b) { return std::abs(a - b) < kGridTolerance; }

} // namespace

// Finds the smallest offset at which span neighbouring columns are all free, the leftmost on a
// tie. With offsets 100, 40, 60 and a span of 2, 40 fails because neither neighbour is free there,
// while 60 fits columns 1 and 2, so the result is column 1 at 60. The span must lie between 1 and
// the number of columns, otherwise the offset stays infinite.
GridOrigin gridOrigin(const QList<double>& offsets, int span)
{
    const int n = static_cast<int>(offsets.size());
    GridOrigin best{0, std::numeric_limits<double>::infinity()};
    for (int i = 0; i < n; ++i) {
        const double y = offsets[i];
        if (y > best.offset || nearlyEqual(y, best.offset)) {
            continue;
        }
        int run = 0;
        int start = 0;
        // The scan gives up once the columns left cannot complete the run.
        for (int j = 0; run < span && j < n && n - j >= span - run; ++j) {
            if (offsets[j] < y || nearlyEqual(offsets[j], y)) {
                ++run;
                if (run == span) {
                    best = {start, y};
                }
            } else {
                run = 0;
                start = j + 1;
            }
        }
    }
    return best;
}

GridPlacement layoutGrid(double width, int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing,
                         const QList<GridCell>& cells, const std::function<double(int, double)>& naturalHeight)
{
    const int count = std::max(1, crossAxisCount);
    // A stride is a column plus its gap: 400 wide with 4 columns and gaps of 10 gives 102.5. A
    // cell spanning 2 is then 195 wide, as it covers the gap between its columns but not the one
    // after them.
    const double stride = (width + crossAxisSpacing) / count;
    QList<double> offsets(count, 0.0);
    GridPlacement placement;
    for (int i = 0; i < cells.size(); ++i) {
        const GridCell& cell = cells[i];
        const int span = std::clamp(cell.crossAxisCellCount, 1, count);
        const double w = span * stride - crossAxisSpacing;
        const double h =
            cell.mainAxisCellCount ? *cell.mainAxisCellCount * stride - mainAxisSpacing : naturalHeight(i, w);
        const GridOrigin origin = gridOrigin(offsets, span);
        placement.rects.append(QRectF(origin.column * stride, origin.offset, w, h));
        // The spanned columns all continue from this cell's bottom, so space left above it in a
        // shorter column is not filled later.
        for (int c = origin.column; c < origin.column + span; ++c) {
            offsets[c] = origin.offset + h + mainAxisSpacing;
        }
    }
    // The last gap is taken off again. Without cells this leaves a negative height, which
    // heightForWidth raises to 0.
    placement.height = *std::max_element(offsets.begin(), offsets.end()) - mainAxisSpacing;
    return placement;
}

Grid::Grid(int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing, QWidget* parent)
    : QWidget(parent),
      _count(std::max(1, crossAxisCount)),
      _mainSpacing(mainAxisSpacing),
      _crossSpacing(crossAxisSpacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask for heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void Grid::addItem(QWidget* child, int crossAxisCellCount, std::optional<int> mainAxisCellCount)
{
    child->setParent(this);
    // Setting a parent hides a widget, so it has to be shown again.
    child->show();
    _children.append(child);
    // Cells and children share their index, so both lists must grow together.
    _cells.append({std::max(1, crossAxisCellCount), mainAxisCellCount});
    relayout();
}

void Grid::setCrossAxisCount(int count)
{
    count = std::max(1, count);
    if (count != _count) {
        _count = count;
        relayout();
    }
}

void Grid::setSpacing(double mainAxisSpacing, double crossAxisSpacing)
{
    if (mainAxisSpacing != _mainSpacing || crossAxisSpacing != _crossSpacing) {
        _mainSpacing = mainAxisSpacing;
        _crossSpacing = crossAxisSpacing;
        relayout();
    }
}

GridPlacement Grid::place(double width) const
{
    return layoutGrid(width, _count, _mainSpacing, _crossSpacing, _cells, [this](int i, double w) {
        QWidget* child = _children[i];
        const int asked =
            child->hasHeightForWidth() ? child->heightForWidth(static_cast<int>(w)) : child->sizeHint().height();
        // A child is never shorter or taller than its own limits (a tile of a fixed height): placed by another
        // height, it would overlap its neighbour below or leave a gap.
        return static_cast<double>(std::clamp(asked, child->minimumHeight(), child->maximumHeight()));
    });
}

int Grid::heightForWidth(int width) const { return std::max(0, static_cast<int>(std::ceil(place(width).height))); }

QSize Grid::sizeHint() const
{
    int width = 0;
    for (int i = 0; i < _children.size(); ++i) {
        const int span = std::clamp(_cells[i].crossAxisCellCount, 1, _count);
        // Solves the cell width for the grid width: a child 95 wide in one of 4 columns with gaps
        // of 10 needs (95 + 10) * 4 - 10 = 410. The neediest child decides.
        width =
            std::max(width, static_cast<int>(std::ceil(
                                (_children[i]->sizeHint().width() + _crossSpacing) * _count / span - _crossSpacing)));
    }
    return {width, heightForWidth(width)};
}

QSize Grid::minimumSizeHint() const { return {0, 0}; }

void Grid::relayout()
{
    const GridPlacement placement = place(width());
    for (int i = 0; i < _children.size(); ++i) {
        // Rounds outwards to whole pixels, so a child does not lose a fraction of its size.
        _children[i]->setGeometry(placement.rects[i].toAlignedRect());
    }
    // Children beyond the grid's own height are clipped by the widget itself.
    _overflow = std::abs(placement.height - height()) > 0.5;
    updateGeometry();
}

void Grid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool Grid::event(QEvent* event)
{
    // Qt sends this when a child's size hint changes; the grid has no QLayout to react to it, so
    // it places the children itself.
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
    }
    return QWidget::event(event);
}

} // namespace korvel::widgets
