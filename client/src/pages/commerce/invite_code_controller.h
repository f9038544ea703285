#pragma once

// The invite management page without pixels: the invite codes with their statistics and the account as the page
// loads them, the commission records loaded on the first visit of their tab, creating and copying a code, the
// invite link, and the commission account's withdraw and transfer flows with their click throttles. What only the
// page can show (snack bars, the two dialogs) goes through InviteCodeHost.

#include "async/clock.h"
#include "models/panel_account.h"
#include "models/panel_invite.h"
#include "models/remote_config.h"
#include "pages/commerce/payment_page_controller.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvel::panel {
class ApiService;
}
namespace korvel::screen {
struct PanelCallSetup;
}

namespace korvel::commerce {

class WithdrawForm;
class TransferForm;

class InviteCodeHost {
public:
    virtual ~InviteCodeHost() = default;
    // durationMs 0: the default time.
    virtual void showSnackBar(const QString& text, qint64 durationMs, SnackTone tone) = 0;
    // Shows the dialog bound to the form and ends when it has closed (the form asks to close through its signal).
    virtual QCoro::Task<> showWithdrawDialog(WithdrawForm& form) = 0;
    virtual QCoro::Task<> showTransferDialog(TransferForm& form) = 0;
};

// One tile of the statistics card.
struct InviteStatItem {
    enum class Role { primary, secondary, tertiary, error };
    QString label;
    QString value;
    Role role = Role::primary;
    QString icon;
};

class InviteCodeController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kCreateIntervalMs = 3'000;
    static constexpr qint64 kClickIntervalMs = 2'000;
    static constexpr qint64 kTooFrequentMs = 1'000;
    static constexpr int kMaxCodes = 10;

    struct Services {
        panel::ApiService* api = nullptr; // not owned
        Clock* clock = nullptr;           // not owned
        std::function<QString()> currencySymbol;
        // The remote configuration in force; none before one is loaded.
        std::function<std::optional<RemoteConfig>()> remoteConfig;
        // The panel client's current API base; empty when unset.
        std::function<QString()> apiBase;
        std::function<void(const QString&)> setClipboard;
        // Back to the login screen after the panel said the session has ended.
        std::function<QCoro::Task<>()> sessionExpired;
    };

    InviteCodeController(Services services, InviteCodeHost& host, QObject* parent = nullptr);

    bool isLoading() const { return _isLoading; }
    const std::optional<QString>& error() const { return _error; }
    const std::optional<InviteCodeResponse>& inviteData() const { return _inviteData; }
    const std::optional<UserInfo>& userInfo() const { return _userInfo; }
    bool isRecordsLoading() const { return _isRecordsLoading; }
    const std::optional<QString>& recordsError() const { return _recordsError; }
    const std::optional<CommissionRecordsResponse>& commissionRecords() const { return _commissionRecords; }
    bool isWithdrawing() const { return _isWithdrawing; }
    bool isTransferring() const { return _isTransferring; }
    int currentTab() const { return _currentTab; }

    // The loaders; each is also the retry of what it loads.
    QCoro::Task<> fetchData();
    QCoro::Task<> fetchCommissionRecords();
    // The tabs settled on index: the records load on the first visit of tab 1 (again after a failed load).
    void handleTabChange(int index);
    // The title bar's refresh: both loads at once, the records only once they were loaded.
    bool isRefreshEnabled() const { return !_isLoading && !_isRecordsLoading; }
    void refresh();
    // Pull to refresh: the two loads one after the other.
    QCoro::Task<> pullToRefresh();

    // The create button shows below ten codes and is disabled while loading.
    bool canShowCreate() const;
    QCoro::Task<> createInviteCode();
    QCoro::Task<> copyInviteCode(QString code);
    QString generateInviteLink(const QString& code) const;
    static QString inviteLink(const QString& code, const std::optional<RemoteConfig>& config, const QString& apiBase);

    // Four tiles in the order of the card: invite count, commission rate, total commission, pending commission.
    // A value the panel did not send shows as a dash.
    QList<InviteStatItem> statItems() const;

