#pragma once

// A scripted panel behind PanelCalls, a manual clock and real preference stores in a temporary directory: the
// notifiers and the panel action run against it in a fresh container.

#include "async/clock.h"
#include "async/completion.h"
#include "providers/panel_action.h"
#include "providers/panel_notifiers.h"
#include "providers/services.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"
#include "support/event_wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::providers::testing {

class ScriptedPanel {
public:
    std::optional<QString> token = QStringLiteral("token-a");
    QString baseUrl = QStringLiteral("https://panel.example/");
    UserInfo user{QStringLiteral("a@example.com"), QStringLiteral("uuid-a"), 100, 5};
    SubscribeInfo subscription;
    Json withdraw = Json{{"currency_symbol", "$"}};
    QList<Json> notices{Json{{"id", 1}}};
    std::optional<QList<qint64>> stat = QList<qint64>{2, 1};
    std::optional<Json> update;
    // The text every fetch fails with; "status: 401" ends the session.
    std::optional<QString> failure;
    // While set, every fetch waits for it.
    std::optional<Completer<>> gate;

    int userInfoCalls = 0;
    int subscribeCalls = 0;
    int withdrawCalls = 0;
    int noticesCalls = 0;
    int statCalls = 0;
    int updateCalls = 0;
    int navigations = 0;
    // Panel refresh runs: each waits for the start-up session once.
    int sessionWaits = 0;
    QList<bool> subscribeForced;
    std::optional<QList<qint64>> badge;

    void hold() { gate = Completer<>(); }
    void release()
    {
        const Completer<> open = *gate;
        gate.reset();
        open.complete();
    }

    PanelCalls calls()
    {
        PanelCalls c;
        c.token = [this] { return token; };
        c.apiBaseUrl = [this] { return std::optional<QString>(baseUrl); };
        c.fetchUserInfo = [this] { return fetchUserInfo(); };
        c.fetchSubscribeInfo = [this](bool force) { return fetchSubscribeInfo(force); };
        c.fetchWithdrawConfig = [this] { return fetchWithdrawConfig(); };
        c.fetchNotices = [this](bool) { return fetchNotices(); };
        c.fetchUserStat = [this] { return fetchUserStat(); };
        c.updateTicketUnread = [this](const QList<qint64>& s) { badge = s; };
        c.isSessionInvalid = [](std::exception_ptr e) { return errorText(e).contains(QLatin1String("401")); };
        c.navigateToLoginAfterSessionExpired = [this] { return navigate(); };
        c.awaitStartupSessionReady = [this](qint64) {
            ++sessionWaits;
            return ready();
        };
        c.checkForUpdate = [this] { return checkForUpdate(); };
        return c;
    }

private:
    QCoro::Task<> passGate()
    {
        if (gate) {
            const Future<> open = gate->future();
            co_await open;
        }
        if (failure) {
            throw Error(*failure);
        }
    }
    QCoro::Task<UserInfo> fetchUserInfo()
    {
        ++userInfoCalls;
        QCoro::Task<> passing = passGate();
        co_await passing;
        // A copy: co_return of a member may move from it.
        auto reply = user;
        co_return reply;
    }
    QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool force)
    {
        ++subscribeCalls;
        subscribeForced.append(force);
        QCoro::Task<> passing = passGate();
        co_await passing;
        // A copy: co_return of a member may move from it.
        auto reply = subscription;
        co_return reply;
    }
    QCoro::Task<Json> fetchWithdrawConfig()
    {
        ++withdrawCalls;
        QCoro::Task<> passing = passGate();
        co_await passing;
        // A copy: co_return of a member may move from it.
        auto reply = withdraw;
        co_return reply;
    }
    QCoro::Task<QList<Json>> fetchNotices()
    {
        ++noticesCalls;
        QCoro::Task<> passing = passGate();
        co_await passing;
        // A copy: co_return of a member may move from it.
        auto reply = notices;
        co_return reply;
    }
    QCoro::Task<std::optional<QList<qint64>>> fetchUserStat()
    {
        ++statCalls;
        QCoro::Task<> passing = passGate();
        co_await passing;
        // A copy: co_return of a member may move from it.
        auto reply = stat;
        co_return reply;
    }
    QCoro::Task<std::optional<Json>> checkForUpdate()
    {
        ++updateCalls;
        // A copy: co_return of a member may move from it.
        auto reply = update;
        co_return reply;
    }
    QCoro::Task<> navigate()
    {
        ++navigations;
        co_return;
    }
    static QCoro::Task<> ready() { co_return; }
};

// What the shell was asked to show.
struct ShellLog {
    QList<QString> messages;
    QList<QString> snackBars;
    QList<UpdateOffer> offers;
    QList<QUrl> opened;
    bool answer = true;

    PanelActionUi ui()
    {
        PanelActionUi out;
        out.showMessage = [this](const QString& title, const QString& text) {
            messages.append(title + QStringLiteral(" / ") + text);
        };
        out.askToUpdate = [this](UpdateOffer offer) {
            offers.append(offer);
            return answerWith(answer);
        };
        out.showSnackBar = [this](const QString& text) { snackBars.append(text); };
        out.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        return out;
    }

private:
    static QCoro::Task<bool> answerWith(bool yes) { co_return yes; }
};

class PanelTest : public ::testing::Test {
protected:
    PanelTest() { fresh(); }
    // The notifiers' cache writes run on their own; one more write, queued behind them, ends when they have, so
    // none is left waiting for a store that goes with the test.
    ~PanelTest() override { run(plain.setString(QStringLiteral("test_writes_drained"), QString())); }

    // A new container over the same stores: a restart.
    void fresh()
    {
        _container.reset();
        _container = std::make_unique<state::Container>(QList<state::Override>{
            panelCallsProvider.overrideWithValue(panel.calls()),
            panelActionUiProvider.overrideWithValue(shell.ui()),
            panelPreferencesProvider.overrideWithValue(&plain),
            panelSecurePreferencesProvider.overrideWithValue(&secure),
            clockProvider.overrideWithValue(&clock),
        });
    }
    state::Container& states() { return *_container; }
    template <class T>
    T run(QCoro::Task<T> task)
    {
        return korvel::testing::awaitTask(std::move(task));
    }
    template <class T>
    auto start(QCoro::Task<T> task)
    {
        return korvel::testing::start(std::move(task));
    }
    std::optional<QString> stored(const char* key) { return run(secure.getString(QString::fromLatin1(key))); }

    QTemporaryDir dir;
    ManualClock clock{1'000'000};
    storage::Preferences plain{dir.filePath(QStringLiteral("shared_preferences.json"))};
    storage::PrefsCipher cipher;
    storage::SecurePreferences secure{plain, cipher};
    ScriptedPanel panel;
    ShellLog shell;

private:
    std::unique_ptr<state::Container> _container;
};

} // namespace korvel::providers::testing
