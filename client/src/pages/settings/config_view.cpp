/*
 * Builds the basic configuration rows, most of which read a provider when their content is made
 * and watch the values they depend on. Simple settings come from shared row helpers, while the
 * User-Agent, test URL, port, hosts and system DNS rows are put together here. Edits go back
 * through the write helpers and not into the widgets. A row that reads several values needs a
 * watch for each, or it would go on showing an old state.
 */
#include "pages/settings/config_view.h"

#include "l10n/app_localizations.h"
#include "pages/settings/core_setting_row.h"
#include "pages/settings/port_dialog.h"
#include "pages/settings/setting_writes.h"
#include "pages/settings/settings_validation.h"
#include "providers/core_derived_state.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/list_section.h"
#include "widgets/page_scaffold.h"
#include "widgets/map_editor.h"

#include <QLabel>
#include <QScrollArea>

namespace korvel::settings {

namespace {

using l10n::currentAppLocalizations;
using providers::appSettingProvider;
using providers::networkSettingProvider;
using providers::patchClashConfigProvider;

// Limits handed to the hosts editor for the two halves of an entry.
constexpr int kHostKeyMaxLength = 512;
constexpr int kHostValueMaxLength = 2048;
SettingRow* uaItem(const PageEnv& env)
{
    auto* row = new SettingRow([env] {
        const l10n::AppLocalizations& l = currentAppLocalizations();
        const std::optional<QString> ua = env.container->read(patchClashConfigProvider).globalUa;
        // The one option is "no global User-Agent"; a dismissal gives the same value, as the list has no other.
        const QList<std::optional<QString>> options{std::nullopt};
        // The outer optional tells whether something was chosen, the inner one whether there is a
        // User-Agent. The current value is wrapped once more for that reason; if one is set, it
        // equals none of the options.
        auto delegate = widgets::optionsDelegate<std::optional<QString>>(
            l.userAgent(), options, std::optional<std::optional<QString>>(ua),
            [](const std::optional<QString>& value) { return value.value_or(currentAppLocalizations().defaultText()); },
            [env](std::optional<std::optional<QString>>) {
                // The argument is ignored and the setting cleared, so this row can remove a global
                // User-Agent but not enter one.
                writeCoreSetting(*env.container, core_settings::globalUa, std::optional<QString>());
            });
        return optionsRow(env, {l.userAgent(), ua.value_or(l.defaultText()), QStringLiteral("computer"), true},
                          std::move(delegate));
    });
    return row->watch(*env.container, patchClashConfigProvider, [](const ClashConfig& c) { return c.globalUa; });
}

// Empty means that no remote URL applies, whether there is no remote configuration or its URL is
// only blanks.
QString remoteTestUrl(state::Container& container)
{
    const std::optional<RemoteConfig> remote = container.read(providers::remoteConfigProvider);
    return remote ? remote->serviceTestUrl.trimmed() : QString();
}

SettingRow* testUrlItem(const PageEnv& env)
{
    auto* row = new SettingRow([env] {
        const l10n::AppLocalizations& l = currentAppLocalizations();
        state::Container& c = *env.container;
        const RowTexts readOnly{l.testUrl(), c.read(providers::effectiveTestUrlProvider), QStringLiteral("timeline")};
        // A remote URL wins over the user's own, so the row then shows the effective URL and a tap
        // does nothing.
        if (!remoteTestUrl(c).isEmpty()) {
            return tapRow(env, readOnly, {});
        }
        const QString value = c.read(appSettingProvider).testUrl;
        widgets::InputDelegate delegate;
        delegate.title = l.testUrl();
        delegate.value = value;
        // The reset value comes from a default-constructed settings object, so it follows the
        // default if that is changed.
        delegate.resetValue = AppSettingProps{}.testUrl;
        delegate.validator = [](const QString& text) { return testUrlError(text, currentAppLocalizations()); };
        delegate.onChanged = [env](std::optional<QString> text) {
            // No text means nothing is to be stored, and the old URL stays.
            if (text) {
                updateAppSetting(*env.container, [&](AppSettingProps& s) { s.testUrl = *text; });
            }
        };
        return inputRow(env, {l.testUrl(), value, QStringLiteral("timeline")}, std::move(delegate));
    });
    // The row depends on three sources. The remote one needs its own watch because a remote URL
    // equal to the user's could leave the effective text unchanged, yet the row has to become
    // read-only.
    row->watch(*env.container, providers::effectiveTestUrlProvider, [](const QString& url) { return url; });
    row->watch(*env.container, providers::remoteConfigProvider, [](const std::optional<RemoteConfig>& remote) {
        return remote ? remote->serviceTestUrl.trimmed() : QString();
    });
    return row->watch(*env.container, appSettingProvider, [](const AppSettingProps& s) { return s.testUrl; });
}

SettingRow* portItem(const PageEnv& env)
{
    // The row starts without a factory because the factory captures the row itself, as context for
    // the dialog, and so can only be made afterwards.
    auto* row = new SettingRow({});
    auto make = [env, row] {
        const l10n::AppLocalizations& l = currentAppLocalizations();
        const qint64 port = env.container->read(patchClashConfigProvider).mixedPort;
        return tapRow(env, {l.port(), QString::number(port), QStringLiteral("adjust"), true},
                      [env, row] { detached(showPortDialog(env, row), row); });
    };
    row->setFactory(make);
    return row->watch(*env.container, patchClashConfigProvider, [](const ClashConfig& c) { return c.mixedPort; });
}

// Hosts are masked only when both hold: the DNS section uses hosts and the DNS override is on.
bool hostsMasked(state::Container& container)
{
    return container.read(patchClashConfigProvider).dns.useHosts && container.read(providers::overrideDnsProvider);
}

// env.globalState must not be null, as it is dereferenced for the editor. hostsItem sets the page
// function only when there is one.
QWidget* hostsPage(const PageEnv& env, bool masked, QWidget* parent)
{
    const Map<QString, QString> hosts = env.container->read(patchClashConfigProvider).hosts;
    // Only the label is masked; the map given to the editor holds the real keys and values.
    widgets::MapInputPage::EntryBuilder title = [masked](const QString& key, const QString&) -> QWidget* {
        QLabel* label = widgets::ListItem::titleText(masked ? maskDomain(key) : key);
        if (masked) {
            QFont font = label->font();
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            label->setFont(font);
        }
        return label;
    };
    widgets::MapInputPage::EntryBuilder subtitle = [masked](const QString&, const QString& value) -> QWidget* {
        if (!masked) {
            return widgets::ListItem::subtitleText(value);
        }
        return widgets::styledLabel(maskIp(value), ui::TextRole::bodyMedium, ui::ColorRole::outline);
    };
    return new widgets::MapInputPage(QStringLiteral("Hosts"), hosts, title, subtitle, *env.globalState,
                                     kHostKeyMaxLength, kHostValueMaxLength, masked, Clock::system(), parent);
}

SettingRow* hostsItem(const PageEnv& env)
{
    auto* row = new SettingRow([env] {
        const l10n::AppLocalizations& l = currentAppLocalizations();
        // The flag is read once per build and captured by both the page and the result handler, so
        // the two agree on whether this page may write.
        const bool masked = hostsMasked(*env.container);
        widgets::OpenDelegate delegate;
        delegate.maxWidth = widgets::OpenDelegate::kEditorMaxWidth;
        delegate.blur = false;
        if (env.globalState) {
            delegate.page = [env, masked](QWidget* parent) { return hostsPage(env, masked, parent); };
        }
        delegate.onResult = [env, masked](const navigation::RouteResult& result) {
            // A masked page never writes. Leaving without a result, or with one of another type,
            // also keeps the stored hosts.
            if (masked || !result || !result->canConvert<Map<QString, QString>>()) {
                return;
            }
            const auto hosts = result->value<Map<QString, QString>>();
            // The whole map is replaced, so entries removed in the editor disappear from the
            // configuration too.
            updatePatch(*env.container, [&](ClashConfig& c) { c.hosts = hosts; });
        };
        return openRow(env, {QStringLiteral("Hosts"), l.hostsDesc(), QStringLiteral("view_list"), true},
                       std::move(delegate));
    });
    // The two watches cover the two inputs of hostsMasked; without either, the row could open its
    // page with an outdated flag.
    row->watch(*env.container, providers::overrideDnsProvider, [](bool on) { return on; });
    return row->watch(*env.container, patchClashConfigProvider, [](const ClashConfig& c) { return c.dns.useHosts; });
}

} // namespace

QList<SettingRow*> generalItems(const PageEnv& env)
{
    state::Container& c = *env.container;
    QList<SettingRow*> rows;
    rows << uaItem(env) << numberRow(env, core_settings::keepAliveInterval, {QStringLiteral("timer"), true})
         << testUrlItem(env) << portItem(env) << hostsItem(env);
    rows << toggleRow(env, core_settings::ipv6, {QStringLiteral("water"), true});
    rows << toggleRow(env, core_settings::allowLan, {QStringLiteral("device_hub")});
    rows << toggleRow(env, core_settings::unifiedDelay, {QStringLiteral("compress"), true});
    // This switch reads, writes and watches networkSettingProvider by hand, unlike its neighbours,
    // which go through toggleRow.
    auto* appendDns = new SettingRow([env] {
        const l10n::AppLocalizations& l = currentAppLocalizations();
        return switchRow(env, {l.appendSystemDns(), l.appendSystemDnsTip(), QStringLiteral("dns"), true},
                         env.container->read(networkSettingProvider).appendSystemDns, [env](bool on) {
                             updateNetwork(*env.container, [on](NetworkProps& n) { n.appendSystemDns = on; });
                         });
    });
    rows << appendDns->watch(c, networkSettingProvider, [](const NetworkProps& n) { return n.appendSystemDns; });
    rows << toggleRow(env, core_settings::findProcessMode, {QStringLiteral("polymer"), true});
    rows << toggleRow(env, core_settings::tcpConcurrent, {QStringLiteral("double_arrow"), true});
    rows << toggleRow(env, core_settings::geodataLoader, {QStringLiteral("memory")});
    return rows;
}

// The environment is copied into the coroutine, since it is needed while the dialog is open.
// Without a global state no dialog is shown.
QCoro::Task<> showPortDialog(PageEnv env, QWidget* context)
{
    if (!env.globalState) {
        co_return;
    }
    // The dialog starts from the ports as they are now and does not follow later changes.
    auto* dialog = new PortDialog(PortValues::of(env.container->read(patchClashConfigProvider)), env.globalState);
    // Written the moment the dialog accepts, while it still exists.
    QObject::connect(dialog, &QDialog::accepted, dialog, [env, dialog] {
        // This result() is the dialog's own optional value, not the integer of QDialog; when it is
        // empty, no ports are written.
        if (dialog->result()) {
            writePorts(*env.container, *dialog->result());
        }
    });
    co_await env.globalState->showCommonDialog(dialog, context);
}

QWidget* configView(const PageEnv& env, QWidget* parent)
{
    QList<QWidget*> items;
    for (SettingRow* row : generalItems(env)) {
        items << row;
    }
    return new widgets::BaseScaffold(currentAppLocalizations().basicConfig(),
                                     widgets::generateListView(widgets::generateSection(items)), {}, parent);
}

} // namespace korvel::settings
