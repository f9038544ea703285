#pragma once

// What a page of the home screen tells the views inside it: whether it is the page shown (PageActivityScope),
// where arrow keys may take focus (PageFocusScope), whether it may be left (CommonPopScope) and which layer inside
// it Back closes first (BackLayerScope). The home screen keeps its pages alive side by side in a stack, so a page
// keeps its state while another one is shown.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::ui {
class AnimationController;
}
namespace korvel::navigation {
class LocalHistoryEntry;
class Route;
} // namespace korvel::navigation

namespace korvel::widgets {

// Marks a widget's subtree as one page that is either the current one or not. Belongs to its host widget.
class PageActivityScope : public QObject {
    Q_OBJECT

public:
    PageActivityScope(QWidget* host, bool active);

    // The scope placed on exactly this widget, or none.
    static PageActivityScope* on(const QWidget* widget);
    // The nearest scope at or above the widget, or none.
    static PageActivityScope* nearest(const QWidget* widget);
    // The active flag of the nearest scope; true outside any scope.
    static bool isActiveOf(const QWidget* widget);

    bool isActive() const { return _active; }
    // Emits activeChanged only when the flag changes.
    void setActive(bool active);

signals:
    void activeChanged(bool active);

private:
    bool _active;
};

// A page's focus area. Tab and Shift+Tab follow the window's reading order and so go on outside the page at its
// ends; an arrow key that no control inside took moves focus to the nearest control in that direction within
// the page, and at the page's edge on to the next (right, down) or previous (left, up) control outside it.
class PageFocusScope : public QWidget {
    Q_OBJECT

public:
    explicit PageFocusScope(QWidget* page, QWidget* parent = nullptr);

    QWidget* page() const { return _page; }
    // One directional move from current (a widget inside the scope); false when focus did not move.
    bool moveFocus(QWidget* current, Qt::Key direction);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* _page; // child
};

// The nearest focusable widget from current in the direction among candidates, or none: only widgets whose
// centre lies ahead of current's count, the closest by distance along the direction plus twice the sideways
// distance.
QWidget* nearestInDirection(const QWidget* current, Qt::Key direction, const QList<QWidget*>& candidates);

// Asks a page whether it may be left before Back pops it. A page holding a Back layer (BackLayerScope) gives Back
// to the layer without asking. Belongs to its page.
class CommonPopScope : public QObject {
    Q_OBJECT

public:
    // onBack decides: true leaves the page (the nearest navigator pops once), false keeps it.
    using BackHandler = std::function<QCoro::Task<bool>(QWidget* page)>;

    CommonPopScope(QWidget* page, BackHandler onBack);

private:
    void onRefused();

    QWidget* _page; // owns this scope
    BackHandler _onBack;
};

// Makes a layer inside a page (a search field opened in the app bar) a step of Back: while the page is active and
// shown in a route, the layer holds a local history entry on that route, and Back removes it and calls onExit.
// The page turning inactive calls onExit at once; the scope going away calls nothing. Belongs to its host.
class BackLayerScope : public QObject {
    Q_OBJECT

public:
    BackLayerScope(QWidget* host, std::function<void()> onExit);
    ~BackLayerScope() override;

    bool hasEntry() const { return _entry != nullptr; }
    // Looks at the route and activity again (done on its own on reparenting and activity changes).
    void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void detach();
    void watchActivity();
    void onEntryRemoved();

    QWidget* _host; // owns this scope
    std::function<void()> _onExit;
    QPointer<navigation::Route> _route;
    std::unique_ptr<navigation::LocalHistoryEntry> _entry;
    QPointer<PageActivityScope> _watchedScope;
    bool _removing = false;
    bool _lastActive = true;
    bool _synced = false;
    int _generation = 0;
};

class InkTarget;

// A pressable target around the child: a hover highlight and a press splash (theme defaults when no colours are
// given) clipped to the corner radius; a click or Enter/Space runs onTap (may be empty).
InkTarget* tvInkTarget(double borderRadius, QWidget* child, std::function<void()> onTap,
                       std::optional<QColor> highlightColor = {}, std::optional<QColor> splashColor = {});

class InkTarget : public QWidget {
    Q_OBJECT

public:
    InkTarget(double borderRadius, QWidget* child, std::function<void()> onTap, std::optional<QColor> highlightColor,
              std::optional<QColor> splashColor, QWidget* parent = nullptr);

    // The press splash's visibility, 0..1 (200 ms in and out).
    double splash() const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double _radius;
    std::function<void()> _onTap;
    std::optional<QColor> _highlight;
    std::optional<QColor> _splashColor;
    ui::AnimationController* _splash; // child
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace korvel::widgets
