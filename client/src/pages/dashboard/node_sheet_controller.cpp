/*
 * Runs the two header actions as coroutines and reports how they go through a single message
 * holder. Each public action refuses to start while busy or no longer valid, raises the busy flag,
 * awaits its private worker and lowers the flag again before it lets an exception on. The workers
 * post a progress message, await the hook and, if the sheet's host is still valid, replace it with
 * the outcome. The controller may be destroyed during an await, so members are touched afterwards
 * only once a QPointer has shown that it still exists.
 */
#include "pages/dashboard/node_sheet_controller.h"

#include "l10n/app_localizations.h"
#include "providers/core_derived_state.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "util/common_print.h"

#include <QPointer>

namespace korvel::dashboard {

// The switch has no default, so a compiler can warn about a kind added without a style. A value
// outside the four would keep the struct's defaults.
ProxyMessageStyle messageStyleFor(MessageKind kind)
{
    // Theme roles, not fixed greens and blues: those fell below 3:1 on the light sheet.
    ProxyMessageStyle style;
    switch (kind) {
    case MessageKind::success:
        style.foreground = ui::ColorRole::tertiary;
        style.icon = QStringLiteral("check_circle");
        break;
    case MessageKind::error:
        style.foreground = ui::ColorRole::error;
        style.icon = QStringLiteral("error");
        break;
    case MessageKind::progress:
        style.foreground = ui::ColorRole::primary;
        style.icon = QStringLiteral("refresh");
        style.spinner = true;
        break;
    case MessageKind::information:
        style.foreground = ui::ColorRole::primary;
        style.icon = QStringLiteral("info");
        break;
    }
    return style;
}

void SafeMessageNotifier::set(std::optional<MessageData> data)
{
    if (!_alive) {
        return;
    }
    _value = std::move(data);
    // Emitted for an equal message too, as nothing compares the old value with the new one.
    emit changed();
}

// Drops the message without emitting changed(). Nothing sets _alive back, so disposal is final.
void SafeMessageNotifier::dispose()
{
    _alive = false;
    _value.reset();
}

NodeSheetController::NodeSheetController(state::Container& container, NodeSheetHooks hooks, QObject* parent)
    : QObject(parent), _container(container), _hooks(std::move(hooks)), _messages(new SafeMessageNotifier(this))
{
}

NodeSheetController::~NodeSheetController() { _messages->dispose(); }

// A missing hook counts as valid; only a hook that returns false blocks the actions.
bool NodeSheetController::valid() const { return !_hooks.valid || _hooks.valid(); }

// Only the messages stop: an action already running goes on and still lowers the busy flag at its
// end.
void NodeSheetController::close() { _messages->dispose(); }

void NodeSheetController::setBusy(bool busy)
{
    if (_busy != busy) {
        _busy = busy;
        emit busyChanged();
    }
}

void NodeSheetController::post(const QString& text, MessageKind kind) { _messages->set(MessageData{text, kind}); }

// With groups A and B, a profile naming B gives B; a profile naming an absent C, or no profile,
// gives A. The result is empty only when there are no groups.
std::optional<Group> NodeSheetController::latencyTestGroup() const
{
    if (_hooks.currentTabGroup) {
        if (auto group = _hooks.currentTabGroup()) {
            return group;
        }
    }
    const QList<Group> groups = _container.read(providers::currentGroupsStateProvider).value;
    if (groups.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<Profile> profile = _container.read(providers::currentProfileProvider);
    const std::optional<QString> name = profile ? profile->currentGroupName : std::nullopt;
    if (name) {
        for (const Group& group : groups) {
            if (group.name == *name) {
                return group;
            }
        }
    }
    return groups.first();
}

QCoro::Task<> NodeSheetController::latencyTest()
{
    if (_busy || !valid()) {
        co_return;
    }
    // Lives in the coroutine's frame, so it can still be asked after the controller itself is
    // gone.
    const QPointer self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await runLatencyTest();
    } catch (...) {
        // Held back so that success and failure both pass through the release of the flag below.
        failure = std::current_exception();
    }
    if (self) {
        setBusy(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> NodeSheetController::updateNodes()
{
    if (_busy || !valid()) {
        co_return;
    }
    const QPointer self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await runUpdateNodes();
    } catch (...) {
        // runUpdateNodes() turns a std::exception into a message itself, so this mainly holds
        // other exception types.
        failure = std::current_exception();
    }
    if (self) {
        setBusy(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> NodeSheetController::runLatencyTest()
{
    if (!valid()) {
        co_return;
    }
    const QPointer self(this);
    const auto& texts = l10n::currentAppLocalizations();
    post(texts.testingNodeLatency(), MessageKind::progress);
    try {
        const std::optional<Group> group = latencyTestGroup();
        if (group && _hooks.testGroup) {
            co_await _hooks.testGroup(*group);
        }
        // The pointer is tested first because valid() reads a member.
        if (!self || !valid()) {
            co_return;
        }
        // The texts are fetched again after the await instead of reusing the reference taken
        // before it.
        post(l10n::currentAppLocalizations().nodeTestCompleted(), MessageKind::success);
    } catch (...) {
        if (!self || !valid()) {
            co_return;
        }
        CommonPrint::logCaught(QStringLiteral("Latency test"));
        const auto& now = l10n::currentAppLocalizations();
        post(now.latencyTest() + QLatin1Char(' ') + now.loadingFailed(), MessageKind::error);
    }
}

QCoro::Task<> NodeSheetController::runUpdateNodes()
{
    if (!valid()) {
        co_return;
    }
    const QPointer self(this);
    post(l10n::currentAppLocalizations().updateNodeSubscription(), MessageKind::progress);
    try {
        NodeSheetHooks::UpdateOutcome outcome;
        if (_hooks.updateNodes) {
            outcome = co_await _hooks.updateNodes();
        }
        if (!self) {
            co_return;
        }
        if (!valid()) {
            // Takes the progress message away, as no outcome will replace it.
            _messages->set(std::nullopt);
            co_return;
        }
        const auto& texts = l10n::currentAppLocalizations();
        // An error message wins over the fallback flag, which is read only without one.
        if (outcome.errorMessage) {
            post(*outcome.errorMessage, MessageKind::error);
        } else {
            post(outcome.usedLocalFallback ? texts.localProfileUpdateSuccessNetworkFailed()
                                           : texts.updateNodeSubscriptionSuccess(),
                 MessageKind::success);
        }
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        if (!valid()) {
            _messages->set(std::nullopt);
            co_return;
        }
        CommonPrint::logCaught(QStringLiteral("Updating the nodes"));
        post(l10n::currentAppLocalizations().updateProfileFailed(QString::fromUtf8(error.what())), MessageKind::error);
    }
}

} // namespace korvel::dashboard
