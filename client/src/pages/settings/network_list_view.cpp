/*
 * Builds the rows of the network settings and groups them into sections. Each row function reads
 * its value from a provider in the page's container and writes a change back through an update or
 * write helper, so the container is the only state the rows share. Plain on/off settings go
 * through switchSetting, while the interval, the bypass list and the TUN stack supply a builder
 * that assembles an input, page or options delegate. networkItems puts six of the rows under two
 * headers, and networkListView wraps that result in a list.
 */
#include "pages/settings/network_list_view.h"

#include "l10n/app_localizations.h"
#include "pages/settings/setting_writes.h"
#include "pages/settings/settings_validation.h"
#include "widgets/list_editor.h"
#include "widgets/list_section.h"

#include <QLabel>
#include <QScrollArea>

namespace korvel::settings {

namespace {

using l10n::currentAppLocalizations;
using providers::networkSettingProvider;
using providers::patchClashConfigProvider;
using providers::vpnSettingProvider;

constexpr int kBypassMaxLength = 512;
} // namespace

SettingRow* systemProxyItem(const PageEnv& env)
{
    return switchSetting(
        env, networkSettingProvider,
        [] {
            return RowTexts{currentAppLocalizations().systemProxy(), currentAppLocalizations().systemProxyDesc()};
        },
        [](const NetworkProps& n) { return n.systemProxy; },
        [](state::Container& c, bool on) { updateNetwork(c, [on](NetworkProps& n) { n.systemProxy = on; }); });
}

SettingRow* proxyGuardItem(const PageEnv& env)
{
    return switchSetting(
        env, networkSettingProvider,
        [] {
            return RowTexts{currentAppLocalizations().proxyGuard(), currentAppLocalizations().proxyGuardDesc()};
        },
        [](const NetworkProps& n) { return n.enableProxyGuard; },
        [](state::Container& c, bool on) { updateNetwork(c, [on](NetworkProps& n) { n.enableProxyGuard = on; }); });
}

SettingRow* proxyGuardIntervalItem(const PageEnv& env)
{
    // The builder holds its own copy of env: the parameter is a reference, which may be gone by
    // the time the row builds again.
    auto* row = new SettingRow([env]() -> QWidget* {
        const NetworkProps network = env.container->read(networkSettingProvider);
        if (!network.enableProxyGuard) {
            // No widget while the guard is off; the watch below brings the row back when the guard
            // is switched on.
            return nullptr;
        }
        const l10n::AppLocalizations& l = currentAppLocalizations();
        widgets::InputDelegate delegate;
        delegate.title = l.proxyGuardInterval();
        delegate.value = QString::number(network.proxyGuardDuration);
        delegate.suffixText = l.seconds();
        delegate.resetValue = QString::number(kGuardIntervalDefault);
        // Texts are fetched when the check runs, not captured, because l is local to the builder
        // and the delegate outlives it.
        delegate.validator = [](const QString& text) { return guardIntervalError(text, currentAppLocalizations()); };
        delegate.onChanged = [env](std::optional<QString> text) {
            // An empty optional carries no new text, so the stored interval stays as it is.
            if (text) {
                writeGuardInterval(*env.container, *text);
            }
        };
        return inputRow(
            env, {l.proxyGuardInterval(), QStringLiteral("%1 %2").arg(network.proxyGuardDuration).arg(l.seconds())},
            std::move(delegate));
    });
    // The interval matters only while the guard is on.
    return row->watch(*env.container, networkSettingProvider, [](const NetworkProps& n) {
        // With a stored duration of 30, the watched value is nullopt while the guard is off and 30
        // once it is on; an edit to 60 then makes it 60. Both the switch and an edit therefore
        // change the value, while a new duration under a disabled guard does not.
        return n.enableProxyGuard ? std::optional<qint64>(n.proxyGuardDuration) : std::nullopt;
    });
}

SettingRow* bypassDomainItem(const PageEnv& env)
{
    auto* row = new SettingRow([env] {
        const l10n::AppLocalizations& l = currentAppLocalizations();
        widgets::OpenDelegate delegate;
        delegate.maxWidth = widgets::OpenDelegate::kEditorMaxWidth;
        delegate.blur = false;
        // Without a global state the delegate gets no page, since the list editor takes it by
        // reference.
        if (env.globalState) {
            delegate.page = [env](QWidget* parent) -> QWidget* {
                // Read as the page is created, not when the row is built, so editing starts from
                // the domains stored at that moment.
                const QList<QString> bypass = env.container->read(networkSettingProvider).bypassDomain;
                return new widgets::ListInputPage(
                    currentAppLocalizations().bypassDomain(), bypass,
                    [](const QString& text) -> QWidget* { return widgets::ListItem::titleText(text); },
                    kBypassMaxLength, *env.globalState, Clock::system(), parent);
            };
        }
        delegate.onResult = [env](const navigation::RouteResult& result) {
            // A missing result, or one that can't become a string list, leaves the stored domains
            // alone. An empty list does pass, and clears them.
            if (!result || !result->canConvert<QStringList>()) {
                return;
            }
            const QStringList list = result->toStringList();
            updateNetwork(*env.container, [&](NetworkProps& n) { n.bypassDomain = QList<QString>(list); });
        };
        return openRow(env, {l.bypassDomain(), l.bypassDomainDesc()}, std::move(delegate));
    });
    // Needs no watch: the row shows fixed texts only, and the domains are read when the page
    // opens.
    return row;
}

SettingRow* tunItem(const PageEnv& env)
{
    // The switch reads tun.enable directly, but a change goes through writeTunEnable instead of a
    // plain field update as in the proxy rows.
    return switchSetting(
        env, patchClashConfigProvider,
        [] {
            return RowTexts{currentAppLocalizations().tun(), currentAppLocalizations().tunDesc()};
        },
        [](const ClashConfig& c) { return c.tun.enable; }, [](state::Container& c, bool on) { writeTunEnable(c, on); });
}

SettingRow* tunStackItem(const PageEnv& env)
{
    auto* row = new SettingRow([env] {
        const l10n::AppLocalizations& l = currentAppLocalizations();
        const TunStack stack = env.container->read(patchClashConfigProvider).tun.stack;
        const QList<TunStack> options{TunStack::gvisor, TunStack::system, TunStack::mixed};
        auto delegate = widgets::optionsDelegate<TunStack>(
            l.stackMode(), options, stack, [](const TunStack& s) { return enumName(s); },
            [env](std::optional<TunStack> chosen) {
                // No choice keeps the current stack.
                if (chosen) {
                    writeTunStack(*env.container, *chosen);
                }
            });
        return optionsRow(env, {l.stackMode(), enumName(stack)}, std::move(delegate));
    });
    // Watches the stack alone, so a change to another field of the configuration leaves the
    // watched value equal.
    return row->watch(*env.container, patchClashConfigProvider, [](const ClashConfig& c) { return c.tun.stack; });
}

SettingRow* vpnItem(const PageEnv& env)
{
    return switchSetting(
        env, vpnSettingProvider,
        [] {
            return RowTexts{QStringLiteral("VPN"), currentAppLocalizations().vpnEnableDesc()};
        },
        [](const VpnProps& v) { return v.enable; },
        [](state::Container& c, bool on) {
            updateSetting(c, vpnSettingProvider, [on](VpnProps& v) { v.enable = on; });
        });
}

// Carries the same texts as systemProxyItem but is bound to the VPN settings: the two flags are
// stored apart, and switching one does not write the other.
SettingRow* vpnSystemProxyItem(const PageEnv& env)
{
    return switchSetting(
        env, vpnSettingProvider,
        [] {
            return RowTexts{currentAppLocalizations().systemProxy(), currentAppLocalizations().systemProxyDesc()};
        },
        [](const VpnProps& v) { return v.systemProxy; },
        [](state::Container& c, bool on) {
            updateSetting(c, vpnSettingProvider, [on](VpnProps& v) { v.systemProxy = on; });
        });
}

QList<QWidget*> networkItems(const PageEnv& env)
{
    const l10n::AppLocalizations& l = currentAppLocalizations();
    // The order here is the order on screen: the interval row follows the guard switch that shows
    // and hides it.
    QList<QWidget*> items = widgets::generateSection(
        {systemProxyItem(env), proxyGuardItem(env), proxyGuardIntervalItem(env), bypassDomainItem(env)}, l.system(),
        true);
    items << widgets::generateSection({tunItem(env), tunStackItem(env)}, l.options());
    return items;
}

QWidget* networkListView(const PageEnv& env, QWidget* parent)
{
    return widgets::generateListView(networkItems(env), parent);
}

} // namespace korvel::settings
