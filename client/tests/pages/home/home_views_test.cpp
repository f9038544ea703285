// The home views offscreen over the real actions and the stand-in core: connections polled into the list, closed
// and filtered by a tap on a chain chip, a row's detail opened as a page and left by its back button; the logs following the ring; the resources rows with their update flag;
// the proxies tabs and their lazily built pages.

#include "actions_fixture.h"

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "pages/home/connections_controller.h"
#include "pages/home/connections_view.h"
#include "pages/home/logs_controller.h"
#include "pages/home/logs_view.h"
#include "pages/home/proxies_tab_controller.h"
#include "pages/home/proxies_tab_view.h"
#include "pages/home/proxy_group_model.h"
#include "pages/home/proxy_group_view.h"
#include "pages/home/resources_controller.h"
#include "pages/home/resources_view.h"
#include "pages/screen/readable_colour.h"
#include "ui/color_ext.h"
#include "ui/manual_animation_driver.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "widgets/active_poll.h"
#include "widgets/effects.h"
#include "widgets/page_scaffold.h"
#include "widgets/sheet_scaffold.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QTest>

#include <cmath>

namespace korvel::home {
namespace {

using actions::testing::ActionsFixture;
using actions::testing::awaitTask;
using actions::testing::kWaitMs;
using actions::testing::profileOf;
using actions::testing::waitUntil;

class HomeViewsTest : public ActionsFixture {};

TEST_F(HomeViewsTest, ConnectionsArePolledIntoTheListAndAChainChipFiltersThem)
{
    connectWithSubscription();
    ASSERT_TRUE(awaitTask(controller->startListener(), kWaitMs));
    ConnectionsView view(*controller, clock);
    view.resize(800, 600);
    view.show();
    EXPECT_TRUE(view.showsEmpty());
    view.polling().setApplicationActive(true);
    ASSERT_TRUE(waitUntil([&] { return view.list()->model()->rowCount() == 3; }, kWaitMs));
    EXPECT_FALSE(view.showsEmpty());

    // The first chip of the first row is the proxy the connection went through.
    QListView* list = view.list();
    list->doItemsLayout();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    const QStringList chains = list->model()->index(0, 0).data(ConnectionsModel::ChainsRole).toStringList();
    ASSERT_FALSE(chains.isEmpty());
    const QList<QRect> chips =
        ConnectionRowDelegate::chipRects(row, chains, ui::Theme::of(list).font(ui::TextRole::labelMedium));
    ASSERT_FALSE(chips.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chips.first().center());
    EXPECT_EQ(view.scaffold().state().keywords(), QStringList{chains.first()});
    EXPECT_EQ(view.controller().state().keywords, QList<QString>{chains.first()});

    // Leaving the foreground stops the reads.
    view.polling().setApplicationActive(false);
    EXPECT_FALSE(view.polling().isPolling());
}

// In the narrow layout a row's tap opens the connection's detail as a page titled with the detail's title, whose
// back button returns to the list.
TEST_F(HomeViewsTest, ARowOpensTheDetailPageWhoseBackButtonReturnsToTheList)
{
    connectWithSubscription();
    ASSERT_TRUE(awaitTask(controller->startListener(), kWaitMs));
    navigation::Navigator navigator;
    QPointer<ConnectionsView> view;
    navigator.push(new navigation::PageRoute(
        [&](QWidget* parent) { return view = new ConnectionsView(*controller, clock, parent); }, true));
    navigator.resize(420, 720);
    navigator.show();
    ASSERT_TRUE(waitUntil([&] { return view && view->isVisible(); }, kWaitMs));
    view->polling().setApplicationActive(true);
    ASSERT_TRUE(waitUntil([&] { return view->list()->model()->rowCount() == 3; }, kWaitMs));

    // On the row's first line, clear of its chips and its close button.
    QListView* list = view->list();
    list->doItemsLayout();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(24, 12));
    widgets::AdaptiveSheetScaffold* detail = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (detail = navigator.findChild<widgets::AdaptiveSheetScaffold*>()) && detail->isVisible(); },
        kWaitMs));
    EXPECT_EQ(detail->type(), navigation::SheetType::page);
    EXPECT_EQ(navigator.routes().size(), 2U);
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    QLabel* title = detail->titleLabel();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), texts.details(texts.connection()));
    EXPECT_NE(qobject_cast<ConnectionDetail*>(detail->body()), nullptr);

    QAbstractButton* back = detail->backArrow();
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(waitUntil([&] { return back->isVisible(); }, kWaitMs));
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return navigator.routes().size() == 1 && view->isVisible(); }, kWaitMs));
    view->polling().setApplicationActive(false);
}

