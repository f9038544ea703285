// The home screens' views over stand-in state: the proxies tab view with a few groups, choices and delays of every
// kind, the logs view with lines of every level (the empty forms as well), and the connections list and detail as
// the connections page paints them (the page itself reads the running core).

#include "gallery.h"

#include "async/clock.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "pages/home/connections_view.h"
#include "pages/home/logs_view.h"
#include "pages/home/proxies_tab_view.h"
#include "providers/core_derived_state.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "ui/theme.h"
#include "widgets/page_scaffold.h"
#include "widgets/sheet_scaffold.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

// The texts of the English catalogue, also when this page is rendered alone.
void english() { l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }

// Gives each member the same type and leaves its third value unset, so pages that need other
// member types have to fill the group themselves. An empty member list yields a group with no
// entries.
Group group(const QString& name, GroupType type, const QList<QString>& members)
{
    Group g;
    g.name = name;
    g.type = type;
    g.hidden = false;
    for (const QString& m : members) {
        g.all.append(Proxy{m, QStringLiteral("Shadowsocks"), std::nullopt});
    }
    return g;
}

// The container and clock live as long as the page.
struct SceneState : QObject {
    // Null until a page function fills it. The views receive it dereferenced, so it has to be set
    // before a view is built and must not be replaced while that view lives.
    std::unique_ptr<state::Container> container;
    ManualClock clock;
};

// Builds the container that the proxies pages and proxiesScene share; the caller owns it. With
// empty set, only the group list is emptied: the choice and the delays are still filled in, so the
// empty page differs from the full one in nothing but its groups. No texts are loaded here, which
// is why proxiesPage calls english() first.
std::unique_ptr<state::Container> proxiesSceneOf(bool empty)
{
    QList<QString> members;
    const QStringList places = {QStringLiteral("🇭🇰 Hong Kong"), QStringLiteral("🇯🇵 Tokyo"),
                                QStringLiteral("🇸🇬 Singapore"), QStringLiteral("🇺🇸 Los Angeles"),
                                QStringLiteral("🇩🇪 Frankfurt")};
    // The place repeats every five names while the number runs on, which keeps all fourteen names
    // distinct. For i = 6 the place is 6 % 5 = 1 and the number 7, giving "🇯🇵 Tokyo 07"; the last
    // one is "🇺🇸 Los Angeles 14".
    for (int i = 0; i < 14; ++i) {
        members.append(QStringLiteral("%1 %2").arg(places.at(i % places.size())).arg(i + 1, 2, 10, QLatin1Char('0')));
    }
    // The groups overlap on purpose of the slices: Auto takes members 01 to 06, Streaming 04 to 11
    // and Spread 01 to 04. Delays are keyed by proxy name, so a proxy has the same delay in each
    // group that lists it.
    const QList<Group> groups =
        empty ? QList<Group>{}
              : QList<Group>{group(QStringLiteral("🚀 Proxy"), GroupType::Selector, members),
                             group(QStringLiteral("♻️ Auto"), GroupType::URLTest, members.mid(0, 6)),
                             group(QStringLiteral("🎬 Streaming"), GroupType::Selector, members.mid(3, 8)),
                             group(QStringLiteral("Spread"), GroupType::LoadBalance, members.mid(0, 4))};
    Map<QString, QString> selected;
    // The key has to equal the group's name above, emoji included. The choice is the second
    // member, "🇯🇵 Tokyo 02"; the other groups get no entry in this map.
    selected.insert(QStringLiteral("🚀 Proxy"), members.value(1));
    QHash<QString, std::optional<qint64>> delays;
    const QList<std::optional<qint64>> kinds = {86, 742, -1, 0, std::nullopt, 143, 512, 61};
    // Eight kinds are spread over fourteen names, so each kind occurs at least once and the first
    // six occur twice: member 09 has index 8, wraps to 0 and gets 86 again. Member 05 is stored
    // with an empty value, which is not the same as having no entry.
    for (int i = 0; i < members.size(); ++i) {
        delays.insert(members.at(i), kinds.at(i % kinds.size()));
    }
    // The lambdas capture the groups and the choice by value, because the container outlives this
    // function and its locals.
    auto container = std::make_unique<state::Container>(QList<state::Override>{
        providers::groupsProvider.overrideWithValue(groups),
        providers::currentGroupsStateProvider.overrideWith([groups](state::Ref&) { return GroupsState{groups}; }),
        providers::selectedMapProvider.overrideWith([selected](state::Ref&) { return selected; }),
        providers::currentProfileProvider.overrideWith([](state::Ref&) { return std::optional<Profile>(); }),
    });
    DelayMap map;
    Map<QString, std::optional<qint64>> byProxy;
    for (auto it = delays.begin(); it != delays.end(); ++it) {
        byProxy.insert(it.key(), it.value());
    }
    // Delays are filed first by test URL, then by proxy name. The URL is read from the container
    // itself instead of being written out here, so the container has to exist before the map can
    // be filled; under another key the delays would not belong to that URL.
    map.insert(container->read(providers::realTestUrlProvider(std::nullopt)), byProxy);
    container->notifier(providers::delayDataSourceProvider).setState(map);
    return container;
}

