/*
 * Builds a menu whose rows hold functions that create their pages, so a page is made when it is
 * asked for and not together with the menu. Rows and pages share one environment, which the
 * functions copy because they outlive the call that made them. The DNS page adds a reset button
 * that runs a coroutine: it asks first and writes only after a yes.
 */
#include "pages/settings/advanced_config_view.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/settings/added_rules_view.h"
#include "pages/settings/dns_list_view.h"
#include "pages/settings/network_list_view.h"
#include "pages/settings/scripts_view.h"
#include "pages/settings/setting_writes.h"
#include "ui/button.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/list_section.h"
#include "widgets/page_scaffold.h"

#include <QLabel>
#include <QScrollArea>

namespace korvel::settings {

namespace {

using l10n::currentAppLocalizations;

// The pages share one width limit and no blur; only the function that creates the page differs.
widgets::OpenDelegate opens(std::function<QWidget*(QWidget*)> page)
{
    widgets::OpenDelegate delegate;
    delegate.page = std::move(page);
    delegate.maxWidth = widgets::OpenDelegate::kEditorMaxWidth;
    delegate.blur = false;
    return delegate;
}

} // namespace

// The environment is taken by value because the coroutine still uses it after waiting for the
// answer, when a caller's reference could be gone.
QCoro::Task<> confirmResetDns(PageEnv env)
{
    // Without a global state there is no way to ask, so nothing is reset.
    if (!env.globalState) {
        co_return;
    }
    const l10n::AppLocalizations& l = currentAppLocalizations();
    const std::optional<bool> confirmed = co_await env.globalState->showMessage(l.resetTip(), l.reset());
    // A dismissed dialog gives an empty optional, which compares unequal to true just as a refusal
    // does.
    if (confirmed == true) {
        resetDns(*env.container);
    }
}

QWidget* networkPage(const PageEnv& env, QWidget* parent)
{
    return new widgets::BaseScaffold(currentAppLocalizations().network(), networkListView(env), {}, parent);
}

QWidget* dnsPage(const PageEnv& env, QWidget* parent)
{
    QAbstractButton* reset = widgets::appBarIconButton(QStringLiteral("replay"), ui::Theme::app().onSurfaceVariant(),
                                                       QStringLiteral("resetDns"));
    reset->setToolTip(currentAppLocalizations().reset());
    auto* page = new widgets::BaseScaffold(QStringLiteral("DNS"), dnsListView(env), {reset}, parent);
    // With the page as context, the connection ends when the page is destroyed.
    QObject::connect(reset, &QAbstractButton::clicked, page, [env, page] { detached(confirmResetDns(env), page); });
    return page;
}

QList<widgets::ListItem*> advancedConfigRows(const PageEnv& env)
{
    const l10n::AppLocalizations& l = currentAppLocalizations();
    QList<widgets::ListItem*> rows;
    rows << openRow(env, {l.network(), l.networkDesc(), QStringLiteral("vpn_key")},
                    opens([env](QWidget* parent) { return networkPage(env, parent); }));
    rows << openRow(env, {QStringLiteral("DNS"), l.dnsDesc(), QStringLiteral("dns")},
                    opens([env](QWidget* parent) { return dnsPage(env, parent); }));
    // The rules and scripts pages come with their own scaffolds.
    rows << openRow(env, {l.addedRules(), l.controlGlobalAddedRules(), QStringLiteral("rule")},
                    opens([env](QWidget* parent) { return addedRulesView(env, parent); }));
    // The scripts live under the client's home, which only the running client has.
    rows << openRow(env, {l.script(), l.overrideScript(), QStringLiteral("code")}, opens([env](QWidget* parent) {
                        QWidget* page = scriptsPage(env, parent);
                        // scriptsPage may give null; an empty widget takes its place, so the
                        // delegate has a page to show.
                        return page ? page : new QWidget(parent);
                    }));
    return rows;
}

QWidget* addedRulesView(const PageEnv& env, QWidget* parent) { return new AddedRulesView(env, parent); }

QWidget* advancedConfigView(const PageEnv& env, QWidget* parent)
{
    QList<QWidget*> items;
    // The rows are copied one by one because a list of ListItem pointers does not convert to a
    // list of QWidget pointers.
    for (widgets::ListItem* row : advancedConfigRows(env)) {
        items << row;
    }
    return new widgets::BaseScaffold(currentAppLocalizations().advancedConfig(),
                                     widgets::generateListView(widgets::generateSection(items)), {}, parent);
}

} // namespace korvel::settings