TEST_F(HomeViewsTest, TheLogsViewFollowsTheRingAndShowsItsEmptyState)
{
    LogsView view(*container, actions.get(), clock);
    view.resize(600, 800);
    view.show();
    EXPECT_TRUE(view.showsEmpty());
    Log log;
    log.logLevel = LogLevel::error;
    log.payload = QStringLiteral("broken pipe");
    container->notifier(providers::logsProvider).addLog(log);
    clock.advance(LogsController::kThrottleMs);
    ASSERT_TRUE(waitUntil([&] { return view.list()->model()->rowCount() == 1; }, kWaitMs));
    EXPECT_FALSE(view.showsEmpty());

    // A press of the button stops following; another starts it again.
    QTest::mousePress(view.followButton(), Qt::LeftButton);
    QTest::mouseRelease(view.followButton(), Qt::LeftButton);
    EXPECT_FALSE(view.controller().state().autoScrollToEnd);
    QTest::mouseClick(view.followButton(), Qt::LeftButton);
    EXPECT_TRUE(view.controller().state().autoScrollToEnd);

    // The level chip adds its keyword.
    view.list()->doItemsLayout();
    const QRect row = view.list()->visualRect(view.list()->model()->index(0, 0));
    const QRect chip = LogRowDelegate::levelChipRect(row, QStringLiteral("error"),
                                                     ui::Theme::of(view.list()).font(ui::TextRole::labelMedium));
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, chip.center());
    EXPECT_EQ(view.scaffold().state().keywords(), QStringList{QStringLiteral("error")});
}

// Whole turns, full size and opaque: the widget looks as it would without any transform.
bool drawnAsIs(const QWidget* widget)
{
    const widgets::ChildTransform t = widgets::TransformEffect::of(widget);
    return std::abs(t.opacity - 1) < 1e-6 && std::abs(t.scale - 1) < 1e-6
           && std::abs(t.turns - std::round(t.turns)) < 1e-6;
}

TEST_F(HomeViewsTest, TheFollowButtonTurnsInItsSuccessorWhenFollowingChanges)
{
    ui::ManualAnimationDriver driver;
    LogsView view(*container, actions.get(), clock);
    view.resize(600, 800);
    view.show();
    widgets::FadeRotationScaleBox& box = view.followButtonBox();
    QPointer<QAbstractButton> following = view.followButton();
    ASSERT_TRUE(following);
    QCoreApplication::processEvents();
    driver.advance(16);
    EXPECT_EQ(box.children(), QList<QWidget*>{following.data()});
    EXPECT_TRUE(drawnAsIs(following)) << "the button the page opens with does not turn in";
    const QImage blockIcon = following->icon().pixmap(24).toImage();

    QTest::mouseClick(following.data(), Qt::LeftButton);
    ASSERT_FALSE(view.controller().state().autoScrollToEnd);
    QAbstractButton* stopped = view.followButton();
    ASSERT_TRUE(stopped);
    ASSERT_NE(stopped, following.data());
    EXPECT_NE(stopped->icon().pixmap(24).toImage(), blockIcon);

    // Midway both show, the new one on top, arriving in the last fifth of a turn while the old one leaves.
    QCoreApplication::processEvents();
    driver.advance(widgets::ChildSwitcher::kDurationMs / 2);
    EXPECT_EQ(box.children(), (QList<QWidget*>{following.data(), stopped}));
    const widgets::ChildTransform in = widgets::TransformEffect::of(stopped);
    EXPECT_GT(in.turns, 0.8);
    EXPECT_LT(in.turns, 1.05) << "ease-out-back overshoots a little";
    EXPECT_GT(in.opacity, 0.6);
    EXPECT_FALSE(drawnAsIs(stopped));
    EXPECT_LT(widgets::TransformEffect::of(following).scale, 1.0);

    driver.advance(widgets::ChildSwitcher::kDurationMs / 2 + 16);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(box.children(), QList<QWidget*>{stopped});
    EXPECT_FALSE(following) << "the old button goes once it has turned out";
    EXPECT_TRUE(drawnAsIs(stopped)) << "at rest";

    // Following again turns the first icon back in.
    QTest::mouseClick(stopped, Qt::LeftButton);
    EXPECT_TRUE(view.controller().state().autoScrollToEnd);
    EXPECT_EQ(view.followButton()->icon().pixmap(24).toImage(), blockIcon);
}

