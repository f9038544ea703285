/*
 * Answers whether a page is the active one, moves keyboard focus with the arrow keys and decides
 * what Back does. Nothing is registered centrally: a PageActivityScope is a child object of its
 * host, and lookups climb the parent widgets to find it. BackLayerScope listens to that scope and
 * to its host's reparenting, and both lead to sync(), which renews the history entry on a later
 * event loop turn. CommonPopScope looks for a route that handles the pop itself before it asks its
 * page. InkTarget stands apart and uses none of the scopes.
 */
#include "widgets/page_scope.h"

#include "base/assert.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "ui/animation.h"
#include "ui/color_ext.h"
#include "ui/focus.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvel::widgets {

PageActivityScope::PageActivityScope(QWidget* host, bool active) : QObject(host), _active(active)
{
    KORVEL_ASSERT(host, return );
}

// Searches direct children only, so a scope belonging to a page nested deeper is not taken for
// this widget's own.
PageActivityScope* PageActivityScope::on(const QWidget* widget)
{
    return widget ? widget->findChild<PageActivityScope*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Starts at the widget itself and stops at the first scope found, so with nested pages the
// innermost one decides alone, even when an outer page is inactive.
PageActivityScope* PageActivityScope::nearest(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (PageActivityScope* scope = on(w)) {
            return scope;
        }
    }
    return nullptr;
}

bool PageActivityScope::isActiveOf(const QWidget* widget)
{
    const PageActivityScope* scope = nearest(widget);
    return !scope || scope->isActive();
}

void PageActivityScope::setActive(bool active)
{
    if (_active == active) {
        return;
    }
    // Stored before the signal, because listeners such as BackLayerScope::sync() read the flag
    // back through isActiveOf().
    _active = active;
    emit activeChanged(active);
}

PageFocusScope::PageFocusScope(QWidget* page, QWidget* parent) : QWidget(parent), _page(page)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

