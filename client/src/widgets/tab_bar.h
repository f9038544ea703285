#pragma once

// The floating tab bar of the mobile layout: a translucent pill with one tab per page and a round highlight that
// glides (360 ms) to the chosen tab. It holds no data: the owner gives the items and the chosen index and switches
// pages when told of a tap on another tab.

#include <QIcon>
#include <QImage>
#include <QWidget>

#include <functional>

namespace korvel::ui {
class AnimationController;
}

namespace korvel::widgets {

struct TabBarItem {
    QString icon; // Material icon name
    QString label;
};

// The chosen index kept within the items (0 when there are none).
int clampedTabIndex(int index, int count);
// The highlight's width in a tab slot of that width: a capsule that holds the tab's label too, at least as wide
// as it is high (a circle) and at most kHighlightMaxWidth.
double tabHighlightWidth(double slot);
// The highlight's left edge: centred in the chosen tab's slot of a content of the width.
double tabHighlightLeft(int index, int count, double width);

class IosLiquidTabBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBarHeight = 56;
    static constexpr int kHighlight = 44; // the highlight's height and least width
    static constexpr int kHighlightMaxWidth = 80;
    static constexpr int kMoveMs = 360;
    static constexpr int kTabStyleMs = 280;
    static constexpr double kChosenIconScale = 1.05;

    IosLiquidTabBar(QList<TabBarItem> items, int currentIndex, std::function<void(int)> onTap,
                    QWidget* parent = nullptr);

    void setCurrentIndex(int index);
    int currentIndex() const { return _current; }
    // A tap on tab i: nothing on the chosen tab, else onTap(i).
    void tapTab(int index);
    // The bar's rectangle inside the widget (the outer margins taken off) and the highlight's current left edge.
    QRectF barRect() const;
    double highlightLeft() const;
    // Inside the widget: the highlight, and where tab i's label text is drawn (as wide as its shown text).
    QRectF highlightRect() const;
    QRectF labelRect(int index) const;
    // How far tab i has the chosen look (0 at rest unchosen, 1 chosen), and its icon's scale from that.
    double tabEmphasis(int index) const;
    double iconScale(int index) const;
    // The highlight's move from the previous tab (0) to the chosen one (1), to hold it at a point in between; the
    // tabs' change of scale and label style runs on it too and ends sooner.
    ui::AnimationController* moveController() const { return _move; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The highlight's place in tab slots: the chosen index at rest, a fraction while it moves.
    double highlightSlot() const;
    // The shade under the pill at full strength, kept until the size changes.
    QImage shadowImage() const;
    QFont labelFont(int index) const;
    // Tab i's label as it fits its slot.
    QString shownLabel(int index) const;

    QList<TabBarItem> _items;
    int _current;
    std::function<void(int)> _onTap;
    QList<double> _fromEmphasis; // each tab's look when the choice last changed, so a change mid-run goes on from there
    double _fromSlot = 0;        // where the highlight set out from, in tab slots, so a resize mid-move keeps it true
    ui::AnimationController* _move; // child
    mutable QImage _shadow;
};

} // namespace korvel::widgets
