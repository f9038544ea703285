/*
 * Runs the invite page without its widgets: it loads invite codes, user and commission records,
 * creates and copies codes, and leads the withdraw and transfer dialogs. Loads go through
 * screen::callPanel, which hands back a value, an error or the news that the controller has gone;
 * the results land in members and changed() announces them. For a dialog the controller builds a
 * form object, passes it to the host and awaits the answer. The form checks the input, calls the
 * panel itself and reaches back through hooks to show messages and reload the data.
 */
#include "pages/commerce/invite_code_controller.h"

#include "l10n/app_localizations.h"
#include "l10n/labelled.h"
#include "pages/commerce/commerce_format.h"
#include "pages/screen/panel_call.h"
#include "panel/api_service.h"
#include "panel/config_service.h"
#include "panel/panel_error.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "util/format.h"

#include <QPointer>
#include <QUrl>

#include <cmath>

namespace korvel::commerce {
namespace {

using l10n::texts;

// The invite codes, then the user: one after the other, as the panel expects them.
QCoro::Task<std::pair<InviteCodeResponse, UserInfoResponse>> fetchInvitesAndUser(panel::ApiService* api)
{
    // If this call throws, the user is not asked for at all: the caller gets both answers or
    // neither.
    InviteCodeResponse invites = co_await api->fetchInviteCodes();
    UserInfoResponse user = co_await api->fetchUserInfo();
    co_return std::pair(std::move(invites), std::move(user));
}

QString commissionBalanceLine(const QString& amount)
{
    return l10n::labelled(texts().currentCommissionBalance(), amount);
}

// The origin of the API base with the page word and the key, or the bare code when none can be made.
QString linkFromApiBase(const QString& base, const QString& code, const QString& key, const QString& page)
{
    // With key "code", page "register" and code ABC the tail is "register?code=ABC".
    const QString tail = page + u'?' + key + u'=' + code;
    const auto fromPieces = [&]() -> std::optional<QString> {
        // Cutting at the slashes makes the first three pieces the scheme with its colon, an empty
        // piece and the host. With fewer than three there is no host to take, and the caller falls
        // back to the bare code.
        const QStringList pieces = base.split(u'/');
        if (pieces.size() < 3) {
            return std::nullopt;
        }
        QString prefix = pieces.mid(0, 3).join(u'/');
        if (prefix.endsWith(u'/')) {
            prefix.chop(1);
        }
        return prefix + QStringLiteral("/#/") + tail;
    };
    const QUrl url(base);
    if (!url.isValid()) {
        return fromPieces().value_or(code);
    }
    // A text without a scheme can still be a valid, relative URL. "panel/api" has no host and only
    // two pieces, so it ends as the bare code.
    if (url.host().isEmpty()) {
        return fromPieces().value_or(code);
    }
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("https") : url.scheme().toLower();
    // A port that merely repeats the scheme's default is left out: https with 443 loses it, https
    // with 8443 keeps it. For other schemes -1 matches no written port, so a given port is kept.
    const int defaultPort = scheme == u"http" ? 80 : (scheme == u"https" ? 443 : -1);
    QUrl origin;
    // Only scheme, host and port are carried over; the path and query of the API base do not reach
    // the link.
    origin.setScheme(scheme);
    origin.setHost(url.host());
    if (url.port() != -1 && url.port() != defaultPort) {
        origin.setPort(url.port());
    }
    QString text = origin.toString();
    if (!text.endsWith(u'/')) {
        text += u'/';
    }
    return text + QStringLiteral("#/") + tail;
}

} // namespace

InviteCodeController::InviteCodeController(Services services, InviteCodeHost& host, QObject* parent)
    : QObject(parent), _services(std::move(services)), _host(host)
{
}

// Shared by the page's two loads, so that an ended session is handled the same way in both.
screen::PanelCallSetup InviteCodeController::panelCallSetup(const char* doing) const
{
    screen::PanelCallSetup setup;
    setup.sessionExpired = _services.sessionExpired;
    setup.doing = QString::fromLatin1(doing);
    return setup;
}

void InviteCodeController::snack(const QString& text, SnackTone tone, qint64 durationMs)
{
    _host.showSnackBar(text, durationMs, tone);
}

// Loads codes and user as one step. A failure sets _error and leaves the data of the last good
// load in place.
QCoro::Task<> InviteCodeController::fetchData()
{
    _isLoading = true;
    _error.reset();
    emit changed();
    // Back to login whether or not the page is still there.
    const screen::PanelCallSetup setup = panelCallSetup("loading the invite codes");
    QCoro::Task<std::pair<InviteCodeResponse, UserInfoResponse>> call = fetchInvitesAndUser(_services.api);
    screen::PanelReply<std::pair<InviteCodeResponse, UserInfoResponse>> reply =
        co_await screen::callPanel(this, std::move(call), setup);
    // The controller no longer exists in this case, so no member may be touched, not even to reset
    // the loading flag.
    if (reply.gone()) {
        co_return;
    }
    if (reply.failed()) {
        _error = reply.error;
    } else {
        _inviteData = std::move(reply.value->first);
        _userInfo = reply.value->second.data;
    }
    _isLoading = false;
    emit changed();
}

// Has its own flag and error, so a failed load of the records leaves the state of the main page
// alone.
QCoro::Task<> InviteCodeController::fetchCommissionRecords()
{
    _isRecordsLoading = true;
    _recordsError.reset();
    emit changed();
    // As the page load does: an ended session goes back to the login screen.
    const screen::PanelCallSetup setup = panelCallSetup("loading the commission records");
    QCoro::Task<CommissionRecordsResponse> call = _services.api->fetchCommissionDetails();
    screen::PanelReply<CommissionRecordsResponse> reply = co_await screen::callPanel(this, std::move(call), setup);
    if (reply.gone()) {
        co_return;
    }
    if (reply.failed()) {
        _recordsError = reply.error;
    } else {
        _commissionRecords = std::move(*reply.value);
    }
    _isRecordsLoading = false;
    emit changed();
}

void InviteCodeController::handleTabChange(int index)
{
    if (_currentTab == index) {
        return;
    }
    _currentTab = index;
    emit changed();
    // The records are loaded on the first visit to their tab. A failed load leaves
    // _commissionRecords empty, so the next change to this tab tries again; a load still running
    // is not doubled.
    if (index == 1 && !_commissionRecords && !_isRecordsLoading) {
        detached(fetchCommissionRecords(), this);
    }
}

void InviteCodeController::refresh()
{
    if (!isRefreshEnabled()) {
        return;
    }
    detached(fetchData(), this);
    // Records that were never loaded are left to handleTabChange(). Neither load is awaited here,
    // so both may run at once.
    if (_commissionRecords) {
        detached(fetchCommissionRecords(), this);
    }
}

// Unlike refresh() this awaits its loads one after the other, so the task ends only when the new
// data is in.
QCoro::Task<> InviteCodeController::pullToRefresh()
{
    const QPointer self(this);
    co_await fetchData();
    // The controller may have been destroyed during the first load, so self is tested before the
    // member is read.
    if (self && _commissionRecords) {
        co_await fetchCommissionRecords();
    }
}

// Before the codes are loaded their number is unknown, and creating stays on offer.
bool InviteCodeController::canShowCreate() const { return !_inviteData || _inviteData->codes.size() < kMaxCodes; }

QCoro::Task<> InviteCodeController::createInviteCode()
{
    const qint64 now = _services.clock->nowMs();
    if (_lastCreateTimeMs && now - *_lastCreateTimeMs < kCreateIntervalMs) {
        snack(texts().createInviteCodeBusy());
        co_return;
    }
    // Stored before the call, so an attempt that fails also starts the waiting time. A refused
    // click does not move it.
    _lastCreateTimeMs = now;
    _isLoading = true;
    _error.reset();
    emit changed();
    const QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await _services.api->createInviteCode();
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception was only stored in the handler, so this check can come before the members are
    // used.
    if (!self) {
        co_return;
    }
    if (failure) {
        const QString text = screen::panelFailureText(failure, QStringLiteral("creating an invite code"));
        _error = text;
        _isLoading = false;
        emit changed();
        snack(texts().createInviteCodeFailed() + QStringLiteral(": ") + text, SnackTone::error);
        co_return;
    }
    // _isLoading stays true from the creation into the reload, and fetchData() clears it at its
    // end. A reload that fails shows through _error; the message below speaks of the creation
    // alone.
    co_await fetchData();
    if (self) {
        snack(texts().createInviteCodeSuccess(), SnackTone::success);
    }
}

QCoro::Task<> InviteCodeController::copyInviteCode(QString code)
{
    const std::optional<RemoteConfig> config =
        _services.remoteConfig ? _services.remoteConfig() : std::optional<RemoteConfig>();
    if (!config) {
        snack(texts().copyInviteCodeFailed() + QStringLiteral(": ") + texts().cannotGetConfigError(), SnackTone::error);
        co_return;
    }
    // Without a link base in the configuration the bare code is copied, so the link from the API
    // base is not used on this path.
    const QString text = config->inviteLinkBase.isEmpty() ? code : generateInviteLink(code);
    if (_services.setClipboard) {
        _services.setClipboard(text);
    }
    snack(texts().copyInviteCodeSuccess(), SnackTone::success);
}

QString InviteCodeController::generateInviteLink(const QString& code) const
{
    return inviteLink(code, _services.remoteConfig ? _services.remoteConfig() : std::nullopt,
                      _services.apiBase ? _services.apiBase() : QString());
}

// Prefers the configured link base, then the origin of the API base, and gives the bare code when
// both are missing.
QString InviteCodeController::inviteLink(const QString& code, const std::optional<RemoteConfig>& config,
                                         const QString& apiBase)
{
    // The key and the page word change together: "invite" with "auth", or "code" with "register".
    const bool tessiv = panel::ConfigService::ossDeclaresTessiv(config);
    const QString key = tessiv ? QStringLiteral("invite") : QStringLiteral("code");
    const QString page = tessiv ? QStringLiteral("auth") : QStringLiteral("register");
    if (config && !config->inviteLinkBase.isEmpty()) {
        const QString& link = config->inviteLinkBase;
        // A base that already names its parameter only gets the code at its end: "join?code="
        // becomes "join?code=ABC". Otherwise the key is added with the fitting separator: "join"
        // gives "join?code=ABC" and "join?x=1" gives "join?x=1&code=ABC".
        if (link.contains(u"code=") || link.contains(u"invite=") || link.endsWith(u'=')) {
            return link + code;
        }
        return link + (link.contains(u'?') ? u'&' : u'?') + key + u'=' + code;
    }
    if (apiBase.isEmpty()) {
        return code;
    }
    return linkFromApiBase(apiBase, code, key, page);
}

// The panel's order is count, total, pending, rate, while the items show count, rate, total,
// pending. From 5, 1200, 300, 10 come 5, 10%, 1200 cents and 300 cents; from just 5, 1200 the rate
// and the pending sum become dashes.
QList<InviteStatItem> InviteCodeController::statItems() const
{
    const QList<qint64> stat = _inviteData ? _inviteData->stat : QList<qint64>();
    // A panel may send fewer than four values: the missing ones show as a dash rather than a made-up zero.
    const auto value = [&stat](int index, const std::function<QString(qint64)>& show) {
        return index < stat.size() ? show(stat[index]) : QStringLiteral("-");
    };
    const auto money = [this](qint64 cents) { return formatPrice(cents); };
    return {
        {texts().inviteCount(), value(0, [](qint64 v) { return QString::number(v); }), InviteStatItem::Role::primary,
         QStringLiteral("people")},
        {texts().commissionRate(), value(3, [](qint64 v) { return QString::number(v) + u'%'; }),
         InviteStatItem::Role::secondary, QStringLiteral("percent")},
        {texts().totalCommission(), value(1, money), InviteStatItem::Role::tertiary,
         QStringLiteral("account_balance_wallet")},
        {texts().pendingCommission(), value(2, money), InviteStatItem::Role::error, QStringLiteral("pending_actions")},
    };
}

// Stays off until the user is loaded. Withdrawal and transfer have separate busy flags, so one
// running does not switch off the other here.
bool InviteCodeController::isWithdrawEnabled() const
{
    return _userInfo && _userInfo->commissionBalance != 0 && !_isWithdrawing;
}

bool InviteCodeController::isTransferEnabled() const
{
    return _userInfo && _userInfo->commissionBalance != 0 && !_isTransferring;
}

bool InviteCodeController::acceptClick(std::optional<qint64>& lastClick, bool busy)
{
    const qint64 now = _services.clock->nowMs();
    // The interval is tested before busy, so a quick second click gets the message even while the
    // flow runs; a later click during the flow is dropped silently.
    if (lastClick && now - *lastClick < kClickIntervalMs) {
        snack(texts().operationTooFrequent(), SnackTone::normal, kTooFrequentMs);
        return false;
    }
    if (busy) {
        return false;
    }
    // Only an accepted click moves the time. Refused clicks do not lengthen the wait, however
    // often they come.
    lastClick = now;
    return true;
}

QCoro::Task<> InviteCodeController::handleWithdrawButtonClick()
{
    return runBusyFlow(&InviteCodeController::_lastWithdrawClickMs, &InviteCodeController::_isWithdrawing,
                       &InviteCodeController::runWithdrawFlow);
}

QCoro::Task<> InviteCodeController::handleTransferButtonClick()
{
    return runBusyFlow(&InviteCodeController::_lastTransferClickMs, &InviteCodeController::_isTransferring,
                       &InviteCodeController::runTransferFlow);
}

// The one body behind both buttons; the member pointers choose which click time, busy flag and
// flow it works on.
QCoro::Task<> InviteCodeController::runBusyFlow(std::optional<qint64> InviteCodeController::*lastClick,
                                                bool InviteCodeController::*busy,
                                                QCoro::Task<> (InviteCodeController::*flow)())
{
    if (!acceptClick(this->*lastClick, this->*busy)) {
        co_return;
    }
    // Set before the flow starts and held until its dialog is answered, as the flow awaits the
    // dialog.
    this->*busy = true;
    emit changed();
    const QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await (this->*flow)();
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag is released after a failure too, or the button would stay off. The exception goes
    // on to the caller only after that.
    if (self) {
        this->*busy = false;
        emit changed();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> InviteCodeController::runWithdrawFlow()
{
    const QPointer self(this);
    std::exception_ptr failure;
    QStringList methods;
    try {
        const Json config = co_await _services.api->fetchWithdrawConfig();
        // An answer of the wrong shape is thrown as an error, so it takes the same way to the user
        // as a failed call.
        if (!config.is_object() || !config.contains("withdraw_methods") || !config["withdraw_methods"].is_array()) {
            throw panel::MessageError(texts().getWithdrawConfigFailedFormatError());
        }
        for (const Json& method : config["withdraw_methods"]) {
            methods.append(jsonValueText(method));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        snack(l10n::labelled(texts().getWithdrawConfigFailed(),
                             screen::panelFailureText(failure, QStringLiteral("the withdraw configuration"))),
              SnackTone::error);
        co_return;
    }
    // An empty list is no failure: it is reported as withdrawal being disabled, and no dialog
    // opens.
    if (methods.isEmpty()) {
        snack(texts().disableWithdraw());
        co_return;
    }
    WithdrawForm::Hooks hooks;
    hooks.api = _services.api;
    // The form keeps these hooks and may call them after an await, so they hold a guarded pointer
    // and do nothing once the controller is gone.
    hooks.snack = [self](const QString& text, SnackTone tone) {
        if (self) {
            self->snack(text, tone);
        }
    };
    hooks.reload = [self] {
        if (self) {
            detached(self->fetchData(), self.data());
        }
    };
    // The form lives in this coroutine's frame. Awaiting the dialog keeps it alive for as long as
    // the host works with it; without the await it would be destroyed at once.
    WithdrawForm form(methods, formatPrice(commissionBalance()), hooks);
    co_await _host.showWithdrawDialog(form);
}

QCoro::Task<> InviteCodeController::runTransferFlow()
{
    const QPointer self(this);
    TransferForm::Hooks hooks;
    hooks.api = _services.api;
    hooks.snack = [self](const QString& text, SnackTone tone) {
        if (self) {
            self->snack(text, tone);
        }
    };
    hooks.reload = [self] {
        if (self) {
            detached(self->fetchData(), self.data());
        }
    };
    QString symbol = _services.currencySymbol ? _services.currencySymbol() : QString();
    if (symbol.isEmpty()) {
        symbol = QStringLiteral("¥");
    }
    // The balance goes in twice: as cents for checking the amount and as text for display. Both
    // are taken when the dialog opens.
    TransferForm form(commissionBalance(), formatPrice(commissionBalance()), symbol, hooks);
    co_await _host.showTransferDialog(form);
}

QString InviteCodeController::formatPrice(qint64 cents) const
{
    QString symbol = _services.currencySymbol ? _services.currencySymbol() : QString();
    if (symbol.isEmpty()) {
        symbol = QStringLiteral("¥");
    }
    return formatCents(symbol, cents);
}

QString InviteCodeController::formatTime(qint64 unixTime)
{
    return dateTimeFromUnixEpoch(unixTime).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

WithdrawForm::WithdrawForm(QStringList methods, QString balanceText, Hooks hooks, QObject* parent)
    : QObject(parent),
      _methods(std::move(methods)),
      _selected(_methods.value(0)),
      _balanceLine(commissionBalanceLine(balanceText)),
      _hooks(std::move(hooks))
{
}

void WithdrawForm::selectMethod(const QString& method)
{
    // A name outside the offered list changes nothing. A valid choice also clears the account's
    // error.
    if (!_methods.contains(method)) {
        return;
    }
    _selected = method;
    _accountError.reset();
    emit changed();
}

void WithdrawForm::accountEdited()
{
    // Signals only when there is an error to take away, so ordinary typing causes no updates.
    if (_accountError) {
        _accountError.reset();
        emit changed();
    }
}

void WithdrawForm::close()
{
    // Makes closeRequested go out at most once through here, whether the user or a successful
    // submit closes the form.
    if (_closed) {
        return;
    }
    _closed = true;
    emit closeRequested();
}

QCoro::Task<> WithdrawForm::submit(QString account)
{
    if (_submitting || _closed) {
        co_return;
    }
    account = account.trimmed();
    if (account.isEmpty()) {
        _accountError = texts().pleaseInputCollectionAccount();
        emit changed();
        co_return;
    }
    _submitting = true;
    _accountError.reset();
    emit changed();
    const QPointer self(this);
    // A copy in the coroutine's frame: close() may lead to the form's end, and the message and the
    // reload that follow it must not read a member then.
    const Hooks hooks = _hooks;
    std::exception_ptr failure;
    bool done = false;
    try {
        done = co_await hooks.api->submitWithdraw(account, _selected);
    } catch (...) {
        failure = std::current_exception();
    }
    // The dialog may have gone meanwhile: nothing to show then.
    if (!self || _closed) {
        co_return;
    }
    if (done) {
        // _submitting stays set after a success; only the failure path below unlocks the form for
        // another try.
        close();
        hooks.snack(texts().withdrawSubmit(), SnackTone::success);
        hooks.reload();
        co_return;
    }
    _submitting = false;
    emit changed();
    if (failure) {
        hooks.snack(
            l10n::labelled(texts().withdrawFailed(), screen::panelFailureText(failure, QStringLiteral("a withdrawal"))),
            SnackTone::error);
    } else {
        // The panel answered without an exception but did not accept, so there is no reason to add
        // to the text.
        hooks.snack(texts().withdrawFailed(), SnackTone::error);
    }
}

TransferForm::TransferForm(qint64 commissionBalanceCents, QString balanceText, QString currencySymbol, Hooks hooks,
                           QObject* parent)
    : QObject(parent),
      _balanceCents(commissionBalanceCents),
      _balanceLine(commissionBalanceLine(balanceText)),
      _currencySymbol(std::move(currencySymbol)),
      _hooks(std::move(hooks))
{
}

void TransferForm::close()
{
    if (_closed) {
        return;
    }
    _closed = true;
    emit closeRequested();
}

// Turns the typed text into cents, or shows the reason and gives nothing. The amount is bounded by
// the balance before it is rounded.
std::optional<qint64> TransferForm::checkedAmountCents(const QString& text)
{
    bool ok = false;
    const double amount = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(amount) || amount <= 0) {
        _hooks.snack(texts().pleaseInputAmount(), SnackTone::error);
        return std::nullopt;
    }
    // Compared as decimals: 12.3449 is more than a balance of 12.34.
    if (amount > static_cast<double>(_balanceCents) / 100.0) {
        _hooks.snack(texts().amountMoreThanBalance(), SnackTone::error);
        return std::nullopt;
    }
    // Rounded, not cut: 0.29 times 100 is slightly below 29 in a double, and cutting would lose a
    // cent. 0.004 becomes 0 and is refused below.
    const auto cents = static_cast<qint64>(std::llround(amount * 100.0));
    // An amount that rounds to no cents would send a transfer of nothing.
    if (cents <= 0) {
        _hooks.snack(texts().pleaseInputAmount(), SnackTone::error);
        return std::nullopt;
    }
    return cents;
}

QCoro::Task<> TransferForm::submit(QString amount)
{
    if (_submitting || _closed) {
        co_return;
    }
    // Checked before the form is locked, so a refused amount leaves it ready for a correction.
    const std::optional<qint64> cents = checkedAmountCents(amount);
    if (!cents) {
        co_return;
    }
    _submitting = true;
    emit changed();
    const QPointer self(this);
    // Copied for the same reason as in the withdraw form: the hooks are still needed after
    // close().
    const Hooks hooks = _hooks;
    std::exception_ptr failure;
    bool done = false;
    try {
        done = co_await hooks.api->transferCommission(*cents);
    } catch (...) {
        failure = std::current_exception();
    }
    // A form closed during the call stays silent about the outcome, and the reload is skipped as
    // well.
    if (!self || _closed) {
        co_return;
    }
    if (done) {
        close();
        hooks.snack(texts().transferSuccess(), SnackTone::success);
        hooks.reload();
        co_return;
    }
    _submitting = false;
    emit changed();
    if (failure) {
        hooks.snack(texts().transferFailed() + QStringLiteral(": ")
                        + screen::panelFailureText(failure, QStringLiteral("a transfer")),
                    SnackTone::error);
    } else {
        hooks.snack(texts().transferFailed(), SnackTone::error);
    }
}

} // namespace korvel::commerce
