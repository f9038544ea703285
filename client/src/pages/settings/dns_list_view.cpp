/*
 * Builds the DNS settings page from rows that read a value from the configuration patch and write
 * it back through updateDns. A field is passed around as a read and write pair, so the same
 * switch, text and list builders serve the DNS section and its nested fallback filter. Row
 * contents come from lambdas that read the container when they run, and editor pages read it again
 * when they are made. The override switch stands apart, with a provider of its own. The page cuts
 * the flat row list by index, so the order of the rows decides the section they land in.
 */
#include "pages/settings/dns_list_view.h"

#include "l10n/app_localizations.h"
#include "pages/settings/setting_writes.h"
#include "pages/settings/settings_validation.h"
#include "widgets/list_editor.h"
#include "widgets/list_section.h"
#include "widgets/map_editor.h"

#include <QLabel>
#include <QScrollArea>

namespace korvel::settings {

namespace {

using l10n::AppLocalizations;
using l10n::currentAppLocalizations;
using providers::overrideDnsProvider;
using providers::patchClashConfigProvider;

// Length limits handed to the map editor, the first for a policy's key and the second for its
// value.
constexpr int kPolicyKeyMaxLength = 512;
constexpr int kPolicyValueMaxLength = 2048;

using TextsOf = std::function<RowTexts(const AppLocalizations&)>;

// A field of the DNS section or of its fallback filter: how to read it and how to replace it in a copy.
template <class T>
struct DnsField {
    // Returns the value by copy, so a row or an editor can keep it without holding on to the
    // configuration it came from.
    std::function<T(const Dns&)> read;
    // Changes only the Dns it is given; which Dns that is, and storing it afterwards, is left to
    // updateDns.
    std::function<void(Dns&, const T&)> write;
};

// Shared write path of the switch, text and list rows. The other fields keep whatever they hold
// when updateDns runs, so two rows edited one after the other do not undo each other.
template <class T>
void writeDnsField(state::Container& container, const DnsField<T>& field, const T& value)
{
    // The lambda refers to the caller's field and value, so it is good only while this call runs
    // and must not be kept for later.
    updateDns(container, [&](Dns& dns) { field.write(dns, value); });
}

// Ties a row to one field: the selector picks that field out of the whole patch, so the row
// follows its own value and not the rest of the configuration.
template <class T>
SettingRow* watched(const PageEnv& env, SettingRow* row, const DnsField<T>& field)
{
    // The accessor is copied because the selector stays with the row, while the field reference
    // ends with this call.
    auto read = field.read;
    return row->watch(*env.container, patchClashConfigProvider, [read](const ClashConfig& c) { return read(c.dns); });
}

// A boolean field as a switch. The provider and the reader go straight to switchSetting, so this
// builder does not call watched() itself.
SettingRow* switchItem(const PageEnv& env, TextsOf texts, DnsField<bool> field)
{
    // The texts are looked up inside the lambda, not here, so they come from the localizations
    // current when it is called.
    return switchSetting(
        env, patchClashConfigProvider, [texts] { return texts(currentAppLocalizations()); },
        [field](const ClashConfig& c) { return field.read(c.dns); },
        [field](state::Container& c, bool on) { writeDnsField(c, field, on); });
}

// A text field edited in an input dialog. The row shows the stored value as its subtitle, so it
// has to be watched, or it would go on showing the old text after an edit.
SettingRow* inputItem(const PageEnv& env, TextsOf texts, DnsField<QString> field, int maxLength)
{
    // Everything is captured by value: the lambda stays with the row after this function's
    // reference parameters are gone.
    auto* row = new SettingRow([env, texts, field, maxLength] {
        const AppLocalizations& l = currentAppLocalizations();
        const QString value = field.read(env.container->read(patchClashConfigProvider).dns);
        RowTexts t = texts(l);
        // Replaces the subtitle that came with the texts, which is why the callers pass an empty
        // one.
        t.subtitle = value;
        widgets::InputDelegate delegate;
        delegate.title = t.title;
        delegate.value = value;
        delegate.maxLength = maxLength;
        // Empty text is refused here, so a field cannot be cleared through this dialog. The row's
        // title doubles as the field name in the error message.
        delegate.validator = [label = t.title](const QString& text) {
            return notEmptyError(text, label, currentAppLocalizations());
        };
        delegate.onChanged = [env, field](std::optional<QString> text) {
            // No text means that nothing was chosen, and the stored value stays as it is.
            if (text) {
                writeDnsField(*env.container, field, *text);
            }
        };
        return inputRow(env, t, std::move(delegate));
    });
    return watched(env, row, field);
}

// A list field edited on a page of its own. The row's texts do not depend on the list, so unlike
// inputItem it sets up no watch. The editor's title is a separate function because the page looks
// it up when it is made.
SettingRow* listItem(const PageEnv& env, TextsOf texts, DnsField<QList<QString>> field, int maxLength,
                     std::function<QString(const AppLocalizations&)> editorTitle)
{
    auto* row = new SettingRow([env, texts, field, maxLength, editorTitle] {
        widgets::OpenDelegate delegate;
        delegate.maxWidth = widgets::OpenDelegate::kEditorMaxWidth;
        delegate.blur = false;
        // The list page needs a GlobalState by reference; without one the delegate gets no page
        // function.
        if (env.globalState) {
            delegate.page = [env, field, maxLength, editorTitle](QWidget* parent) -> QWidget* {
                // Read when the page is made, not when the row is built: the unwatched row may be
                // older than the last edit, and starting from its old list would drop that edit.
                const QList<QString> items = field.read(env.container->read(patchClashConfigProvider).dns);
                return new widgets::ListInputPage(
                    editorTitle(currentAppLocalizations()), items,
                    [](const QString& text) -> QWidget* { return widgets::ListItem::titleText(text); }, maxLength,
                    *env.globalState, Clock::system(), parent);
            };
        }
        delegate.onResult = [env, field](const navigation::RouteResult& result) {
            // A page left without a result, or with one that is not a list, changes nothing. An
            // empty list is a real result and is written, which clears the field.
            if (result && result->canConvert<QStringList>()) {
                writeDnsField(*env.container, field, QList<QString>(result->toStringList()));
            }
        };
        return openRow(env, texts(currentAppLocalizations()), std::move(delegate));
    });
    return row;
}

// The nameserver policy maps one text to another, so it uses the map editor and cannot go through
// listItem. The rest follows the same pattern: the map is read when the page is made, and the
// result replaces it whole.
SettingRow* policyItem(const PageEnv& env)
{
    auto* row = new SettingRow([env] {
        const AppLocalizations& l = currentAppLocalizations();
        widgets::OpenDelegate delegate;
        delegate.maxWidth = widgets::OpenDelegate::kEditorMaxWidth;
        delegate.blur = false;
        if (env.globalState) {
            delegate.page = [env](QWidget* parent) -> QWidget* {
                const auto policy = env.container->read(patchClashConfigProvider).dns.nameserverPolicy;
                return new widgets::MapInputPage(
                    currentAppLocalizations().nameserverPolicy(), policy,
                    [](const QString& key, const QString&) -> QWidget* { return widgets::ListItem::titleText(key); },
                    [](const QString&, const QString& value) -> QWidget* {
                        // The editor draws a pair through two builders: the key as title text, and
                        // the value here as subtitle text.
                        return widgets::ListItem::subtitleText(value);
                    },
                    *env.globalState, kPolicyKeyMaxLength, kPolicyValueMaxLength, false, Clock::system(), parent);
            };
        }
        delegate.onResult = [env](const navigation::RouteResult& result) {
            // The type asked for must be exactly the map type the page returns; with another type
            // the check fails and the edit is dropped without a message.
            if (result && result->canConvert<Map<QString, QString>>()) {
                const auto policy = result->value<Map<QString, QString>>();
                updateDns(*env.container, [&](Dns& dns) { dns.nameserverPolicy = policy; });
            }
        };
        return openRow(env, {l.nameserverPolicy(), l.nameserverPolicyDesc()}, std::move(delegate));
    });
    return row;
}

// Offers the modes as a choice list. Titles and options are the enum names, not translated texts,
// and the current mode is both the subtitle and the preselected option.
SettingRow* dnsModeItem(const PageEnv& env)
{
    auto* row = new SettingRow([env] {
        const AppLocalizations& l = currentAppLocalizations();
        const DnsMode mode = env.container->read(patchClashConfigProvider).dns.enhancedMode;
        // A mode missing from this list could not be picked here, so a new DnsMode value has to be
        // added by hand.
        const QList<DnsMode> modes{DnsMode::normal, DnsMode::fakeIp, DnsMode::redirHost, DnsMode::hosts};
        auto delegate = widgets::optionsDelegate<DnsMode>(
            l.dnsMode(), modes, mode, [](const DnsMode& m) { return enumName(m); },
            [env](std::optional<DnsMode> chosen) {
                // Without a choice the mode is left alone.
                if (chosen) {
                    updateDns(*env.container, [&](Dns& dns) { dns.enhancedMode = *chosen; });
                }
            });
        return optionsRow(env, {l.dnsMode(), enumName(mode)}, std::move(delegate));
    });
    // The subtitle and the preselection are both taken from the mode when the row is built, so the
    // row has to follow it.
    return row->watch(*env.container, patchClashConfigProvider,
                      [](const ClashConfig& c) { return c.dns.enhancedMode; });
}

// Reads and sets overrideDnsProvider, not a field of the DNS section, so it bypasses DnsField and
// updateDns. Switching it leaves the section's values untouched.
SettingRow* overrideItem(const PageEnv& env)
{
    auto* row = new SettingRow([env] {
        const AppLocalizations& l = currentAppLocalizations();
        return switchRow(env, {l.overrideDns(), l.overrideDnsDesc()}, env.container->read(overrideDnsProvider),
                         [env](bool on) { env.container->notifier(overrideDnsProvider).setState(on); });
    });
    // The provider's state is the bool itself, so the selector passes it through unchanged.
    return row->watch(*env.container, overrideDnsProvider, [](bool on) { return on; });
}

// Field accessors, one per row.
#define KORVEL_DNS_FIELD(Type, path)                                                                                   \
    DnsField<Type>                                                                                                     \
    {                                                                                                                  \
        [](const Dns& d) { return d.path; }, [](Dns& d, const Type& v) { d.path = v; }                                 \
    }

} // namespace

// The rows are made without a parent, so the caller has to place them in widgets that own them.
// dnsListView relies on positions: 0 is the override switch, 1 to 15 the options, 16 to 20 the
// fallback filter.
QList<SettingRow*> dnsRows(const PageEnv& env)
{
    using Texts = QList<QString>;
    // Joins a title getter and a subtitle getter into one TextsOf, so both are resolved again for
    // the localizations of each call.
    auto t = [](auto title, auto subtitle) -> TextsOf {
        return [title, subtitle](const AppLocalizations& l) { return RowTexts{title(l), subtitle(l)}; };
    };
    // Stands for a row without a subtitle.
    auto none = [](const AppLocalizations&) { return QString(); };
    // For names that are the same in every language. Only the pointer is captured, so the text
    // must be a string literal or live as long as the row.
    auto fixed = [](const char* text) { return [text](const AppLocalizations&) { return QString::fromUtf8(text); }; };
    QList<SettingRow*> rows;
    rows << overrideItem(env);
    rows << switchItem(env, t([](auto& l) { return l.status(); }, [](auto& l) { return l.statusDesc(); }),
                       KORVEL_DNS_FIELD(bool, enable));
    rows << inputItem(env, t([](auto& l) { return l.listen(); }, none), KORVEL_DNS_FIELD(QString, listen), 255);
    rows << switchItem(env, t([](auto& l) { return l.useHosts(); }, none), KORVEL_DNS_FIELD(bool, useHosts));
    rows << switchItem(env, t([](auto& l) { return l.useSystemHosts(); }, none),
                       KORVEL_DNS_FIELD(bool, useSystemHosts));
    rows << switchItem(env, t(fixed("IPv6"), none), KORVEL_DNS_FIELD(bool, ipv6));
    rows << switchItem(env, t([](auto& l) { return l.respectRules(); }, [](auto& l) { return l.respectRulesDesc(); }),
                       KORVEL_DNS_FIELD(bool, respectRules));
    rows << switchItem(env, t(fixed("PreferH3"), [](auto& l) { return l.preferH3Desc(); }),
                       KORVEL_DNS_FIELD(bool, preferH3));
    rows << dnsModeItem(env);
    rows << inputItem(env, t([](auto& l) { return l.fakeipRange(); }, none), KORVEL_DNS_FIELD(QString, fakeIpRange),
                      64);
    rows << listItem(env, t([](auto& l) { return l.fakeipFilter(); }, none), KORVEL_DNS_FIELD(Texts, fakeIpFilter), 512,
                     [](auto& l) { return l.fakeipFilter(); });
    rows << listItem(
        env, t([](auto& l) { return l.defaultNameserver(); }, [](auto& l) { return l.defaultNameserverDesc(); }),
        KORVEL_DNS_FIELD(Texts, defaultNameserver), 2048, [](auto& l) { return l.defaultNameserver(); });
    rows << policyItem(env);
    rows << listItem(env, t([](auto& l) { return l.nameserver(); }, [](auto& l) { return l.nameserverDesc(); }),
                     KORVEL_DNS_FIELD(Texts, nameserver), 2048, [](auto& l) { return l.nameserver(); });
    rows << listItem(env, t([](auto& l) { return l.fallback(); }, [](auto& l) { return l.fallbackDesc(); }),
                     KORVEL_DNS_FIELD(Texts, fallback), 2048, [](auto& l) { return l.fallback(); });
    rows << listItem(env,
                     t([](auto& l) { return l.proxyNameserver(); }, [](auto& l) { return l.proxyNameserverDesc(); }),
                     KORVEL_DNS_FIELD(Texts, proxyServerNameserver), 2048, [](auto& l) { return l.proxyNameserver(); });
    // The fallback filter begins here, at index 16. The field macro takes a member path, so a
    // nested field such as fallbackFilter.geoip needs no accessor of its own.
    rows << switchItem(env, t(fixed("Geoip"), none), KORVEL_DNS_FIELD(bool, fallbackFilter.geoip));
    rows << inputItem(env, t([](auto& l) { return l.geoipCode(); }, none),
                      KORVEL_DNS_FIELD(QString, fallbackFilter.geoipCode), 16);
    rows << listItem(env, t(fixed("Geosite"), none), KORVEL_DNS_FIELD(Texts, fallbackFilter.geosite), 128,
                     fixed("Geosite"));
    rows << listItem(env, t([](auto& l) { return l.ipcidr(); }, none), KORVEL_DNS_FIELD(Texts, fallbackFilter.ipcidr),
                     64, [](auto& l) { return l.ipcidr(); });
    rows << listItem(env, t([](auto& l) { return l.domain(); }, none), KORVEL_DNS_FIELD(Texts, fallbackFilter.domain),
                     512, [](auto& l) { return l.domain(); });
    return rows;
}

// Sorts the flat list from dnsRows into the override switch and two titled sections.
QWidget* dnsListView(const PageEnv& env, QWidget* parent)
{
    const AppLocalizations& l = currentAppLocalizations();
    const QList<SettingRow*> rows = dnsRows(env);
    QList<QWidget*> options;
    // Both bounds are fixed: an option added before the filter rows moves them all by one, so this
    // limit and the start of the next loop must grow together. Otherwise the last option would
    // appear under the fallback filter.
    for (int i = 1; i <= 15; ++i) {
        options << rows[i];
    }
    QList<QWidget*> filter;
    // Runs to the end of the list, so a filter row appended in dnsRows needs no change here.
    for (int i = 16; i < rows.size(); ++i) {
        filter << rows[i];
    }
    QList<QWidget*> items{rows[0]};
    items << widgets::generateSection(options, l.options());
    items << widgets::generateSection(filter, l.fallbackFilter());
    return widgets::generateListView(items, parent);
}

} // namespace korvel::settings