// Sideways distance counts double, so a control in line beats a closer one off to the side. Going
// right from centre (100, 100), one at (150, 100) scores 50 and one at (120, 130) scores 20 + 2 *
// 30 = 80, so the first wins although the second is nearer in a straight line.
QWidget* nearestInDirection(const QWidget* current, Qt::Key direction, const QList<QWidget*>& candidates)
{
    QWidget* window = current->window();
    // Candidates may have different parents, so centres are compared in window coordinates.
    // mapTo() needs the window to be an ancestor, hence current and the candidates must share one
    // window.
    const QPointF from = QRectF(current->mapTo(window, QPoint(0, 0)), current->size()).center();
    QWidget* best = nullptr;
    double bestScore = 0;
    for (QWidget* candidate : candidates) {
        if (candidate == current) {
            continue;
        }
        const QPointF to = QRectF(candidate->mapTo(window, QPoint(0, 0)), candidate->size()).center();
        double ahead = 0;
        double aside = 0;
        switch (direction) {
        case Qt::Key_Right:
            ahead = to.x() - from.x();
            aside = to.y() - from.y();
            break;
        case Qt::Key_Left:
            ahead = from.x() - to.x();
            aside = to.y() - from.y();
            break;
        case Qt::Key_Down:
            ahead = to.y() - from.y();
            aside = to.x() - from.x();
            break;
        case Qt::Key_Up:
            ahead = from.y() - to.y();
            aside = to.x() - from.x();
            break;
        default:
            return nullptr;
        }
        // A centre level with current's is not ahead: moving right never picks a control exactly
        // above or below.
        if (ahead <= 0) {
            continue;
        }
        const double score = ahead + 2 * std::abs(aside);
        // The strict comparison keeps the earlier candidate on a tie, so the list order decides.
        if (!best || score < bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

namespace {

// isVisible() is false when an ancestor is hidden, which drops the controls of pages not on show.
// A widget with a focus proxy is left out because setFocus() on it would land on the proxy
// instead.
bool takesFocus(const QWidget* w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

} // namespace

bool PageFocusScope::moveFocus(QWidget* current, Qt::Key direction)
{
    QList<QWidget*> inside;
    for (QWidget* w : findChildren<QWidget*>()) {
        if (takesFocus(w)) {
            inside.append(w);
        }
    }
    if (QWidget* target = nearestInDirection(current, direction, inside)) {
        target->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // At the page's edge: on to the neighbour in reading order outside the page, unless the page is the window
    // itself (no outer scope to move in).
    if (isWindow() || !parentWidget()) {
        return false;
    }
    // Past the edge there is no geometry any more, just order: right and down mean the next
    // control, left and up the previous one.
    const bool next = direction == Qt::Key_Right || direction == Qt::Key_Down;
    QWidget* w = current;
    // Walk the window's focus chain past the controls of this page.
    for (int guard = 0; guard < 10000; ++guard) {
        // The chain is a ring, so coming back to current means that no control outside the page
        // can take focus. The loop's bound ends the walk even if current is never met again.
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == current) {
            return false;
        }
        if (!isAncestorOf(w) && w != this && takesFocus(w) && w->window() == window()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void PageFocusScope::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys that the focused control did not take come up here.
    const auto key = static_cast<Qt::Key>(event->key());
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    QWidget* focused = QApplication::focusWidget();
    // An arrow with a modifier, or one that moved nothing, goes to the base class, which ignores
    // it so that it travels on to the parent widget.
    if (arrow && event->modifiers() == Qt::NoModifier && focused && isAncestorOf(focused) && moveFocus(focused, key)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

CommonPopScope::CommonPopScope(QWidget* page, BackHandler onBack)
    : QObject(page), _page(page), _onBack(std::move(onBack))
{
    // The callback reports both outcomes; didPop is true once the pop has gone through, and then
    // there is nothing left to ask.
    new navigation::PopScope(page, false, [this](bool didPop, const navigation::RouteResult&) {
        if (!didPop) {
            onRefused();
        }
    });
}

namespace {

// A free coroutine with parameters by value: they live in its frame, so the handler and the page
// pointer stay valid while it is suspended, even if the scope has gone.
QCoro::Task<> askAndLeave(QPointer<QWidget> page, CommonPopScope::BackHandler onBack)
{
    const bool leave = co_await onBack(page.data());
    // The page may be destroyed while the handler is waiting; the QPointer is then null and
    // nothing is popped.
    if (!page || !leave) {
        co_return;
    }
    if (navigation::Navigator* navigator = navigation::Navigator::of(page)) {
        navigator->pop();
    }
}

} // namespace

void CommonPopScope::onRefused()
{
    // A Back layer takes Back without asking the page.
    navigation::Route* route = navigation::Route::of(_page);
    if (route && route->willHandlePopInternally()) {
        if (navigation::Navigator* navigator = route->navigator()) {
            navigator->pop();
        }
        return;
    }
    // With no handler a refused Back has no effect and the page stays.
    if (!_onBack) {
        return;
    }
    detached(askAndLeave(QPointer<QWidget>(_page), _onBack), this);
}

// The entry is added on a later turn, so hasEntry() is still false when the constructor returns.
BackLayerScope::BackLayerScope(QWidget* host, std::function<void()> onExit)
    : QObject(host), _host(host), _onExit(std::move(onExit))
{
    host->installEventFilter(this);
    sync();
}

BackLayerScope::~BackLayerScope()
{
    // Makes the number held by a queued callback stale before the entry is dropped. detach() then
    // runs while the members its removal handler reads still exist, so going away does not count
    // as Back.
    ++_generation;
    detach();
    _route = nullptr;
}

bool BackLayerScope::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _host && event->type() == QEvent::ParentChange) {
        sync();
    }
    return QObject::eventFilter(watched, event);
}

// Keeps one connection at a time: an unchanged scope returns early, which avoids a second
// connection and a double sync().
void BackLayerScope::watchActivity()
{
    PageActivityScope* scope = PageActivityScope::nearest(_host);
    if (scope == _watchedScope) {
        return;
    }
    if (_watchedScope) {
        disconnect(_watchedScope, nullptr, this, nullptr);
    }
    _watchedScope = scope;
    if (scope) {
        connect(scope, &PageActivityScope::activeChanged, this, &BackLayerScope::sync);
    }
}

void BackLayerScope::sync()
{
    // Comes first because reparenting may have put the host under another page's scope.
    watchActivity();
    navigation::Route* route = navigation::Route::of(_host);
    const bool active = PageActivityScope::isActiveOf(_host);
    // Without _synced the first call could be skipped: a host with no route on an active page
    // matches the initial members, a null _route and _lastActive true.
    if (_synced && route == _route && active == _lastActive) {
        return;
    }
    _synced = true;
    detach();
    _route = route;
    _lastActive = active;
    // Of several changes in one turn just the last acts. If two calls take the numbers 1 and 2,
    // the first callback finds 1 != 2 and returns.
    const int generation = ++_generation;
    // After the frame: the layer's own build finishes first.
    QMetaObject::invokeMethod(
        this,
        [this, generation, active] {
            if (generation != _generation) {
                return;
            }
            // Also reached when the layer is created on an inactive page: it is told to close and
            // gets no entry.
            if (!active) {
                if (_onExit) {
                    _onExit();
                }
                return;
            }
            // The page's route is known only once the page has been built into it.
            if (!_route) {
                _route = navigation::Route::of(_host);
            }
            if (_route) {
                // The route receives a bare pointer while _entry keeps ownership, so the entry
                // must leave the route before it is freed.
                _entry = std::make_unique<navigation::LocalHistoryEntry>([this] { onEntryRemoved(); });
                _route->addLocalHistoryEntry(_entry.get());
            }
        },
        Qt::QueuedConnection);
}

void BackLayerScope::detach()
{
    if (!_entry) {
        return;
    }
    // Destroying the entry takes it off its route without running its removal handler.
    _removing = true;
    _entry.reset();
    _removing = false;
}

void BackLayerScope::onEntryRemoved()
{
    // Runs inside the entry's removal; the entry object itself goes on a later turn.
    if (_removing) {
        return;
    }
    // Until that turn hasEntry() stays true, also while _onExit runs below.
    QMetaObject::invokeMethod(
        this, [this] { _entry.reset(); }, Qt::QueuedConnection);
    if (_onExit) {
        _onExit();
    }
}

// The target is created under the child's present parent, read before the constructor's layout
// moves the child into the target. The child must not be null.
InkTarget* tvInkTarget(double borderRadius, QWidget* child, std::function<void()> onTap,
                       std::optional<QColor> highlightColor, std::optional<QColor> splashColor)
{
    return new InkTarget(borderRadius, child, std::move(onTap), highlightColor, splashColor, child->parentWidget());
}

InkTarget::InkTarget(double borderRadius, QWidget* child, std::function<void()> onTap,
                     std::optional<QColor> highlightColor, std::optional<QColor> splashColor, QWidget* parent)
    : QWidget(parent),
      _radius(borderRadius),
      _onTap(std::move(onTap)),
      _highlight(highlightColor),
      _splashColor(splashColor),
      _splash(new ui::AnimationController(ui::durations::stateChange, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Presses on the child land on the target, so controls inside the child cannot be clicked
    // themselves.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(_splash, &ui::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

double InkTarget::splash() const { return _splash->value(); }

// Layers go highlight, splash, then focus ring, and the child widget is drawn over them all.
// Keyboard focus shows the same highlight as hovering.
void InkTarget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), _radius, _radius);
    const bool focused = ui::hasKeyboardFocus(this);
    if (_hovered || focused) {
        painter.fillPath(clip, _highlight.value_or(ui::color_ext::opacity10(theme.onSurface())));
    }
    if (_splash->value() > 0) {
        QColor c = _splashColor.value_or(ui::color_ext::opacity15(theme.onSurface()));
        // The splash fades by scaling the colour's own alpha: 0.2 at splash value 0.5 is painted
        // with 0.1.
        c.setAlphaF(c.alphaF() * _splash->value());
        painter.fillPath(clip, c);
    }
    if (focused) {
        ui::drawFocusRing(&painter, rect(), _radius, theme.primary());
    }
}

void InkTarget::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void InkTarget::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void InkTarget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        _splash->forward();
    }
    QWidget::mousePressEvent(event);
}

void InkTarget::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release that follows a left press here counts as the end of a click.
    if (event->button() != Qt::LeftButton || !_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    _splash->reverse();
    // Releasing outside the target cancels the tap, though the splash still fades. On a tap the
    // signal goes out before the callback runs.
    if (rect().contains(event->position().toPoint())) {
        emit tapped();
        if (_onTap) {
            _onTap();
        }
    }
}

void InkTarget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit tapped();
        if (_onTap) {
            _onTap();
        }
        // Skipping the base class leaves the key accepted, so it does not go on to the parent and
        // trigger something there.
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace korvel::widgets
