/*
 * Feeds the run time and traffic figures to their notifiers in the state container and passes
 * update-check results on to the panel. Traffic is asked of the core asynchronously, so that path
 * checks that the action still lives before it writes.
 */
#include "providers/actions/common_action.h"

#include "util/common_print.h"
#include "core/core_controller.h"
#include "core/core_errors.h"
#include "providers/actions/actions.h"
#include "providers/panel_action.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"

namespace korvel::actions {

using namespace korvel::providers;

void CommonAction::updateRunTime()
{
    const ActionServices& s = _actions.services();
    const std::optional<QDateTime> start = s.shell.runStartTime();
    if (!start) {
        s.container.notifier(runTimeProvider).setState(std::nullopt);
        return;
    }
    // Milliseconds since the start: a start at 1000 and a clock at 4500 give 3500.
    s.container.notifier(runTimeProvider).setState(s.clock.now().toMSecsSinceEpoch() - start->toMSecsSinceEpoch());
}

// Gives the synchronous step the coroutine form that ActionsShell::UpdateTask requires.
QCoro::Task<> CommonAction::updateRunTimeTask()
{
    updateRunTime();
    co_return;
}

QCoro::Task<> CommonAction::updateTraffic()
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    try {
        // Read once, so both queries use the same setting even if the user changes it between
        // them.
        const bool onlyProxy = s.container.read(appSettingProvider).onlyStatisticsProxy;
        const Traffic traffic = co_await s.core.getTraffic(onlyProxy);
        // The services reference belongs to the actions, so it must not be touched once they are
        // gone.
        if (!alive) {
            co_return;
        }
        s.container.notifier(trafficsProvider).addTraffic(traffic);
        const Traffic total = co_await s.core.getTotalTraffic(onlyProxy);
        if (!alive) {
            co_return;
        }
        s.container.notifier(totalTrafficProvider).setState(total);
    } catch (const std::exception& error) {
        // Failures end here and do not reach the awaiting caller; a sample added before the second
        // query failed stays.
        CommonPrint::log(QStringLiteral("updateTraffic error: ") + errorText(std::current_exception()),
                         core::coreFailureLogLevel(error));
    } catch (...) {
        CommonPrint::log(QStringLiteral("updateTraffic error: ") + errorText(std::current_exception()),
                         LogLevel::warning);
    }
}

QCoro::Task<> CommonAction::checkUpdateResultHandle(std::optional<Json> data)
{
    co_await _actions.services().container.notifier(panelActionProvider).checkUpdateResultHandle(std::move(data), true);
}

} // namespace korvel::actions
