/*
 * Runs two independent coroutines per page, one towards the check-in dialog and one towards the
 * notice pop-up, each passing a row of gates that either ends it or leads to a dialog hook. The
 * process-wide flags stop later pages from repeating a decision, while _noticeRunning and
 * _noticeDecided let the check-in of the same page queue behind the notice. The page can be
 * destroyed during any co_await, so members are touched after one only once a QPointer to this has
 * been tested. Dialogs, configuration and preferences come in as hooks, and hooksFor binds them to
 * the application.
 */
#include "pages/dashboard/startup_popups.h"

#include "app/application.h"
#include "app/global_state.h"
#include "l10n/app_localizations.h"
#include "pages/dashboard/checkin_controller.h"
#include "pages/dashboard/checkin_dialog.h"
#include "pages/dashboard/notice_dialog.h"
#include "pages/screen/screen_context.h"
#include "panel/api_service.h"
#include "panel/config_service.h"
#include "panel/notice_client.h"
#include "providers/panel_notifiers.h"
#include "richtext/image_cache.h"
#include "state/container.h"
#include "storage/preferences.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "util/format.h"

#include <QPointer>
#include <QWidget>

namespace korvel::dashboard {

bool StartupPopupFlags::checkinHandled = false;
bool StartupPopupFlags::noticeHandled = false;

void resetStartupPopupFlags()
{
    // Only the flags are cleared: a check-in timer already scheduled still fires, and no routine
    // starts until a page calls start again.
    StartupPopupFlags::checkinHandled = false;
    StartupPopupFlags::noticeHandled = false;
}

namespace {

// A missing key, a null or a number all come back as an empty string, because get<std::string>
// would throw on a value of another type. The caller can therefore treat empty as absent.
QString jsonText(const Json& notice, const char* key)
{
    if (!notice.is_object()) {
        return {};
    }
    const auto it = notice.find(key);
    if (it == notice.end() || !it->is_string()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>());
}

CheckinController::CheckIn panelCheckIn(app::Application* application)
{
    return [application] { return application->api().checkIn(); };
}

// The dialogs of the running client, shown over the page.
QCoro::Task<> openCheckinOver(QPointer<QWidget> page, app::Application* application, QString key)
{
    if (!page) {
        co_return;
    }
    // The page is the parent, so the controller may be deleted with it while the dialog is open.
    // The QPointer notices that; otherwise the controller is released as soon as the dialog closes
    // instead of piling up on the page.
    auto* controller =
        new CheckinController(panelCheckIn(application), application->preferences(), key, application->clock(), page);
    const QPointer<CheckinController> owned(controller);
    co_await showCheckinDialog(page, controller);
    if (owned) {
        owned->deleteLater();
    }
}

QCoro::Task<> openNoticeOver(QPointer<QWidget> page, app::Application* application,
                             std::shared_ptr<richtext::ImageCache> images, QString title, QString content)
{
    if (!page) {
        co_return;
    }
    const QString agent = application->globalState().browserUserAgent();
    co_await showNoticeDialog(page, title, content, *images, agent);
}

} // namespace

StartupPopups::StartupPopups(state::Container& container, StartupPopupHooks hooks, Clock& clock, QObject* parent)
    : QObject(parent), _container(container), _hooks(std::move(hooks)), _clock(clock)
{
}

StartupPopups::~StartupPopups() = default;

StartupPopupHooks StartupPopups::hooksFor(const screen::ScreenContext& context, QWidget* page)
{
    StartupPopupHooks hooks;
    app::Application* application = context.application;
    if (!application) {
        // Without an application each hook stays empty and preferences stays null, which is why
        // the routines test a hook before calling it.
        return hooks;
    }
    hooks.currentConfig = [application] { return application->configService().currentConfig(); };
    hooks.ensureConfigLoaded = [application] { return application->configService().ensureOssConfigLoaded(); };
    hooks.preferences = &application->preferences();
    const QPointer<QWidget> where(page);
    // The lambda is no coroutine itself: it copies its captures into the parameters of
    // openCheckinOver, so a running task does not depend on the hooks object, which goes with the
    // page.
    hooks.showCheckin = [where, application](QString key) { return openCheckinOver(where, application, key); };
    // One image cache for the notice pop-ups of this page.
    auto images = std::make_shared<richtext::ImageCache>(application->api().http());
    // The shared pointer travels into the coroutine by value and keeps the cache alive while the
    // dialog uses it by reference.
    hooks.showNotice = [where, application, images](QString title, QString content) {
        return openNoticeOver(where, application, images, title, content);
    };
    return hooks;
}

QString StartupPopups::checkinKey(const std::optional<QString>& email)
{
    // An empty address counts as none, so the key gets no trailing underscore.
    if (!email || email->isEmpty()) {
        return kCheckinKey;
    }
    return kCheckinKey + QLatin1Char('_') + *email;
}

void StartupPopups::start()
{
    // A QCoro task runs at once up to its first suspension. Started first, the notice check has
    // set _noticeRunning before the check-in routine begins, unless the notice was already
    // handled.
    detached(checkAndShowNotice(), this);
    detached(loadConfigForCheckin(), this);
}

std::optional<QString> StartupPopups::email() const
{
    const std::optional<UserInfo> user = _container.read(providers::userInfoProvider);
    if (!user) {
        return std::nullopt;
    }
    return user->email;
}

QCoro::Task<> StartupPopups::loadConfigForCheckin()
{
    const QPointer self(this);
    try {
        std::optional<RemoteConfig> config = _hooks.currentConfig ? _hooks.currentConfig() : std::nullopt;
        if (!config && _hooks.ensureConfigLoaded) {
            co_await _hooks.ensureConfigLoaded();
            if (!self) {
                co_return;
            }
            // The load returns no value, so the configuration is asked for again. If there is
            // still none, the routine ends with the flag clear and a later page can try again.
            config = _hooks.currentConfig ? _hooks.currentConfig() : std::nullopt;
        }
        if (!config) {
            co_return;
        }
        co_await checkAndShowCheckin(*config);
    } catch (const std::exception&) {
        // Silent by design: the check-in is simply not offered this time.
    }
}

QCoro::Task<> StartupPopups::checkAndShowCheckin(RemoteConfig config)
{
    if (StartupPopupFlags::checkinHandled) {
        co_return;
    }
    if (config.checkInSwitch != 1) {
        // A known configuration with the switch off is a final answer and sets the flag, unlike a
        // configuration that could not be loaded.
        StartupPopupFlags::checkinHandled = true;
        co_return;
    }
    co_await loadAndShowCheckin();
}

QCoro::Task<std::optional<SubscribeInfo>> StartupPopups::awaitSubscription()
{
    std::optional<SubscribeInfo> now = _container.read(providers::subscribeInfoProvider);
    if (now) {
        co_return now;
    }
    Completer<std::optional<SubscribeInfo>> first;
    // The listener dies with this holder, whichever way the wait ends.
    auto holder = std::make_unique<QObject>();
    // Nothing suspends between the read above and this subscription, so no change on this thread
    // can slip in between. The first change ends the wait, even one that carries no subscription.
    _container.changes(providers::subscribeInfoProvider, holder.get(),
                       [first](const std::optional<SubscribeInfo>& value) { first.complete(value); });
    // After this wait only locals are used, so the coroutine can finish even when the object has
    // gone; loadAndShowCheckin then tests its own pointer.
    const bool arrived = co_await first.wait(_clock, kSubscriptionWaitMs);
    // Possibly resumed from inside the listener itself: the holder goes once that call has returned.
    holder.release()->deleteLater();
    if (!arrived) {
        co_return std::nullopt;
    }
    const std::optional<SubscribeInfo> value = first.future().result();
    co_return value;
}

QCoro::Task<> StartupPopups::loadAndShowCheckin()
{
    const QPointer self(this);
    const std::optional<SubscribeInfo> subscription = co_await awaitSubscription();
    if (!self) {
        co_return;
    }
    // A timed-out wait, no subscription and a subscription without an expiry all become 0 and end
    // the offer. The expiry instant itself already counts as expired.
    const qint64 expiry = subscription && subscription->expiredAt ? unixEpochToMillis(*subscription->expiredAt) : 0;
    if (expiry == 0 || _clock.now().toMSecsSinceEpoch() >= expiry) {
        StartupPopupFlags::checkinHandled = true;
        co_return;
    }
    const QString key = checkinKey(email());
    const QString today = CheckinController::todayText(_clock);
    std::optional<QString> stored;
    if (_hooks.preferences) {
        stored = co_await _hooks.preferences->getString(key);
        if (!self) {
            co_return;
        }
    }
    // An empty optional is unequal to any string, so a user with no stored date passes. This class
    // only reads the date; the key goes on to the dialog's controller.
    if (stored == today) {
        StartupPopupFlags::checkinHandled = true;
        co_return;
    }
    // Set before the delay starts, so another page created within those 800 ms does not schedule a
    // second dialog.
    StartupPopupFlags::checkinHandled = true;
    _checkinTimer = _clock.schedule(kCheckinDelayMs, [this, key] {
        // Cleared first, so checkinTimerPending reports false once the delay is over.
        _checkinTimer.reset();
        openCheckin(key);
    });
}

void StartupPopups::openCheckin(const QString& key)
{
    if (!_hooks.showCheckin) {
        return;
    }
    // Tested when the timer fires, not when it is scheduled: a notice check that finished during
    // the 800 ms causes no wait.
    if (_noticeRunning) {
        detached(openCheckinAfterNotice(key), this);
        return;
    }
    detached(_hooks.showCheckin(key), this);
}

QCoro::Task<> StartupPopups::openCheckinAfterNotice(QString key)
{
    const QPointer self(this);
    const Future<> decided = _noticeDecided.future();
    // The limit delays the check-in but does not cancel it. With a timer firing at 1,000 ms and a
    // notice check still stuck, the dialog opens at about 6,000 ms.
    const bool inTime = co_await decided.wait(_clock, kNoticeFirstWaitMs);
    if (!self) {
        co_return;
    }
    if (!inTime) {
        CommonPrint::log(QStringLiteral("the notice check is still running; the check-in opens without it"));
    }
    if (!self) {
        co_return;
    }
    co_await _hooks.showCheckin(key);
}

void StartupPopups::noticeDecided()
{
    _noticeRunning = false;
    // A shown notice gets here twice, once when its pop-up opens and once when checkAndShowNotice
    // ends, so the completer must be completed only the first time.
    if (!_noticeDecided.isCompleted()) {
        _noticeDecided.complete();
    }
}

QCoro::Task<> StartupPopups::checkAndShowNotice()
{
    if (StartupPopupFlags::noticeHandled) {
        co_return;
    }
    const QPointer self(this);
    _noticeRunning = true;
    try {
        co_await loadAndShowNotice();
    } catch (const std::exception&) {
        // Silent by design; the flag stays clear so a later page tries again.
    }
    if (self) {
        noticeDecided();
    }
}

QCoro::Task<> StartupPopups::loadAndShowNotice()
{
    const QPointer self(this);
    // Taken once and used for both the read test and the later mark, so both concern the same user
    // even if the login changes while the pop-up is open.
    const QString mail = email().value_or(QString());
    if (_hooks.preferences) {
        const bool read = co_await panel::hasReadNoticePopupToday(*_hooks.preferences, mail, _clock);
        if (!self) {
            co_return;
        }
        if (read) {
            StartupPopupFlags::noticeHandled = true;
            co_return;
        }
    }
    // A failed fetch throws past this method to checkAndShowNotice, which still releases a waiting
    // check-in.
    const QList<Json> notices = co_await _container.future(providers::clientNoticesProvider);
    if (!self || notices.isEmpty()) {
        StartupPopupFlags::noticeHandled = true;
        co_return;
    }
    const Json& first = notices.first();
    QString title = jsonText(first, "title");
    if (title.isEmpty()) {
        title = l10n::currentAppLocalizations().noticeCenter();
    }
    const QString content = jsonText(first, "content");
    // Set before the pop-up opens, so another page does not show the same notice while this one is
    // still up.
    StartupPopupFlags::noticeHandled = true;
    // Copied to locals along with the clock, because the object may be gone by the time the pop-up
    // closes and the mark is written.
    storage::Preferences* preferences = _hooks.preferences;
    const LifetimeWatch storeAlive = preferences ? preferences->watch() : LifetimeWatch();
    Clock& clock = _clock;
    if (_hooks.showNotice) {
        try {
            // The task pushes the pop-up as it starts; a check-in waiting for it then opens over it.
            QCoro::Task<> shown = _hooks.showNotice(title, content);
            if (self) {
                noticeDecided();
            }
            co_await shown;
        } catch (const std::exception&) {
            CommonPrint::logCaught(QStringLiteral("showing the notice pop-up"));
        }
    }
    // Recorded however the pop-up closed, even when the page went meanwhile (not when the whole client did).
    if (preferences && storeAlive) {
        try {
            co_await panel::markNoticePopupReadToday(*preferences, mail, clock);
        } catch (const std::exception&) {
            CommonPrint::logCaught(QStringLiteral("recording the notice pop-up as read"));
        }
    }
}

} // namespace korvel::dashboard
