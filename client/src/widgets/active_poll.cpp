/*
 * Runs a page's poll step in a loop for as long as the page is active and the application is in
 * the foreground. Changes of application state, page scope or parent update a flag and go through
 * synchronise(), which starts or stops the loop. Each turn goes from runPoll() to the step, then
 * to schedule() and back. The generation number ties a turn to the start it came from, so
 * leftovers of a stopped loop do nothing.
 */
#include "widgets/active_poll.h"

#include "base/errors.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "widgets/page_scope.h"

#include <QEvent>
#include <QGuiApplication>

namespace korvel::widgets {

namespace {

// The step is held by value in this coroutine's frame, so whatever it captured stays alive while
// it is suspended, even if the mixin goes. A step that throws is only logged, and the loop carries
// on with the next turn.
QCoro::Task<> pollOnce(ActivePollingMixin::Poll poll, std::function<bool()> stillCurrent, QString ownerName)
{
    try {
        co_await poll(std::move(stillCurrent));
    } catch (...) {
        CommonPrint::log(ownerName + QStringLiteral(" poll error: ") + errorText(std::current_exception()),
                         LogLevel::warning);
    }
}

} // namespace

ActivePollingMixin::ActivePollingMixin(QWidget* page, Poll poll, QString ownerName, Clock& clock)
    : QObject(page), _page(page), _poll(std::move(poll)), _ownerName(std::move(ownerName)), _clock(clock)
{
    // No lifecycle state known yet counts as the foreground.
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    // With a QGuiApplication only ApplicationActive counts; the second half is true just where the
    // application object is of another kind.
    _applicationActive =
        state == Qt::ApplicationActive || !qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState s) { setApplicationActive(s == Qt::ApplicationActive); });
    }
    page->installEventFilter(this);
    _scope = PageActivityScope::nearest(page);
    if (_scope) {
        connect(_scope, &PageActivityScope::activeChanged, this, &ActivePollingMixin::updatePageActivity);
    }
    _pageActive = PageActivityScope::isActiveOf(page);
    // Queued with this as the context, so the call is dropped if the object dies first.
    QMetaObject::invokeMethod(
        this, [this] { synchronise(); }, Qt::QueuedConnection);
}

ActivePollingMixin::~ActivePollingMixin()
{
    _mounted = false;
    _applicationActive = false;
    stopPolling();
}

bool ActivePollingMixin::canPoll() const { return _mounted && _applicationActive && _pageActive; }

bool ActivePollingMixin::isCurrent(int generation) const { return canPoll() && _polling && generation == _generation; }

void ActivePollingMixin::synchronise()
{
    if (canPoll()) {
        startPolling();
    } else {
        stopPolling();
    }
}

void ActivePollingMixin::startPolling()
{
    if (!canPoll() || _polling) {
        return;
    }
    _polling = true;
    runPoll(++_generation);
}

void ActivePollingMixin::stopPolling()
{
    _polling = false;
    // From 0, a start gives 1, a stop 2 and the next start 3. A step begun under 1 therefore stays
    // outdated although polling is on again, which _polling alone could not tell.
    ++_generation;
    _timer.reset();
}

void ActivePollingMixin::setApplicationActive(bool active)
{
    if (_applicationActive == active) {
        return;
    }
    _applicationActive = active;
    synchronise();
}

void ActivePollingMixin::updatePageActivity()
{
    PageActivityScope* scope = PageActivityScope::nearest(_page);
    // The connection is moved before the early return below, since a new scope may have the same
    // activity as the old one.
    if (scope != _scope) {
        if (_scope) {
            disconnect(_scope, nullptr, this, nullptr);
        }
        _scope = scope;
        if (scope) {
            connect(scope, &PageActivityScope::activeChanged, this, &ActivePollingMixin::updatePageActivity);
        }
    }
    const bool active = PageActivityScope::isActiveOf(_page);
    if (active == _pageActive) {
        return;
    }
    _pageActive = active;
    synchronise();
}

bool ActivePollingMixin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _page && event->type() == QEvent::ParentChange) {
        updatePageActivity();
    }
    return QObject::eventFilter(watched, event);
}

namespace {

QCoro::Task<> pollThenSchedule(QPointer<ActivePollingMixin> self, ActivePollingMixin::Poll poll,
                               std::function<bool()> stillCurrent, QString ownerName, std::function<void()> afterwards)
{
    co_await pollOnce(std::move(poll), std::move(stillCurrent), std::move(ownerName));
    // afterwards holds a bare this, so it may run only while the object exists.
    if (self) {
        afterwards();
    }
}

} // namespace

void ActivePollingMixin::runPoll(int generation)
{
    const QPointer<ActivePollingMixin> self(this);
    auto stillCurrent = [self, generation] { return self && self->isCurrent(generation); };
    auto afterwards = [this, generation] {
        if (generation == _generation) {
            schedule(generation);
        }
    };
    detached(pollThenSchedule(self, _poll, std::move(stillCurrent), _ownerName, std::move(afterwards)), this);
}

void ActivePollingMixin::schedule(int generation)
{
    // The pause counts from the end of the step: a step of 400 ms gives starts about 1.4 s apart.
    _timer = _clock.schedule(kPauseMs, [this, generation] {
        _timer.reset();
        if (generation == _generation) {
            runPoll(generation);
        }
    });
}

} // namespace korvel::widgets