TEST_F(HomeViewsTest, ResourceRowsShowTheirUrlAndABusySyncChipWhileUpdating)
{
    ResourcesView view(*actions, nullptr);
    view.resize(600, 900);
    view.show();
    GeoResourceRow* row = view.row(GeoResource::GEOSITE);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->urlLine()->text(), ResourcesController::defaultUrl(GeoResource::GEOSITE));
    QAbstractButton* sync = row->syncChip();
    QWidget* edit = row->editChip();
    ASSERT_TRUE(sync && edit);
    EXPECT_FALSE(ui::isButtonBusy(sync));
    container->notifier(providers::isUpdatingProvider(geoResourceUpdatingKey(GeoResource::GEOSITE))).setState(true);
    // The chip keeps its label beside a turning ring and takes no press; the address cannot change meanwhile.
    EXPECT_TRUE(sync->isVisible());
    EXPECT_TRUE(ui::isButtonBusy(sync));
    EXPECT_EQ(sync->text(), u"Sync");
    EXPECT_FALSE(sync->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    container->notifier(providers::isUpdatingProvider(geoResourceUpdatingKey(GeoResource::GEOSITE))).setState(false);
    EXPECT_FALSE(ui::isButtonBusy(sync));
    EXPECT_TRUE(sync->isEnabled());
    EXPECT_TRUE(edit->isEnabled());
}

TEST_F(HomeViewsTest, ProxiesTabsBuildPagesNearTheCurrentTabOnly)
{
    storeProfiles({profileOf(1)});
    QList<Group> groups;
    for (int i = 0; i < 6; ++i) {
        Group g;
        g.name = QStringLiteral("G%1").arg(i);
        g.hidden = false;
        g.all = {Proxy{QStringLiteral("A"), QStringLiteral("Shadowsocks"), std::nullopt}};
        groups.append(g);
    }
    container->notifier(providers::groupsProvider).setState(groups);
    ProxiesTabView view(*container, actions.get());
    view.resize(800, 600);
    view.show();
    ASSERT_EQ(view.tabBar()->count(), 6);
    // Every tab is as wide as its name and the strip draws the names (ink besides the background).
    EXPECT_GT(view.tabBar()->tabRect(0).width(), 32);
    const QImage strip = view.tabBar()->grab().toImage();
    const QRgb background = strip.pixel(strip.width() - 1, 0);
    int ink = 0;
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < view.tabBar()->tabRect(1).right() && x < strip.width(); ++x) {
            ink += strip.pixel(x, y) != background ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 20);
    EXPECT_TRUE(view.page(QStringLiteral("G0")));
    EXPECT_TRUE(view.page(QStringLiteral("G1")));
    EXPECT_FALSE(view.page(QStringLiteral("G3")));
    view.tabBar()->setCurrentIndex(3);
    EXPECT_TRUE(view.page(QStringLiteral("G4")));
    EXPECT_FALSE(view.page(QStringLiteral("G5")));
    ASSERT_TRUE(view.currentGroup());
    EXPECT_EQ(view.currentGroup()->name, QStringLiteral("G3"));

    container->notifier(providers::groupsProvider).setState({});
    EXPECT_EQ(view.tabBar()->count(), 0);
    EXPECT_FALSE(view.currentGroup());
}

TEST_F(HomeViewsTest, TheConnectionDetailShowsItsChainsAsRightAlignedChipsThatWrap)
{
    TrackerInfo info;
    info.id = QStringLiteral("1");
    info.chains = {QStringLiteral("Tokyo 02"), QStringLiteral("Proxy"), QStringLiteral("A rather long group name")};
    std::unique_ptr<ConnectionDetail> detail(buildConnectionDetail(info));
    QWidget* chips = detail->chains();
    for (const int width : {900, 300}) {
        SCOPED_TRACE(width);
        detail->resize(width, 600);
        detail->show();
        QCoreApplication::processEvents();
        const QList<QAbstractButton*> shown = chips->findChildren<QAbstractButton*>();
        ASSERT_EQ(shown.size(), info.chains.size());
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->text(), info.chains[i]);
            // Whole chips, inside the row.
            EXPECT_GE(shown[i]->x(), 0);
            EXPECT_LE(shown[i]->geometry().right(), chips->width() - 1);
            EXPECT_GT(shown[i]->height(), 0);
        }
        // Right-aligned: the last chip ends at the row's end.
        EXPECT_EQ(shown.last()->geometry().right(), chips->width() - 1);
        // Every chip lies within the chips' height (wrapped runs included).
        EXPECT_LE(shown.last()->geometry().bottom(), chips->height());
        if (width == 300) {
            EXPECT_GT(shown.last()->y(), shown.first()->y());
        } else {
            EXPECT_EQ(shown.last()->y(), shown.first()->y());
        }
    }
}

