// The theme page, the override scripts page with its editor (find panel, selection toolbar), the chain proxy page
// with its edit page, and the added rules with the rule dialog, over stand-in settings, scripts, rules and a stored
// chain proxy list.

#include "gallery.h"

#include "l10n/app_localizations.h"
#include "database/database.h"
#include "navigation/dialog_route.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "pages/settings/added_rules_view.h"
#include "pages/code_editor/editor_page.h"
#include "pages/code_editor/find_panel.h"
#include "pages/settings/rule_dialog.h"
#include "pages/settings/landing_proxy_view.h"
#include "pages/settings/scripts_view.h"
#include "pages/settings/theme_view.h"
#include "providers/database_providers.h"
#include "providers/setting_providers.h"
#include "storage/prefs_cipher.h"
#include "ui/dropdown_field.h"
#include "ui/text_field.h"
#include "util/detached.h"

#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTemporaryDir>

namespace korvel::gallery {
namespace {

using settings::LandingProxy;

// The scripts and rules notifiers open the database even when their list is given; scratch files for the run.
database::Database* scratchDatabase(const QString& name)
{
    // Made on the first call and shared by later ones, so one name leads to the same file all
    // through the run; QTemporaryDir removes the directory when it is destroyed at exit.
    static QTemporaryDir dir;
    static QMap<QString, database::Database*> open;
    // One Database per name. A second request gets the pointer already in the map, so two
    // containers that ask for the same name see each other's rows. The map keeps plain pointers
    // for later callers, so no caller may delete what it gets.
    if (!open.contains(name)) {
        open.insert(name, new database::Database(
                              dir.filePath(name + QStringLiteral(".sqlite")),
                              database::SanitizedFlag{[](QString) -> QCoro::Task<std::optional<bool>> {
                                                          // Reading the flag answers true and writing it
                                                          // reports success without keeping anything, so no
                                                          // real preference is touched.
                                                          co_return std::optional<bool>(true);
                                                      },
                                                      [](QString, bool) -> QCoro::Task<bool> { co_return true; }}));
    }
    return open.value(name);
}

// Ids and times fixed once a run, so each picture of the page shows the same stored pair.
const QList<Script>& standInScripts()
{
    // standIn() points its profile at the last script's id. That id matches the stored row only
    // because later calls return this same list instead of creating new scripts.
    static const QList<Script> scripts{
        Script::create(QStringLiteral("Hide the ad groups")),
        Script::create(QStringLiteral("Route streaming through the Japan group and keep every other service on the "
                                      "automatic selection")),
    };
    return scripts;
}

// The list comes by value because a coroutine keeps its parameters in its own frame, while a
// reference could dangle after the first suspension. The done pointer gets no such protection and
// must outlive the whole write.
QCoro::Task<> storeScripts(state::Container* container, QList<Script> scripts, bool* done)
{
    // Each put is awaited before the next begins, so done turns true only after the last one. If a
    // put throws, done stays false and the waiting caller runs into its deadline.
    for (const Script& script : scripts) {
        co_await container->notifier(providers::scriptsProvider).put(script);
    }
    *done = true;
}

// The scripts notifier reads its list from the database, so the stand-ins are written there once, through a
// container of their own and to the end, before a page reads them: no later answer of the database can then
// replace them by the empty list it held before.
void storeScriptsOnce()
{
    static bool stored = false;
    if (stored) {
        return;
    }
    // Set before the event loop turns below: code run from there that comes back here returns at
    // once instead of starting a second write. The flag says that storing has begun, not that it
    // has ended.
    stored = true;
    QList<state::Override> overrides = providers::buildConfigOverrides(Config{});
    // The same name as in standIn(), and so the same Database object. It is the only link between
    // this writer and the containers that the pages read from.
    overrides << providers::databaseProvider.overrideWithValue(scratchDatabase(QStringLiteral("scripts")));
    // Lives as long as the gallery run.
    auto* writer = new state::Container(overrides);
    // Static, so the coroutine's pointer stays valid even if the loop below gives up and the write
    // ends after this function has returned. The owner beside it is static for the same reason.
    static bool done = false;
    static QObject owner;
    detached(storeScripts(writer, standInScripts(), &done), &owner);
    QDeadlineTimer deadline(10'000);
    // The wait turns the event loop rather than sleeping, so work that arrives as events can go
    // on. A pass ends after about 10 ms or when nothing is pending, and then both conditions are
    // checked again. After ten seconds the function returns without an error and the page shows
    // whatever has been stored.
    while (!done && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// With factoryTheme the config keeps its defaults; without it the colour and text scale are
// replaced. Each call makes a container of its own, so settings changed on one page do not reach
// another, while the scripts database is shared by them all.
settings::PageEnv standIn(bool factoryTheme)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    Config config;
    if (!factoryTheme) {
        config.themeProps.primaryColor = 0xFFABD397;
        // The page with the marked colour long-presses this same value, so the two must be changed
        // together.
        config.themeProps.primaryColors.append(0xFFE91E63);
        config.themeProps.textScale = TextScale{true, 1.15};
    }
    QList<state::Override> overrides = providers::buildConfigOverrides(config);
    const QList<Script> scripts = standInScripts();
    Profile subscription;
    subscription.id = Profile::accountProfileId;
    subscription.overwriteType = OverwriteType::script;
    // The profile runs the last script, the one with the long name, so one of the two stored
    // scripts is in use by a profile and the other is not.
    subscription.scriptId = scripts.last().id;
    overrides << providers::databaseProvider.overrideWithValue(scratchDatabase(QStringLiteral("scripts")))
              << providers::profilesProvider.overrideWithValue(QList<Profile>{subscription});
    // Stands before the container below is made, so nothing in that container can have read the
    // list while the rows were still being written.
    storeScriptsOnce();
    // Lives as long as the gallery run.
    auto* container = new state::Container(overrides);
    return settings::PageEnv{container, nullptr, nullptr};
}

// Only builds a path and creates no file: the id "7" gives korvel-gallery-7.js in the system's
// temporary directory. The scripts view gets this function as a pointer and can call it for any
// script.
QString scriptPath(const QString& id) { return QDir::temp().filePath(QStringLiteral("korvel-gallery-%1.js").arg(id)); }

KORVEL_GALLERY_PAGE("settings-theme", "Theme view",
                    [](PageContext&) -> QWidget* { return settings::themeView(standIn(true)); });
KORVEL_GALLERY_PAGE("settings-theme-custom", "Theme view, own colour and text scale",
                    [](PageContext&) -> QWidget* { return settings::themeView(standIn(false)); });
KORVEL_GALLERY_PAGE("settings-theme-marked", "Theme view, a colour marked for deletion", [](PageContext&) -> QWidget* {
    auto* view = new settings::ThemeView(standIn(false), settings::ThemeDialogs{});
    // Goes through the controller instead of a simulated press, so the mark is set before the page
    // is first shown. The colour is in the palette because standIn(false) appends it.
    view->controller()->longPress(0xFFE91E63);
    return view;
});

// The dashboard's card opens it 400 wide over its blurred barrier.
KORVEL_GALLERY_PAGE("settings-scripts", "Override scripts", [](PageContext& ctx) -> QWidget* {
    // Made here, not in the sheet: writing the stand-in scripts turns the event loop.
    const settings::PageEnv env = standIn(true);
    return sideSheetScene(
        ctx, QStringLiteral("dashboard-ready"),
        [env] { return new settings::ScriptsView(env, &scriptPath, settings::ScriptsHooks{}); }, 400, true,
        [](QWidget* page) {
            // The sheet is ready when it has one card for each stored script, here two. The cast
            // holds because the function passed before this one makes a ScriptsView and nothing
            // else.
            return static_cast<settings::ScriptsView*>(page)->cards().size() == standInScripts().size();
        });
});
code_editor::EditorPage* scriptEditor()
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    settings::EditorProps props;
    props.title = QStringLiteral("Hide the ad groups");
    // Other pages depend on this text: one searches it for "config", another selects columns 6 to
    // 10 of its second line. Changing the wording changes what those pictures show.
    props.content = QStringLiteral(
        "// Drops every group whose name mentions ads.\nconst main = (config) => {\n  const groups = "
        "config[\"proxy-groups\"] ?? [];\n  config[\"proxy-groups\"] = groups.filter((g) => !/ads/i.test(g.name));\n"
        "  return config;\n}\n");
    props.languages = {settings::EditorLanguage::javaScript};
    return new code_editor::EditorPage(props);
}

KORVEL_GALLERY_PAGE("settings-script-editor", "Script editor", [](PageContext&) -> QWidget* { return scriptEditor(); });
KORVEL_GALLERY_PAGE("settings-script-editor-find", "Script editor, finding (one row, or two lines on a phone)",
                    [](PageContext& ctx) -> QWidget* {
                        code_editor::EditorPage* page = scriptEditor();
                        page->openFind();
                        // The panel is opened first and its field filled once the page is on
                        // screen. The search text occurs four times in the script: as the
                        // parameter, before each of the two brackets, and in the return line.
                        ctx.afterShow([page] { page->findPanel()->input()->setText(QStringLiteral("config")); });
                        return page;
                    });
KORVEL_GALLERY_PAGE("settings-script-editor-selection", "Script editor, the selection toolbar over a selection",
                    [](PageContext& ctx) -> QWidget* {
                        code_editor::EditorPage* page = scriptEditor();
                        // Waits for the page to be shown because the pixel position of a character
                        // is known only once the editor has its final size and font layout.
                        ctx.afterShow([page] {
                            QsciScintilla* editor = page->editor();
                            editor->setSelection(1, 6, 1, 10);
                            // setSelection leaves the caret at the end of the range, so this is
                            // the offset just after "main" and the toolbar is placed from there.
                            const long at = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
                            // These two messages take the position as their second argument and
                            // ignore the first, hence the 0UL.
                            const QPoint point(static_cast<int>(editor->SendScintilla(
                                                   QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, at)),
                                               static_cast<int>(editor->SendScintilla(
                                                   QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, at)));
                            // The point counts from the corner of the area where the text is
                            // drawn, so it is mapped from the viewport and not from the editor
                            // with its frame.
                            page->showSelectionMenu(editor->viewport()->mapTo(page, point));
                        });
                        return page;
                    });

// Writes two proxies to text with the cipher and returns hooks whose load yields that text, so the
// view has to read and decode it as it would a stored list. No other hook is set.
settings::LandingProxyHooks storedProxies()
{
    // The view reads with the client's own key.
    static const storage::PrefsCipher cipher;
    settings::LandingProxyStore store;
    LandingProxy tokyo;
    tokyo.id = QStringLiteral("1");
    tokyo.label = QStringLiteral("Japan landing");
    tokyo.ip = QStringLiteral("203.0.113.8");
    tokyo.port = 1080;
    tokyo.username = QStringLiteral("me");
    // Has neither a label nor a user name, unlike the first one, so the list shows a row of each
    // kind.
    LandingProxy plain;
    plain.id = QStringLiteral("2");
    plain.ip = QStringLiteral("proxy.example.com");
    plain.port = 3128;
    plain.protocol = QStringLiteral("http");
    store.items << tokyo << plain;
    // Must be the id of one of the items above for a row to be the active one.
    store.activeId = tokyo.id;
    settings::LandingProxyHooks hooks;
    // Turned to text here so that the hook holds a plain string and needs neither the store nor
    // the cipher later.
    const QString text = store.toText(cipher);
    hooks.load = [text]() -> QCoro::Task<std::optional<QString>> {
        // A capture lives in the lambda object and not in the coroutine's frame; the local copy
        // belongs to the coroutine itself.
        const std::optional<QString> stored = text;
        co_return stored;
    };
    return hooks;
}

// The dashboard's chain-proxy card opens the view 400 wide over its blurred barrier.
QWidget* chainProxyScene(PageContext& ctx, std::function<settings::LandingProxyHooks()> hooks)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    // The hooks come as a function that is called when the sheet is built. The ready check asks
    // only whether loading has ended, not for a number of rows, so it suits the filled list and
    // the empty one alike.
    return sideSheetScene(
        ctx, QStringLiteral("dashboard-ready"),
        [hooks] { return new settings::LandingProxyView(settings::PageEnv{}, hooks()); }, 400, true,
        [](QWidget* page) { return !static_cast<settings::LandingProxyView*>(page)->controller()->isLoading(); });
}

KORVEL_GALLERY_PAGE("settings-chain-proxy", "Chain proxy",
                    [](PageContext& ctx) -> QWidget* { return chainProxyScene(ctx, storedProxies); });
KORVEL_GALLERY_PAGE("settings-chain-proxy-empty", "Chain proxy, none configured", [](PageContext& ctx) -> QWidget* {
    return chainProxyScene(ctx, [] { return settings::LandingProxyHooks{}; });
});
KORVEL_GALLERY_PAGE("settings-chain-proxy-edit", "Chain proxy edit page", [](PageContext&) -> QWidget* {
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    auto* page = new settings::LandingProxyEditPage(std::nullopt, Clock::system());
    // Saving the untouched form before it is shown makes the picture show how the page answers a
    // save with nothing filled in.
    page->save();
    return page;
});
// Editing an HTTP proxy with the protocol list open. The list is a popup window of its own; the picture shows a
// copy of it over the page where it opened (the gallery photographs the page's window alone).
KORVEL_GALLERY_PAGE("settings-chain-proxy-edit-protocol", "Chain proxy edit page, choosing the protocol",
                    [](PageContext& ctx) -> QWidget* {
                        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
                        LandingProxy proxy;
                        proxy.id = QStringLiteral("2");
                        proxy.ip = QStringLiteral("proxy.example.com");
                        proxy.port = 3128;
                        proxy.protocol = QStringLiteral("http");
                        auto* page = new settings::LandingProxyEditPage(proxy, Clock::system());
                        ctx.afterShow([page] {
                            ui::DropdownField* protocol = page->protocolBox();
                            protocol->showPopup();
                            QWidget* list = protocol->popup();
                            // Without a popup there is nothing to copy, and the picture shows the
                            // page alone.
                            if (!list) {
                                return;
                            }
                            auto* copy = new QLabel(page);
                            copy->setPixmap(list->grab());
                            // The list's corner goes to screen coordinates and from there to the
                            // page's. With the page at (100, 50) and the list at (130, 250) on the
                            // screen, the copy lies at (30, 200).
                            copy->setGeometry(
                                QRect(page->mapFromGlobal(list->mapToGlobal(QPoint(0, 0))), list->size()));
                            // A child added to a parent that is already visible stays hidden until
                            // it is shown itself; raising it puts it above the form's fields.
                            copy->show();
                            copy->raise();
                        });
                        return page;
                    });

Rule standInRule(const char* action, const char* content, const char* target, qint64 id)
{
    Rule rule;
    rule.id = id;
    rule.ruleAction = ruleActionFromValue(QString::fromUtf8(action)).value_or(RuleAction::DOMAIN);
    rule.content = QString::fromUtf8(content);
    rule.ruleTarget = QString::fromUtf8(target);
    return rule;
}

// The ids run from 5 down to 1 so that the stored list reads 1 to 5 from the top. rulesPage()
// waits for exactly five rows and must be changed along with this list.
QList<Rule> standInRules()
{
    // Each goes first when stored, so the last one stored heads the list.
    return {standInRule("DOMAIN", "a-very-long-host-name.internal.example.org", "MATCH", 5),
            standInRule("GEOSITE", "category-ads-all", "Proxy", 4), standInRule("IP-CIDR", "10.0.0.0/8", "DIRECT", 3),
            standInRule("DOMAIN-KEYWORD", "tracker", "REJECT", 2),
            standInRule("DOMAIN-SUFFIX", "example.com", "DIRECT", 1)};
}

QCoro::Task<> storeRules(state::Container* container, QList<Rule> rules)
{
    // Awaiting each put before the next keeps the order of storing, which decides the order of the
    // rows.
    for (const Rule& rule : rules) {
        co_await container->notifier(providers::globalRulesProvider).put(rule);
    }
}

settings::PageEnv rulesStandIn(bool empty)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    QList<state::Override> overrides = providers::buildConfigOverrides(Config{});
    // The empty page needs a database of its own. Just skipping the writes would not do, since the
    // "rules" one is shared and holds rows once another page has been opened.
    overrides << providers::databaseProvider.overrideWithValue(
        scratchDatabase(empty ? QStringLiteral("no-rules") : QStringLiteral("rules")));
    // Lives as long as the gallery run.
    auto* container = new state::Container(overrides);
    // Unlike the scripts, these writes are not waited for here: the page may be built first and
    // gets its rows as they are stored.
    if (!empty) {
        static QObject owner;
        detached(storeRules(container, standInRules()), &owner);
    }
    return settings::PageEnv{container, nullptr, nullptr};
}

QWidget* rulesPage(PageContext& ctx, bool empty)
{
    auto* view = new settings::AddedRulesView(rulesStandIn(empty));
    if (!empty) {
        const QPointer<settings::AddedRulesView> shown(view);
        // The wait also ends when the view is gone, because the guarded pointer is then null;
        // otherwise it could never see five rows. The empty page skips the wait altogether.
        ctx.waitFor([shown] { return !shown || shown->rows().size() == 5; });
    }
    return view;
}

KORVEL_GALLERY_PAGE("settings-added-rules", "Added rules, one that cannot be used globally",
                    [](PageContext& ctx) -> QWidget* { return rulesPage(ctx, false); });
KORVEL_GALLERY_PAGE("settings-added-rules-empty", "Added rules, none",
                    [](PageContext& ctx) -> QWidget* { return rulesPage(ctx, true); });

QWidget* ruleDialogPage(PageContext& ctx, bool invalid)
{
    auto* navigator = new navigation::Navigator;
    navigator->push(new navigation::PageRoute(
        [](QWidget* parent) { return new settings::AddedRulesView(rulesStandIn(false), parent); }, ctx.isMobile()));
    // Runs after this function has returned, so both values are captured by copy. The rules page
    // already lies in the navigator by then and the dialog is pushed on top of it.
    ctx.afterShow([navigator, invalid] {
        std::optional<Rule> rule;
        if (invalid) {
            rule = standInRule("DOMAIN-SUFFIX", "example.com", "DIRECT", 1);
        }
        auto* dialog = new settings::RuleDialog(rule, nullptr);
        if (invalid) {
            // As if typed: the field and its check both get the text.
            dialog->contentField()->setText(QStringLiteral("a.com,DIRECT"));
            dialog->controller().content().setText(QStringLiteral("a.com,DIRECT"));
            // Submitted before the dialog is pushed, so it opens with the refusal already showing.
            dialog->submit();
        }
        navigator->push(new navigation::DialogRoute(dialog, true, true));
    });
    return navigator;
}

KORVEL_GALLERY_PAGE("settings-rule-dialog", "Rule dialog, a new rule",
                    [](PageContext& ctx) { return ruleDialogPage(ctx, false); });
KORVEL_GALLERY_PAGE("settings-rule-dialog-error", "Rule dialog, editing, a comma refused",
                    [](PageContext& ctx) { return ruleDialogPage(ctx, true); });

} // namespace
} // namespace korvel::gallery