// The texts are loaded first because the title is read from the current catalogue further down.
QWidget* proxiesPage(bool empty)
{
    english();
    auto* holder = new SceneState;
    holder->container = proxiesSceneOf(empty);
    auto* view = new home::ProxiesTabView(*holder->container, nullptr);
    // In the page the client's proxies route shows: the tab view under its titled bar.
    widgets::CommonScaffoldProps props;
    props.title = l10n::AppLocalizations::current()->proxies();
    props.body = view;
    auto* page = new widgets::CommonScaffold(std::move(props));
    // The view works on the holder's container, so the holder must not die when this function
    // returns. As a child of the page it is deleted together with it.
    holder->setParent(page);
    return page;
}

QWidget* logsPage(bool empty)
{
    english();
    auto* holder = new SceneState;
    // No overrides here: the empty form shows the log provider just as a new container creates it.
    holder->container = std::make_unique<state::Container>();
    if (!empty) {
        auto& logs = holder->container->notifier(providers::logsProvider);
        const QList<QPair<LogLevel, QString>> lines = {
            {LogLevel::info,
             QStringLiteral("[TCP] 127.0.0.1:50312 --> www.example.com:443 match Match using 🇯🇵 Tokyo 02")},
            {LogLevel::debug, QStringLiteral("[DNS] resolve api.example.org from cache")},
            {LogLevel::warning,
             QStringLiteral("[TCP] dial 🇭🇰 Hong Kong 01 (match Match) to cdn.example.net:80 error: i/o timeout")},
            {LogLevel::error, QStringLiteral("[Provider] pull error: 404 Not Found")},
            {LogLevel::info, QStringLiteral("[APP] Apply profile 1 done")},
        };
        for (const auto& [level, text] : lines) {
            Log log;
            log.logLevel = level;
            log.payload = text;
            // The level's number becomes the last digit of the minutes, so it has to stay a single
            // digit: a value of 2 gives 06:02:12. The times follow the level and not the line
            // order, and the info lines share one time.
            log.dateTime = QStringLiteral("2026-12-15 06:0%1:12").arg(static_cast<int>(level));
            logs.addLog(log);
        }
    }
    auto* view = new home::LogsView(*holder->container, nullptr, holder->clock);
    // Children are deleted only after the view's own destructor has run, so the container and the
    // clock are still there while the view is taken down.
    holder->setParent(view);
    return view;
}

