#pragma once

// The container transform: a closed card in place; opening it pushes a route whose page grows out of the card's
// rectangle into the whole navigator area while the page fades in, and closing shrinks it back into the card.
// While the route is up the card keeps its place in the layout but is not drawn; the growing container shows a
// picture of it.

#include "navigation/navigator.h" // route.h needs the navigator complete

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace korvel::widgets {

// A sequence of constant or linear pieces over 0..1, the weights sharing the range. flipped() keeps the pieces in
// order and reverses their weights.
class FlippableSequence {
public:
    struct Piece {
        double from;
        double to;
        double weight;
    };
    explicit FlippableSequence(QList<Piece> pieces) : _pieces(std::move(pieces)) {}
    double at(double t) const;
    FlippableSequence flipped() const;

private:
    QList<Piece> _pieces;
};

// The page's opacity going forward: unseen for 20 %, fading in to 40 %, then opaque.
const FlippableSequence& openOpacitySequence();

// Chooses curve and sequences from the run's direction: a reverse run uses the flipped forms, unless the run
// turned around midway (interrupted), when the forward ones serve both ways.
class ContainerMotion {
public:
    // Feeds the animation's value; gives nothing.
    void step(double v);
    bool reversing() const { return _reverse; }
    bool interrupted() const { return _interrupted; }
    // The rectangle's progress (curved) and the page's opacity at v.
    double rectProgress(double v) const;
    double pageOpacity(double v) const;

private:
    double _last = 0;
    bool _reverse = false;
    bool _interrupted = false;
};

class OpenContainer : public QWidget {
    Q_OBJECT

public:
    static constexpr qint64 kTransitionMs = 300;
    using Action = std::function<void()>;
    using Close = std::function<void(navigation::RouteResult)>;
    using OpenBuilder = std::function<QWidget*(QWidget* parent, Close close)>;

    // closedBuilder builds the card with an action that opens the container; openBuilder the page with an action
    // that closes it with a value. onClosed hears the value the route was popped with (none when dismissed).
    OpenContainer(std::function<QWidget*(QWidget* parent, Action open)> closedBuilder,
                  std::function<QWidget*(QWidget* parent, Close close)> openBuilder,
                  std::function<void(navigation::RouteResult)> onClosed = {}, bool tappable = true,
                  QWidget* parent = nullptr);

    QWidget* card() const { return _card; }
    bool isOpen() const { return _open; }
    // Opens the page; ends once it is closed.
    QCoro::Task<navigation::RouteResult> openContainer();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    OpenBuilder _openBuilder;
    std::function<void(navigation::RouteResult)> _onClosed;
    bool _tappable;
    QWidget* _card; // child
    bool _open = false;
};

// The same transition out of any widget in place (a list row): the page grows out of it and shrinks back into it
// when popped; ends once it is closed.
QCoro::Task<navigation::RouteResult> openContainerFrom(QWidget* card, OpenContainer::OpenBuilder openBuilder);

} // namespace korvel::widgets