    // The account card's buttons: commission to move and no flow of the button running.
    bool isWithdrawEnabled() const;
    bool isTransferEnabled() const;
    qint64 commissionBalance() const { return _userInfo ? _userInfo->commissionBalance : 0; }
    QCoro::Task<> handleWithdrawButtonClick();
    QCoro::Task<> handleTransferButtonClick();

    QString formatPrice(qint64 cents) const;
    static QString formatTime(qint64 unixTime);

signals:
    void changed();

private:
    // Accepted clicks open the flow; a click inside the window says so, one while the flow runs does nothing.
    bool acceptClick(std::optional<qint64>& lastClick, bool busy);
    // One click's flow under its own click window and busy flag.
    QCoro::Task<> runBusyFlow(std::optional<qint64> InviteCodeController::*lastClick, bool InviteCodeController::*busy,
                              QCoro::Task<> (InviteCodeController::*flow)());
    QCoro::Task<> runWithdrawFlow();
    QCoro::Task<> runTransferFlow();
    // An ended session goes to sessionExpired; doing names the call in the log.
    screen::PanelCallSetup panelCallSetup(const char* doing) const;
    void snack(const QString& text, SnackTone tone = SnackTone::normal, qint64 durationMs = 0);

    Services _services;
    InviteCodeHost& _host;
    int _currentTab = 0;
    bool _isLoading = true;
    std::optional<QString> _error;
    std::optional<InviteCodeResponse> _inviteData;
    std::optional<UserInfo> _userInfo;
    std::optional<qint64> _lastCreateTimeMs;
    bool _isRecordsLoading = false;
    std::optional<QString> _recordsError;
    std::optional<CommissionRecordsResponse> _commissionRecords;
    std::optional<qint64> _lastWithdrawClickMs;
    std::optional<qint64> _lastTransferClickMs;
    bool _isWithdrawing = false;
    bool _isTransferring = false;
};

// The withdraw dialog's state: the methods of the withdraw configuration, the chosen one, the collection account
// and its error, and the submission.
class WithdrawForm : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        panel::ApiService* api = nullptr; // not owned
        std::function<void(const QString&, SnackTone)> snack;
        // The page's reload after a submitted withdrawal.
        std::function<void()> reload;
    };

    WithdrawForm(QStringList methods, QString balanceText, Hooks hooks, QObject* parent = nullptr);

    const QStringList& methods() const { return _methods; }
    const QString& selectedMethod() const { return _selected; }
    // "Current commission balance:" and the amount.
    const QString& balanceLine() const { return _balanceLine; }
    const std::optional<QString>& accountError() const { return _accountError; }
    bool isSubmitting() const { return _submitting; }
    bool isClosed() const { return _closed; }

    void selectMethod(const QString& method);
    // Typing clears a shown error.
    void accountEdited();
    QCoro::Task<> submit(QString account);
    void close();

signals:
    void changed();
    void closeRequested();

private:
    QStringList _methods;
    QString _selected;
    QString _balanceLine;
    Hooks _hooks;
    std::optional<QString> _accountError;
    bool _submitting = false;
    bool _closed = false;
};

// The transfer dialog's state: the amount in currency units against the commission balance, and the submission.
class TransferForm : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        panel::ApiService* api = nullptr; // not owned
        std::function<void(const QString&, SnackTone)> snack;
        std::function<void()> reload;
    };

    TransferForm(qint64 commissionBalanceCents, QString balanceText, QString currencySymbol, Hooks hooks,
                 QObject* parent = nullptr);

    const QString& balanceLine() const { return _balanceLine; }
    const QString& currencySymbol() const { return _currencySymbol; }
    bool isSubmitting() const { return _submitting; }
    bool isClosed() const { return _closed; }

    // The typed amount in cents after the checks; none (and the refusal shown) when it is refused.
    std::optional<qint64> checkedAmountCents(const QString& text);
    QCoro::Task<> submit(QString amount);
    void close();

signals:
    void changed();
    void closeRequested();

private:
    qint64 _balanceCents;
    QString _balanceLine;
    QString _currencySymbol;
    Hooks _hooks;
    bool _submitting = false;
    bool _closed = false;
};

} // namespace korvel::commerce
