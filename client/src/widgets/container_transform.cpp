/*
 * Grows a page out of a card's rectangle until it fills the navigator, and shrinks it back when
 * the page closes. The route hands each animation value to ContainerMotion, which works out the
 * direction and picks the curve and fade; the route turns these into geometry and opacity. Both
 * ways of opening push such a route, wait for its result and then show the card again, unless the
 * widget they started from died meanwhile.
 */
#include "widgets/container_transform.h"

#include "base/errors.h"
#include "navigation/navigator.h"
#include "ui/color_ext.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "util/detached.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvel::widgets {

// Weights are divided by their sum, so they need not add up to 1. On a boundary the later piece
// wins, and the last piece takes any t past the end. For the opening opacity, t = 0.3 is halfway
// through the second piece (0.2 to 0.4) and gives 0.5. An empty sequence gives 0.
double FlippableSequence::at(double t) const
{
    double total = 0;
    for (const Piece& p : _pieces) {
        total += p.weight;
    }
    double start = 0;
    for (int i = 0; i < _pieces.size(); ++i) {
        const Piece& p = _pieces[i];
        const double end = start + p.weight / total;
        if (t < end || i == _pieces.size() - 1) {
            const double local = p.weight > 0 ? std::clamp((t - start) / (end - start), 0.0, 1.0) : 1.0;
            return p.from + (p.to - p.from) * local;
        }
        start = end;
    }
    return 0;
}

// Weights 0.2, 0.2, 0.6 become 0.6, 0.2, 0.2. With v falling from 1, the page then stays opaque
// down to 0.8, fades until 0.6 and is unseen for the rest.
FlippableSequence FlippableSequence::flipped() const
{
    QList<Piece> pieces = _pieces;
    for (int i = 0; i < pieces.size(); ++i) {
        pieces[i].weight = _pieces[_pieces.size() - 1 - i].weight;
    }
    return FlippableSequence(pieces);
}

const FlippableSequence& openOpacitySequence()
{
    static const FlippableSequence sequence({{0, 0, 0.2}, {0, 1, 0.2}, {1, 1, 0.6}});
    return sequence;
}

// Values have to arrive in order, as the direction comes from comparing each with the one before.
// Leaving rest at 1 with 0.9 gives a plain reverse run; falling from 0.6 to 0.5 on the way up
// marks it interrupted as well, until an end is reached.
void ContainerMotion::step(double v)
{
    if (v <= 0.0 || v >= 1.0) {
        // At rest: the next run starts afresh.
        _reverse = false;
        _interrupted = false;
        _last = v;
        return;
    }
    const bool reverse = v < _last;
    // An unchanged value has no direction and must not count as a turn; layoutIn can feed the same
    // value again.
    if (v != _last && reverse != _reverse) {
        // A turn before the end: the run was interrupted, unless it just left a resting end.
        if (_last > 0.0 && _last < 1.0) {
            _interrupted = true;
        }
        _reverse = reverse;
    }
    _last = v;
}

// A forward run turned back midway stays on the forward curve, so the rectangle carries on from
// where it is instead of jumping to the flipped curve.
double ContainerMotion::rectProgress(double v) const
{
    const QEasingCurve curve = ui::curves::standard();
    if (_reverse && !_interrupted) {
        return ui::curves::flipped(curve).valueForProgress(v);
    }
    return curve.valueForProgress(v);
}

// Makes the same choice as rectProgress. At v = 0.7 the forward sequence gives 1 but the flipped
// one 0.5, so swapping them in the middle of a closing run would make the page flicker.
double ContainerMotion::pageOpacity(double v) const
{
    if (_reverse && !_interrupted) {
        static const FlippableSequence flipped = openOpacitySequence().flipped();
        return flipped.at(v);
    }
    return openOpacitySequence().at(v);
}

namespace {

void showCard(QWidget* card, bool shown)
{
    if (card && card->isVisible() != shown) {
        card->setVisible(shown);
    }
}

// The route that draws the growing container over the navigator.
class ContainerRoute : public navigation::Route {
public:
    ContainerRoute(QWidget* card, OpenContainer::OpenBuilder openBuilder)
        : _card(card), _openBuilder(std::move(openBuilder))
    {
    }

    qint64 enterMs() const override { return OpenContainer::kTransitionMs; }
    bool opaque() const override { return true; }

protected:
    QWidget* createWidget(QWidget* host) override
    {
        auto* root = new QWidget(host);
        _container = new QWidget(root);
        _container->setAutoFillBackground(true);
        QPalette palette = _container->palette();
        palette.setColor(QPalette::Window, ui::Theme::of(host).surface());
        _container->setPalette(palette);
        _cardPicture = new QLabel(_container);
        _cardPicture->setScaledContents(true);
        // The opening run relies on this measurement, since applyAnimation measures only when a
        // reverse run begins.
        measure();
        if (_card) {
            // Taken before applyAnimation first hides the card. The picture is a still: later
            // changes to the card do not show in it.
            _cardPicture->setPixmap(_card->grab());
        }
        // The page may hold on to this action longer than the route lives, hence the QPointer;
        // calls on a completed route are ignored.
        auto close = [self = QPointer<ContainerRoute>(this)](navigation::RouteResult result) {
            if (self && self->navigator() && !self->isCompleted()) {
                self->navigator()->removeRoute(self, std::move(result));
            }
        };
        _page = _openBuilder ? _openBuilder(_container, close) : new QWidget(_container);
        _pageOpacity = new QGraphicsOpacityEffect(_page);
        _page->setGraphicsEffect(_pageOpacity);
        return root;
    }

