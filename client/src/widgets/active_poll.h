#pragma once

// A page's foreground poll: the poll step runs again 1 s after each step ends, but only while the page widget
// exists, its page is the active one (PageActivityScope) and the application is in the foreground. Every start
// and stop moves a generation on, so at most one chain of polls is current; a step still running when polling
// stops completes, and its still-current check then says false so it drops its results.

#include "async/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace korvel::widgets {

class PageActivityScope;

class ActivePollingMixin : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kPauseMs = 1000;

    // The step reads its data and applies it only while stillCurrent() is true.
    using Poll = std::function<QCoro::Task<>(std::function<bool()> stillCurrent)>;

    // Belongs to page; ownerName names the page in the log's error lines. Polling begins on the next turn of the
    // event loop (after the page's first frame).
    ActivePollingMixin(QWidget* page, Poll poll, QString ownerName, Clock& clock = Clock::system());
    ~ActivePollingMixin() override;

    bool canPoll() const;
    bool isPolling() const { return _polling; }
    int generation() const { return _generation; }
    bool applicationActive() const { return _applicationActive; }
    bool pageActive() const { return _pageActive; }

    void startPolling();
    void stopPolling();

    // The application's lifecycle (connected to the application's state changes; tests call it directly).
    void setApplicationActive(bool active);
    // Looks up the page's activity scope again (done on its own when the page is reparented).
    void updatePageActivity();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void synchronise();
    void schedule(int generation);
    void runPoll(int generation);
    bool isCurrent(int generation) const;

    QWidget* _page; // owns this
    Poll _poll;
    QString _ownerName;
    Clock& _clock;
    std::unique_ptr<TimerHandle> _timer;
    QPointer<PageActivityScope> _scope;
    bool _mounted = true;
    bool _applicationActive = false;
    bool _pageActive = true;
    bool _polling = false;
    int _generation = 0;
};

} // namespace korvel::widgets