// Each call builds a new list with start times counted from that moment. The rows cover a chain of
// two, a direct connection, an empty process name and a rejected connection without traffic.
QList<TrackerInfo> standInConnections()
{
    struct Row {
        const char* host;
        const char* port;
        const char* process;
        // The node comes first and the group that chose it after it; the order is passed on
        // unchanged.
        QList<QString> chains;
        qint64 up;
        qint64 down;
        int minutes;
    };
    const QList<Row> rows = {
        {"www.example.com",
         "443",
         "browser.exe",
         {QStringLiteral("🇯🇵 Tokyo 02"), QStringLiteral("🚀 Proxy")},
         18'400,
         2'310'000,
         1},
        {"api.example.org", "443", "mail.exe", {QStringLiteral("DIRECT")}, 3'100, 12'800, 4},
        {"cdn.example.net",
         "80",
         "",
         {QStringLiteral("🇭🇰 Hong Kong 01"), QStringLiteral("🎬 Streaming")},
         920'000,
         48'000'000,
         12},
        {"updates.example.com", "443", "updater.exe", {QStringLiteral("REJECT")}, 0, 0, 0},
    };
    QList<TrackerInfo> out;
    // Taken once, so the ages of all rows are measured from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        TrackerInfo info;
        info.id = QString::number(i + 1);
        info.upload = row.up;
        info.download = row.down;
        // The five extra seconds put each age just past a full minute, so a short delay before
        // painting does not change the minute. Twelve minutes become 725 seconds, and the row with
        // zero minutes started five seconds ago.
        info.start = now.addSecs(-60LL * row.minutes - 5);
        info.metadata.network = QStringLiteral("tcp");
        info.metadata.host = QString::fromUtf8(row.host);
        info.metadata.destinationPort = QString::fromLatin1(row.port);
        info.metadata.sourceIP = QStringLiteral("127.0.0.1");
        info.metadata.sourcePort = QString::number(50312 + i);
        info.metadata.process = QString::fromLatin1(row.process);
        info.chains = row.chains;
        info.rule = QStringLiteral("Match");
        out.append(info);
    }
    return out;
}

QWidget* connectionsPage()
{
    english();
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    auto* model = new home::ConnectionsModel;
    model->setConnections(standInConnections());
    QListView* list = home::connectionsList(model);
    // A Qt item view does not own its model, so the model is made a child of the list to be
    // deleted with it.
    model->setParent(list);
    auto* closeAll =
        widgets::appBarIconButton(QStringLiteral("cleaning_services"), ui::Theme::app().color(ui::ColorRole::onSurface),
                                  QStringLiteral("closeAllConnections"));
    widgets::CommonScaffoldProps props;
    props.title = texts.connections();
    props.body = list;
    props.actions = {closeAll};
    AppBarSearchState search;
    search.autoAddSearch = true;
    props.searchState = search;
    return new widgets::CommonScaffold(std::move(props));
}

// The detail as a row's tap opens it over the list: a page with its bar and back button in the mobile layout, a
// side sheet otherwise.
QWidget* connectionDetailPage(PageContext& ctx)
{
    english();
    auto* navigator = new navigation::Navigator;
    navigator->push(new navigation::PageRoute(
        [](QWidget* parent) {
            QWidget* list = connectionsPage();
            // connectionsPage builds its page without a parent, so the route's parent is set here.
            list->setParent(parent);
            return list;
        },
        ctx.isMobile()));
    // The detail is opened only once the page is shown, over a list that is already there. The
    // lambda keeps a plain pointer, so the navigator must still exist at that time.
    ctx.afterShow([navigator] {
        // A fresh copy of the list's first row, independent of the model behind the list.
        const TrackerInfo info = standInConnections().first();
        navigation::showExtend(navigator, [info](QWidget* parent, navigation::SheetType type) -> QWidget* {
            const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
            return new widgets::AdaptiveSheetScaffold(type, home::buildConnectionDetail(info),
                                                      texts.details(texts.connection()), {}, parent);
        });
    });
    return navigator;
}

KORVEL_GALLERY_PAGE("home-connections", "Connections list", [](PageContext&) { return connectionsPage(); });
KORVEL_GALLERY_PAGE("home-connection-detail", "Connection detail", connectionDetailPage);
KORVEL_GALLERY_PAGE("home-proxies", "Proxies tab view", [](PageContext&) { return proxiesPage(false); });
KORVEL_GALLERY_PAGE("home-proxies-empty", "Proxies tab view, no groups",
                    [](PageContext&) { return proxiesPage(true); });
KORVEL_GALLERY_PAGE("home-logs", "Logs view", [](PageContext&) { return logsPage(false); });
KORVEL_GALLERY_PAGE("home-logs-empty", "Logs view, empty", [](PageContext&) { return logsPage(true); });

} // namespace

// Outside the unnamed namespace, so other sources can link to the filled scene. The caller owns
// the container and loads the texts itself if it needs them.
std::unique_ptr<state::Container> proxiesScene() { return proxiesSceneOf(false); }

} // namespace korvel::gallery
