/*
 * Assembles the developer page from two groups of rows: setting rows that watch a provider and
 * write back to it, and plain action rows that act once per tap. developerRows makes both,
 * returning the actions and handing the setting rows out through its second parameter, and
 * developerView places them by index. Clearing and pruning run as detached coroutines tied to the
 * row that started them, and clearing first waits for the user's answer.
 */
#include "pages/settings/developer_view.h"

#include "l10n/app_localizations.h"
#include "pages/settings/setting_writes.h"
#include "providers/actions/actions.h"
#include "providers/actions/store_action.h"
#include "ui/spacing.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "util/utils.h"
#include "widgets/card.h"
#include "widgets/list_section.h"
#include "widgets/page_scaffold.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::settings {

namespace {

using l10n::currentAppLocalizations;

// One member pointer serves both the read and the write, so the switch can't show one field and
// change another.
SettingRow* appSwitch(const PageEnv& env, std::function<RowTexts()> texts, bool AppSettingProps::*field)
{
    return switchSetting(
        env, providers::appSettingProvider, std::move(texts), [field](const AppSettingProps& s) { return s.*field; },
        [field](state::Container& c, bool on) { updateAppSetting(c, [&](AppSettingProps& s) { s.*field = on; }); });
}

SettingRow* logLevelRow(const PageEnv& env)
{
    auto* row = new SettingRow([env] {
        const l10n::AppLocalizations& l = currentAppLocalizations();
        const LogLevel level = env.container->read(providers::patchClashConfigProvider).logLevel;
        const QList<LogLevel> levels{LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error,
                                     LogLevel::silent};
        auto delegate = widgets::optionsDelegate<LogLevel>(
            l.logLevel(), levels, level, [](const LogLevel& v) { return enumName(v); },
            [env](std::optional<LogLevel> chosen) {
                // Without a chosen level nothing is written, and the current one stays.
                if (chosen) {
                    writeCoreSetting(*env.container, core_settings::logLevel, *chosen);
                }
            });
        return optionsRow(env, {l.logLevel(), enumName(level), QStringLiteral("info"), true, true},
                          std::move(delegate));
    });
    return row->watch(*env.container, providers::patchClashConfigProvider,
                      [](const ClashConfig& c) { return c.logLevel; });
}

} // namespace

QList<Log> logsTestEntries()
{
    QList<Log> entries;
    entries.reserve(kLogsTestCount);
    for (int i = 0; i < kLogsTestCount; ++i) {
        Log entry;
        entry.logLevel = LogLevel::info;
        // The number is filled in before the random text is appended, so a percent sign in that
        // text can't be taken for a placeholder.
        entry.payload = QStringLiteral("[%1]").arg(i) + utils::generateRandomString();
        entries << entry;
    }
    return entries;
}

// env is taken by value so that the coroutine keeps its own copy while it is suspended on the
// dialog, after the caller's reference may be gone.
QCoro::Task<> confirmClearData(PageEnv env)
{
    if (!env.globalState || !env.actions) {
        co_return;
    }
    const std::optional<bool> confirmed =
        co_await env.globalState->showMessage(currentAppLocalizations().confirmClearAllData());
    // A false answer and an empty one both stop here; nothing has been touched yet.
    if (confirmed != true) {
        co_return;
    }
    co_await env.actions->store().handleClear();
}

// The returned list holds just the action rows. The three setting rows leave through watched in a
// fixed order, developer mode, logcat, log level, which developerView relies on.
QList<widgets::ListItem*> developerRows(const PageEnv& env, QList<SettingRow*>* watched)
{
    QList<SettingRow*> rows;
    rows << appSwitch(
        env, [] { return RowTexts{currentAppLocalizations().developerMode()}; }, &AppSettingProps::developerMode);
    rows << appSwitch(
        env,
        [] {
            return RowTexts{currentAppLocalizations().logcat(), currentAppLocalizations().logcatDesc()};
        },
        &AppSettingProps::openLogs);
    rows << logLevelRow(env);
    if (watched) {
        *watched = rows;
    }
    // The action titles are read once, here, whereas the setting rows fetch their texts inside
    // their builders.
    const l10n::AppLocalizations& l = currentAppLocalizations();
    QList<widgets::ListItem*> items;
    items << tapRow(env, {l.messageTest()}, [env] {
        if (env.globalState) {
            env.globalState->showNotifier(currentAppLocalizations().messageTestTip());
        }
    });
    items << tapRow(env, {l.logsTest()}, [env] {
        if (env.globalState) {
            // The lines are generated afresh on each tap and added one by one, so the log takes
            // 1000 separate additions.
            for (const Log& entry : logsTestEntries()) {
                env.globalState->addLog(entry);
            }
        }
    });
    // Without actions the clear and prune rows are left out altogether, so the length of the
    // returned list depends on env.
    if (env.actions) {
        // The rows are the tasks' contexts; they are made before their taps can run.
        auto clearRow = std::make_shared<QPointer<QObject>>();
        // The row doesn't exist yet when its lambda is made, so the lambda shares a pointer slot
        // that is filled right after. Being a QPointer, the slot reads null once the row is
        // destroyed.
        items << tapRow(env, {l.clearData()}, [env, clearRow] {
            auto task = confirmClearData(env);
            detached(std::move(task), clearRow->data());
        });
        *clearRow = items.last();
        auto pruneRow = std::make_shared<QPointer<QObject>>();
        items << tapRow(env, {l.pruneCache()}, [env, pruneRow] {
            auto task = env.actions->store().shakingStore();
            detached(std::move(task), pruneRow->data());
        });
        *pruneRow = items.last();
    }
    return items;
}

QWidget* developerView(const PageEnv& env, QWidget* parent)
{
    QList<SettingRow*> switches;
    // This call fills switches; the indexes 0 to 2 used below are valid only after it.
    const QList<widgets::ListItem*> actions = developerRows(env, &switches);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(ui::spacing::page, ui::spacing::page, ui::spacing::page, ui::spacing::page);
    column->setSpacing(16);
    widgets::CommonCardOptions card;
    card.type = widgets::CommonCardType::filled;
    card.radius = 18;
    SettingRow* developer = switches[0];
    // The card is the row: pressing it anywhere flips the switch.
    column->addWidget(new widgets::CommonCard(developer, card, [developer] {
        // The row's inner item is looked up at press time rather than captured, and a press does
        // nothing when there is none.
        if (developer->item()) {
            developer->item()->tap();
        }
    }));
    // Index 0 already sits in the card above, so the section starts with logcat and log level,
    // followed by the actions.
    QList<QWidget*> options{switches[1], switches[2]};
    for (widgets::ListItem* item : actions) {
        options << item;
    }
    column->addWidget(widgets::generateSectionV2(options, currentAppLocalizations().options()));
    // Takes up the spare height, keeping the card and the section at the top of a tall window.
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's width; setWidget then makes the scroll area its owner.
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    return new widgets::BaseScaffold(currentAppLocalizations().developerMode(), scroll, {}, parent);
}

} // namespace korvel::settings