    // A resize moves the end rectangle, so the current value is applied again to refit the
    // container, at rest or in the middle of a run.
    void layoutIn(const QRect& area) override
    {
        Route::layoutIn(area);
        _end = QRect(QPoint(0, 0), area.size());
        applyAnimation(animationValue());
    }

    void applyAnimation(double v) override
    {
        // Null before createWidget has run and after the widget is deleted; the raw pointers to
        // its children are usable only while it exists.
        if (!_container) {
            return;
        }
        const bool wasReversing = _motion.reversing();
        _motion.step(v);
        if (_motion.reversing() && !wasReversing) {
            // Closing: the screen below may have moved the card while the page was open.
            measure();
        }
        showCard(_card, v <= 0.0);
        const double t = _motion.rectProgress(v);
        // With t = 0.5, a card at x 20 and 100 wide in an area 400 wide puts the container at x 10
        // with a width of 250.
        const QRectF rect(_begin.x() + (_end.x() - _begin.x()) * t, _begin.y() + (_end.y() - _begin.y()) * t,
                          _begin.width() + (_end.width() - _begin.width()) * t,
                          _begin.height() + (_end.height() - _begin.height()) * t);
        _container->setGeometry(rect.toAlignedRect());
        // The card keeps its proportions, scaled to the container's width; the page keeps the full size.
        const double scale = _begin.width() > 0 ? rect.width() / _begin.width() : 1.0;
        // For a card of 100 x 40 and a container 250 wide, the scale is 2.5 and the picture 250 x
        // 100, whatever the container's height.
        _cardPicture->setGeometry(0, 0, static_cast<int>(_begin.width() * scale),
                                  static_cast<int>(_begin.height() * scale));
        _cardPicture->setVisible(v < 1.0);
        // The container clips its children, so growing uncovers the page without laying it out
        // anew at each step.
        _page->setGeometry(QRect(QPoint(0, 0), _end.size()));
        const double opacity = v >= 1.0 ? 1.0 : _motion.pageOpacity(v);
        _pageOpacity->setOpacity(opacity);
        _pageOpacity->setEnabled(opacity < 1.0);
    }

private:
    void measure()
    {
        // Without a card or navigator the last rectangle is kept, so closing still has somewhere
        // to shrink to.
        if (!_card || !navigator()) {
            return;
        }
        _begin = QRect(_card->mapTo(navigator(), QPoint(0, 0)), _card->size());
    }

    QPointer<QWidget> _card;
    OpenContainer::OpenBuilder _openBuilder;
    QPointer<QWidget> _container;
    QLabel* _cardPicture = nullptr;
    QWidget* _page = nullptr;
    QGraphicsOpacityEffect* _pageOpacity = nullptr;
    // In the navigator's coordinates, as is _end.
    QRect _begin;
    QRect _end;
    ContainerMotion _motion;
};

} // namespace

OpenContainer::OpenContainer(std::function<QWidget*(QWidget*, Action)> closedBuilder,
                             std::function<QWidget*(QWidget*, Close)> openBuilder,
                             std::function<void(navigation::RouteResult)> onClosed, bool tappable, QWidget* parent)
    : QWidget(parent), _openBuilder(std::move(openBuilder)), _onClosed(std::move(onClosed)), _tappable(tappable)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The card is used right below, so the builder must not return null.
    _card = closedBuilder(this, [this] { detached(openContainer(), this); });
    QSizePolicy policy = _card->sizePolicy();
    // Otherwise the layout would close the gap when the card is hidden and move its neighbours.
    policy.setRetainSizeWhenHidden(true);
    _card->setSizePolicy(policy);
    layout->addWidget(_card);
    if (tappable) {
        setCursor(Qt::PointingHandCursor);
    }
}

QCoro::Task<navigation::RouteResult> openContainerFrom(QWidget* card, OpenContainer::OpenBuilder openBuilder)
{
    navigation::Navigator* navigator = navigation::Navigator::of(card);
    if (!navigator) {
        throw StateError(QStringLiteral("No navigator to open a container on"));
    }
    // The card keeps its place in its layout while the page is up.
    QSizePolicy policy = card->sizePolicy();
    // The card belongs to the caller, so its own setting is put back after closing.
    const bool retained = policy.retainSizeWhenHidden();
    policy.setRetainSizeWhenHidden(true);
    card->setSizePolicy(policy);
    const QPointer<QWidget> self(card);
    const navigation::RouteResult result = co_await navigator->push(new ContainerRoute(card, std::move(openBuilder)));
    if (self) {
        showCard(card, true);
        policy.setRetainSizeWhenHidden(retained);
        card->setSizePolicy(policy);
    }
    co_return result;
}

QCoro::Task<navigation::RouteResult> OpenContainer::openContainer()
{
    navigation::Navigator* navigator = navigation::Navigator::of(this);
    if (!navigator) {
        throw StateError(QStringLiteral("No navigator to open a container on"));
    }
    const QPointer<OpenContainer> self(this);
    _open = true;
    // The builder is copied, not moved, so the container can be opened again.
    const navigation::RouteResult result = co_await navigator->push(new ContainerRoute(_card, _openBuilder));
    if (!self) {
        co_return result;
    }
    _open = false;
    showCard(_card, true);
    if (_onClosed) {
        // Runs last, with _open cleared and the card shown, so the callback finds the container
        // closed; no member is touched after it.
        _onClosed(result);
    }
    co_return result;
}

void OpenContainer::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the container and released outside opens nothing, nor does a click while
    // the page is up.
    if (_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !_open) {
        detached(openContainer(), this);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace korvel::widgets
