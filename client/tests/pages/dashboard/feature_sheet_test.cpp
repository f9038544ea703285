/*
 * Checks the feature sheet in three layers: which tiles the catalogue gives for a platform, how
 * the sheet builds and places them, and when its controller starts a network check. The sheet asks
 * a factory for each tile and fills in its own where the factory returns null. The controller
 * works for as long as it exists, so the tests open and close a sheet by constructing and
 * destroying one.
 */
#include "pages/dashboard/feature_catalogue.h"
#include "pages/dashboard/feature_sheet.h"

#include "widgets/column_grid.h"

#include "startup_popups_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using testing::PanelInputsFixture;
using W = DashboardWidget;

TEST(FeatureCatalogueTest, WindowsShowsExactlyEightTilesInCatalogueOrder)
{
    // The lists are compared as a whole, so the order counts as much as the contents. The call
    // without a platform is held to the same list.
    const QList<W> expected{W::tunButton,          W::systemProxyButton, W::intranetIp,       W::campusNetwork,
                            W::landingProxyButton, W::networkDetection,  W::addedRulesButton, W::overrideScriptsButton};
    EXPECT_EQ(featureSheetWidgets(SupportPlatform::Windows), expected);
    EXPECT_EQ(featureSheetWidgets(), expected);
}

TEST(FeatureCatalogueTest, OutboundModeAndTrafficUsageNeverShowAndVpnOnlyOnAndroid)
{
    for (const SupportPlatform platform :
         {SupportPlatform::Windows, SupportPlatform::MacOS, SupportPlatform::Linux, SupportPlatform::Android}) {
        SCOPED_TRACE(static_cast<int>(platform));
        const QList<W> shown = featureSheetWidgets(platform);
        EXPECT_FALSE(shown.contains(W::outboundMode));
        EXPECT_FALSE(shown.contains(W::trafficUsage));
        // The two buttons exclude each other: Android gets the VPN button, the three desktop
        // platforms the TUN button.
        EXPECT_EQ(shown.contains(W::vpnButton), platform == SupportPlatform::Android);
        EXPECT_EQ(shown.contains(W::tunButton), platform != SupportPlatform::Android);
    }
    // The catalogue is wider than what a platform shows: eleven entries, of which Windows shows
    // eight.
    EXPECT_EQ(dashboardWidgetCatalogue().size(), 11);
    for (const DashboardWidgetEntry& entry : dashboardWidgetCatalogue()) {
        EXPECT_EQ(entry.columns, 4);
    }
}

TEST(FeatureSheetTest, TilesStandTwoToARowAndTheFactoryBuildsThoseItKnows)
{
    PanelInputsFixture f;
    QList<W> built;
    QWidget* made = nullptr;
    FeatureTileFactory factory = [&built, &made](W value, QWidget* parent) -> QWidget* {
        if (value != W::systemProxyButton) {
            return nullptr;
        }
        built << value;
        // Grid items give their height for the width they get, as the working tiles do.
        made = new FeatureStandInTile(value, parent);
        return made;
    };
    FeatureSheet sheet(f.container.get(), factory);
    sheet.resize(400, 700);
    sheet.show();
    // Positions are read below, so the window must be on screen and its layout done first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QCoreApplication::processEvents();
    ASSERT_EQ(sheet.tileWidgets().size(), 8);
    EXPECT_EQ(built, QList<W>{W::systemProxyButton});
    ASSERT_NE(made, nullptr);
    // The system proxy button is second in the catalogue, so the factory's tile must be at index
    // 1, in its own place and not moved to the front.
    EXPECT_EQ(sheet.tileWidgets().at(1), made);
    EXPECT_NE(qobject_cast<FeatureStandInTile*>(sheet.tileWidgets().at(0)), nullptr);
    EXPECT_NE(sheet.tileWidgets().at(0), made);

    const QList<QWidget*>& tiles = sheet.tileWidgets();
    for (int i = 0; i < tiles.size(); i += 2) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tiles.at(i)->y(), tiles.at(i + 1)->y());
        EXPECT_LT(tiles.at(i)->x(), tiles.at(i + 1)->x());
        EXPECT_EQ(tiles.at(i)->width(), tiles.at(i + 1)->width());
        // QRect::right() is the last pixel inside the tile, one less than x plus width, hence the
        // extra 1. A tile at x 0 with width 190 has right() 189; with the next one at x 200 the
        // gap is 200 - 189 - 1 = 10.
        EXPECT_EQ(tiles.at(i + 1)->x() - tiles.at(i)->geometry().right() - 1, FeatureSheet::kSpacing);
    }
    EXPECT_GT(tiles.at(2)->y(), tiles.at(0)->y());
}

TEST(FeatureSheetTest, ShowingTheNetworkDetectionTileRunsTheCheckWheneverTheCoreIsReady)
{
    PanelInputsFixture f;
    int checks = 0;
    auto count = [&checks] { ++checks; };
    {
        // Not initialised yet: the check waits for the core.
        FeatureSheetController shown(*f.container, featureSheetWidgets(), count);
        EXPECT_EQ(checks, 0);
        // Two things start a check while the sheet is open: the core becoming ready, and each
        // later rise of the check number.
        f.container->notifier(providers::initProvider).setState(true);
        EXPECT_EQ(checks, 1);
        f.container->notifier(providers::checkIpNumProvider).add();
        EXPECT_EQ(checks, 2);
    }
    // Closed: nothing more.
    f.container->notifier(providers::checkIpNumProvider).add();
    EXPECT_EQ(checks, 2);

    // Opened while the core is ready: at once, whatever the stored cards say.
    FeatureSheetController again(*f.container, featureSheetWidgets(), count);
    // The constructor itself runs the check this time, since initProvider is still true from the
    // block above.
    EXPECT_EQ(checks, 3);

    // A sheet without that tile keeps nothing running.
    FeatureSheetController without(*f.container, {W::tunButton}, count);
    f.container->notifier(providers::checkIpNumProvider).add();
    // Building the third controller ran no check, or the count would be 5: it was 3 before the
    // last add(), which brings one more.
    EXPECT_EQ(checks, 4); // only `again` reacted
}

TEST(FeatureSheetTest, TheRouteIsNamedForTheDashboardsFeatureButton)
{
    EXPECT_EQ(featureSheetRoute().name.text(), QStringLiteral("/dashboard/features"));
}

} // namespace
} // namespace korvel::dashboard