// The badge's text takes the level colour unless that colour is light by relative luminance (not by HSL lightness,
// which calls the error red light); a level colour that would not read on the badge is moved in tone, keeping its
// hue.
TEST_F(HomeViewsTest, TheLogBadgeTextKeepsTheLevelColourUnlessItIsLight)
{
    const QColor onSurface = ui::Theme::app().color(ui::ColorRole::onSurface);
    const struct {
        LogLevel level;
        QColor levelColour;
        bool ownColour;
    } cases[] = {
        {LogLevel::error, QColor(0xFF, 0x52, 0x52), true},
        {LogLevel::silent, QColor(0x61, 0x61, 0x61), true},
        {LogLevel::debug, onSurface, false},
        {LogLevel::info, onSurface, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(enumName(c.level).toStdString());
        Log log;
        log.logLevel = c.level;
        log.payload = QStringLiteral("line");
        std::unique_ptr<LogDetail> detail(buildLogDetail(log));
        QLabel* badge = detail->levelBadge();
        const QString sheet = badge->styleSheet();
        const qsizetype at = sheet.indexOf(QStringLiteral("color: #"));
        ASSERT_GE(at, 0) << sheet.toStdString();
        const QColor text(sheet.mid(at + 7, 7));
        if (!c.ownColour) {
            EXPECT_EQ(text, c.levelColour) << sheet.toStdString();
            continue;
        }
        const int hueApart = std::abs(text.hue() - c.levelColour.hue());
        EXPECT_LE(std::min(hueApart, 360 - hueApart), 4) << sheet.toStdString();
        const QColor badgeBack =
            ui::color_ext::blend(ui::Theme::app().color(ui::ColorRole::surfaceContainerHigh), c.levelColour, 0.15);
        EXPECT_GE(ui::color_ext::contrastRatio(text, badgeBack), screen::kTextContrast) << sheet.toStdString();
    }
}

TEST_F(HomeViewsTest, AGroupPageLaysItsCardsOutInItsColumns)
{
    Group g;
    g.name = QStringLiteral("G");
    g.hidden = false;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        g.all.append(Proxy{QString::fromLatin1(name), QStringLiteral("Shadowsocks"), std::nullopt});
    }
    for (const int columns : {2, 3}) {
        SCOPED_TRACE(columns);
        ProxyGroupView view(*container, nullptr, g, Mode::rule, columns, ProxyCardType::expand);
        view.resize(420, 300);
        view.show();
        view.doItemsLayout();
        const QRect first = view.visualRect(view.model()->index(0, 0));
        const QRect second = view.visualRect(view.model()->index(1, 0));
        const QRect nextRow = view.visualRect(view.model()->index(columns, 0));
        // Side by side in the first row, the next member below the first.
        EXPECT_EQ(second.top(), first.top());
        EXPECT_GE(second.left(), first.right());
        EXPECT_EQ(nextRow.left(), first.left());
        EXPECT_GT(nextRow.top(), first.top());
        // The row fills the page but for its margins.
        const QRect last = view.visualRect(view.model()->index(columns - 1, 0));
        EXPECT_EQ(last.top(), first.top());
        EXPECT_LE(last.right(), view.viewport()->width());
    }
}

// A scroll moves the cards already painted and paints only the band that comes into view.
TEST_F(HomeViewsTest, ScrollingAGroupPagePaintsOnlyTheBandThatComesIn)
{
    Group g;
    g.name = QStringLiteral("Scrolled");
    g.hidden = false;
    for (int i = 0; i < 300; ++i) {
        g.all.append(Proxy{QStringLiteral("node %1").arg(i), QStringLiteral("Shadowsocks"), std::nullopt});
    }
    ProxyGroupView view(*container, nullptr, g, Mode::rule, 3, ProxyCardType::expand);
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The page's remembered position is restored after the first turn of the loop.
    QCoreApplication::processEvents();
    view.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();

    struct PaintedRegion : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    } paints;
    view.viewport()->installEventFilter(&paints);
    constexpr int kStep = 30;
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + kStep);
    ASSERT_TRUE(waitUntil([&] { return !paints.painted.isEmpty(); }));
    EXPECT_LE(paints.painted.boundingRect().height(), kStep + 2);
    EXPECT_EQ(paints.painted.boundingRect().width(), view.viewport()->width());
}

} // namespace
} // namespace korvel::home
