/*
 * Checks the application's stored configuration: how the full document and its sections are
 * written, printed and read back, and what each reader does with missing, null or unusable input.
 * A sample with every section changed is sent through JSON text and must return equal, apart from
 * two settings that loading resets. Failures follow different rules by section: theme fields fall
 * back one at a time, an unknown dashboard card restores the default list, and other bad values
 * reject the whole document. The last cases cover window sizes and the converter that turns
 * booleans and text into integers.
 */
#include "models/bool_to_int_converter.h"
#include "models/config.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

Json json(const char* text) { return parseJson(QString::fromUtf8(text)); }

// Gives a braced list its type. The call's parentheses also matter inside the test macros, because
// the preprocessor would split a bare braced list at its commas.
QList<DashboardWidget> widgets(std::initializer_list<DashboardWidget> list) { return QList<DashboardWidget>(list); }

using W = DashboardWidget;

// Every section away from its defaults.
Config changedConfig()
{
    Config c;
    // Needs more than the 53 bits a double holds exactly: passing through a double would lose the
    // final 3 and give 1152921504606846976. The qint64 operand is needed because shifting a plain
    // int by 60 is undefined.
    c.currentProfileId = (qint64{1} << 60) + 3;
    c.overrideDns = true;
    c.appSettingProps.locale = QStringLiteral("zh_CN");
    // The repeated card shows that the list keeps its order and duplicates and is not treated as a
    // set.
    c.appSettingProps.dashboardWidgets = widgets({W::vpnButton, W::intranetIp, W::vpnButton});
    c.appSettingProps.closeConnections = false;
    c.appSettingProps.testUrl = QStringLiteral("https://test.example/204");
    c.appSettingProps.customUserAgent = QStringLiteral("agent");
    c.networkProps.proxyGuardDuration = 1000;
    c.networkProps.bypassDomain = {};
    c.networkProps.routeMode = RouteMode::bypassPrivate;
    c.vpnProps.ipv6 = false;
    c.vpnProps.accessControlProps.mode = AccessControlMode::acceptSelected;
    c.vpnProps.accessControlProps.acceptList = {QStringLiteral("app.one")};
    c.vpnProps.accessControlProps.sort = AccessSortType::time;
    c.themeProps.primaryColor = std::nullopt;
    // Both colours exceed the signed 32-bit range, so a narrower signed type would not bring them
    // back unchanged.
    c.themeProps.primaryColors = {0xFF000000, 0xFFFFFFFF};
    c.themeProps.themeMode = AppThemeMode::dark;
    c.themeProps.schemeVariant = ColorSchemeVariant::fruitSalad;
    c.themeProps.textScale.enable = true;
    c.themeProps.textScale.scale = 1.25;
    c.proxiesStyleProps.type = ProxiesType::list;
    c.proxiesStyleProps.cardType = ProxyCardType::min;
    c.windowProps.width = 1200;
    c.windowProps.height = 800;
    // The left position is set and negative while top stays unset, so the two optional values are
    // exercised separately.
    c.windowProps.left = -20.5;
    c.patchClashConfig.mixedPort = 7890;
    c.patchClashConfig.dns.enable = false;
    c.excludeSSIDs = {QStringLiteral("Office"), QStringLiteral("Home")};
    return c;
}

TEST(Config, RoundTripsThroughTheStoredForm)
{
    const Config c = changedConfig();
    // Goes through text, not just a Json value, so number formatting and parsing are part of the
    // round trip.
    const QString stored = dumpJson(toJson(c));
    EXPECT_TRUE(stored.startsWith(u"{\"currentProfileId\":1152921504606846979,\"overrideDns\":true,"));
    EXPECT_EQ(Config::realFromJson(parseJson(stored)), c);
    EXPECT_EQ(Config::realFromJson(toJson(Config{})), Config{});
    EXPECT_TRUE(toString(c).startsWith(u"Config(currentProfileId: 1152921504606846979, overrideDns: true, "));

    // The controller secret is neither stored nor printed.
    Config withSecret = c;
    withSecret.patchClashConfig.secret = QStringLiteral("s3cr3t-value");
    // Comparing the complete text proves that setting the secret changes nothing in the stored
    // form, not merely that its value is absent.
    EXPECT_EQ(dumpJson(toJson(withSecret)), stored);
    EXPECT_FALSE(toString(withSecret).contains(u"s3cr3t-value"));

    // Each section on its own, through its own reader.
    EXPECT_EQ(AppSettingProps::safeFromJson(toJson(c.appSettingProps)), c.appSettingProps);
    EXPECT_EQ(NetworkProps::fromJson(toJson(c.networkProps)), c.networkProps);
    EXPECT_EQ(VpnProps::fromJson(toJson(c.vpnProps)), c.vpnProps);
    EXPECT_EQ(readRecord<AccessControlProps>(toJson(c.vpnProps.accessControlProps)), c.vpnProps.accessControlProps);
    EXPECT_EQ(ThemeProps::safeFromJson(toJson(c.themeProps)), c.themeProps);
    EXPECT_EQ(readRecord<TextScale>(toJson(c.themeProps.textScale)), c.themeProps.textScale);
    EXPECT_EQ(ProxiesStyleProps::fromJson(toJson(c.proxiesStyleProps)), c.proxiesStyleProps);
    EXPECT_EQ(WindowProps::fromJson(toJson(c.windowProps)), c.windowProps);
}

TEST(Config, EmptyAndNonObjectDocumentsReadDefaults)
{
    // A document that is not an object reads as the defaults and does not throw, whether it is
    // null, a list, a number or text.
    for (const char* text : {"{}", "null", "[]", "3", R"("config")"}) {
        const Config c = Config::realFromJson(json(text));
        EXPECT_EQ(c, Config{}) << text;
        EXPECT_EQ(c.themeProps.primaryColor, 0xFF1976D2) << text;
    }
    // A null section counts as missing. This differs from a section of the wrong type:
    // appSettingProps given as a list throws.
    const Config nulls = Config::realFromJson(
        json(R"({"currentProfileId":null,"appSettingProps":null,"networkProps":null,"vpnProps":null,"themeProps":null,)"
             R"("proxiesStyleProps":null,"windowProps":null,"patchClashConfig":null,"excludeSSIDs":null})"));
    EXPECT_EQ(nulls, Config{});
    // A fractional id is cut towards zero, not rounded: 12.9 gives 12.
    EXPECT_EQ(Config::realFromJson(json(R"({"currentProfileId":12.9})")).currentProfileId, 12);
}

TEST(Config, DeveloperModeAndControllerLastOneRun)
{
    Config c = changedConfig();
    c.appSettingProps.developerMode = true;
    c.patchClashConfig.externalController = ExternalControllerStatus::open;
    // Loading resets developer mode and the external controller. Comparing with changedConfig,
    // which leaves both at their defaults, shows that nothing else was altered.
    const Config back = Config::realFromJson(toJson(c));
    EXPECT_FALSE(back.appSettingProps.developerMode);
    EXPECT_EQ(back.patchClashConfig.externalController, ExternalControllerStatus::close);
    EXPECT_EQ(back, changedConfig());

    // The controller is closed even when developer mode does not appear in the document, and the
    // neighbouring field is still read.
    const Config onlyController = Config::realFromJson(
        json(R"({"patchClashConfig":{"external-controller":"127.0.0.1:9090"},"overrideDns":true})"));
    EXPECT_EQ(onlyController.patchClashConfig.externalController, ExternalControllerStatus::close);
    EXPECT_TRUE(onlyController.overrideDns);
}

TEST(Config, SectionFailures)
{
    // Fail the whole document.
    for (const char* text : {
             R"({"networkProps":{"routeMode":"tunnel"}})",
             R"({"themeProps":"dark"})",
             R"({"themeProps":5})",
             R"({"excludeSSIDs":["a",1]})",
             R"({"appSettingProps":{"dashboardWidgets":"outboundMode"}})",
             R"({"appSettingProps":[]})",
             R"({"vpnProps":{"accessControlProps":{"mode":"all"}}})",
             R"({"proxiesStyleProps":{"layout":"dense"}})",
             R"({"windowProps":{"width":"wide"}})",
             R"({"patchClashConfig":{"mode":"Rule"}})",
             R"({"overrideDns":1})",
         }) {
        // The theme section tolerates bad fields inside it, but not being text or a number itself.
        // Likewise dashboardWidgets must be a list, although unknown cards within the list are
        // accepted.
        EXPECT_ANY_THROW(Config::realFromJson(json(text))) << text;
    }
    // The loop above already requires this document to throw; this block adds the exact message.
    try {
        Config::realFromJson(json(R"({"networkProps":{"routeMode":"tunnel"}})"));
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(e.message(), u"`tunnel` is not one of the supported values: bypassPrivate, config");
    }
}

// An unreadable theme field costs that field alone; the user's palette and other sections stay.
TEST(Config, UnreadableThemeFieldsFallBackOneByOne)
{
    // Three bad values sit among good ones. themeMode and schemeVariant return to their defaults,
    // and inside textScale the unreadable scale is replaced while enable stays true.
    const Config c = Config::realFromJson(
        json(R"({"overrideDns":true,"themeProps":{"primaryColors":[1,2],"themeMode":"sepia","pureBlack":true,)"
             R"("schemeVariant":"pastel","textScale":{"enable":true,"scale":"big"}}})"));
    EXPECT_TRUE(c.overrideDns);
    ThemeProps expected;
    expected.primaryColors = {1, 2};
    expected.pureBlack = true;
    expected.textScale.enable = true;
    EXPECT_EQ(c.themeProps, expected);

    // An unreadable colour gives the default colour, whereas a missing primaryColor key leaves the
    // value unset. The two cases must stay apart, since unset is a valid state.
    EXPECT_EQ(ThemeProps::safeFromJson(json(R"({"primaryColor":"blue","pureBlack":true})")).primaryColor, 0xFF1976D2);
    // The palette is replaced as a whole: one bad entry discards the readable 1 as well.
    EXPECT_EQ(ThemeProps::safeFromJson(json(R"({"primaryColors":[1,"x"]})")).primaryColors, ThemeProps{}.primaryColors);
    EXPECT_EQ(ThemeProps::safeFromJson(json(R"({"textScale":[]})")).textScale, TextScale{});
    // A null section gives ThemeProps::defaults(), which has a primary colour. That is not the
    // same as a default-constructed ThemeProps, where the colour is unset.
    EXPECT_EQ(ThemeProps::safeFromJson(Json()), ThemeProps::defaults());
}

TEST(ThemeProps, ReadingAndMessages)
{
    const ThemeProps read = ThemeProps::safeFromJson(json(R"({"themeMode":"light","textScale":{"scale":1}})"));
    EXPECT_FALSE(read.primaryColor.has_value());
    EXPECT_EQ(read.themeMode, AppThemeMode::light);
    EXPECT_EQ(read.textScale.scale, 1.0);
    // The default colour is tied to the sixth palette entry, so reordering or editing the palette
    // has to keep that entry in step.
    EXPECT_EQ(ThemeProps::defaults().primaryColor, ThemeProps{}.primaryColors[5]);

    ThemeProps reordered;
    // Equality depends on palette order, so a user's reordering counts as a change.
    std::reverse(reordered.primaryColors.begin(), reordered.primaryColors.end());
    EXPECT_NE(reordered, ThemeProps{});

    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"themeMode":"auto"})", "`auto` is not one of the supported values: system, light, dark"},
        {R"({"schemeVariant":"pastel"})",
         "`pastel` is not one of the supported values: tonalSpot, fidelity, monochrome, neutral, vibrant, "
         "expressive, content, rainbow, fruitSalad"},
    };
    // Uses the plain reader, which throws for the same values that safeFromJson silently replaces.
    for (const auto& c : cases) {
        try {
            readRecord<ThemeProps>(json(c.json));
            ADD_FAILURE() << c.json;
        } catch (const InvalidArgument& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(AppSettingProps, Defaults)
{
    const AppSettingProps p = AppSettingProps::safeFromJson(Json::object());
    EXPECT_EQ(p, AppSettingProps{});
    EXPECT_EQ(p.dashboardWidgets, widgets({W::outboundMode, W::trafficUsage, W::systemProxyButton, W::tunButton,
                                           W::landingProxyButton, W::networkDetection}));
    EXPECT_TRUE(p.testUrl.startsWith(u"http://"));
    EXPECT_TRUE(p.closeConnections && p.isAnimateToPage && p.autoCheckUpdate && p.minimizeOnExit);
    EXPECT_FALSE(p.locale.has_value());
    EXPECT_TRUE(p.customUserAgent.isEmpty());
    EXPECT_EQ(toJson(p)["dashboardWidgets"][0], "outboundMode");
}

TEST(AppSettingProps, DashboardCards)
{
    const QList<DashboardWidget> defaults = defaultDashboardWidgets();
    // The first row is upgraded only on an exact match: the same five cards with the first two
    // swapped stay as they are, as do lists that differ in one card or lack one. This keeps a
    // layout the user arranged, and an empty list stays empty.
    struct Case {
        const char* list;
        QList<DashboardWidget> expected;
    } cases[] = {
        // The previous release's default gains networkDetection.
        {R"(["outboundMode","trafficUsage","systemProxyButton","tunButton","landingProxyButton"])", defaults},
        {R"(["trafficUsage","outboundMode","systemProxyButton","tunButton","landingProxyButton"])",
         widgets({W::trafficUsage, W::outboundMode, W::systemProxyButton, W::tunButton, W::landingProxyButton})},
        {R"(["outboundMode","trafficUsage","systemProxyButton","tunButton","intranetIp"])",
         widgets({W::outboundMode, W::trafficUsage, W::systemProxyButton, W::tunButton, W::intranetIp})},
        {R"(["outboundMode","trafficUsage","systemProxyButton","tunButton"])",
         widgets({W::outboundMode, W::trafficUsage, W::systemProxyButton, W::tunButton})},
        {R"(["vpnButton","vpnButton"])", widgets({W::vpnButton, W::vpnButton})},
        {R"([])", {}},
        // One unknown card gives the default list, not the list without it.
        {R"(["outboundMode","weather"])", defaults},
        {R"(["outboundMode",null])", defaults},
        {R"(["outboundMode",3])", defaults},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dashboardWidgetsSafeFormJson(json(c.list)), c.expected) << c.list;
        // Repeats each case through the plain section reader, which must apply the same list rules
        // as the direct call.
        EXPECT_EQ(readRecord<AppSettingProps>(Json{{"dashboardWidgets", json(c.list)}}).dashboardWidgets, c.expected)
            << c.list;
    }
    // Falling back to the default list covers bad items within a list; a value that is not a list
    // throws even from the safe reader.
    EXPECT_THROW(AppSettingProps::safeFromJson(json(R"({"dashboardWidgets":"outboundMode"})")), TypeError);
}

TEST(NetworkProps, Reading)
{
    const NetworkProps defaults = NetworkProps::fromJson(Json());
    EXPECT_EQ(defaults, NetworkProps{});
    // Asserted fatally because the fixed indexes below would run past the end of a shorter list.
    // Those indexes also tie the test to the order of the entries.
    ASSERT_EQ(defaults.bypassDomain.size(), 20);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(defaults.bypassDomain[i] == defaults.bypassDomain[i].trimmed()) << i;
    }
    for (int i = 5; i < 8; ++i) {
        EXPECT_TRUE(defaults.bypassDomain[i].startsWith(u"*.")) << i;
    }
    EXPECT_EQ(defaults.bypassDomain[8], u"localhost");
    EXPECT_EQ(defaults.bypassDomain[16], u"172.2*");
    EXPECT_EQ(defaults.bypassDomain[19], u"192.168.*");

    // A fraction is truncated: 45.7 gives 45, where rounding would give 46.
    EXPECT_EQ(NetworkProps::fromJson(json(R"({"proxyGuardDuration":45.7})")).proxyGuardDuration, 45);
    EXPECT_EQ(NetworkProps::fromJson(json(R"({"proxyGuardDuration":1000})")).proxyGuardDuration, 1000);
    // An explicit empty list is kept as the user's choice, while a missing section yields the
    // twenty default entries.
    EXPECT_TRUE(NetworkProps::fromJson(json(R"({"bypassDomain":[]})")).bypassDomain.isEmpty());
    EXPECT_EQ(NetworkProps::fromJson(json(R"({"routeMode":"bypassPrivate"})")).routeMode, RouteMode::bypassPrivate);
    EXPECT_EQ(toJson(NetworkProps{})["routeMode"], "config");
}

TEST(VpnProps, Reading)
{
    // Keys left out, including the nested access control section, take their defaults; one given
    // key does not disturb the others.
    const VpnProps vpn = VpnProps::fromJson(json(R"({"dnsHijacking":true})"));
    EXPECT_TRUE(vpn.enable && vpn.systemProxy && vpn.ipv6 && vpn.allowBypass && vpn.dnsHijacking);
    EXPECT_EQ(vpn.accessControlProps, AccessControlProps{});
    EXPECT_TRUE(vpn.accessControlProps.isFilterSystemApp && vpn.accessControlProps.isFilterNonInternetApp);
    EXPECT_EQ(vpn.accessControlProps.mode, AccessControlMode::rejectSelected);
    EXPECT_EQ(VpnProps::fromJson(Json()), VpnProps{});
    EXPECT_EQ(toJson(AccessControlProps{})["mode"], "rejectSelected");
}

TEST(ProxiesStyleProps, Reading)
{
    const ProxiesStyleProps p = ProxiesStyleProps::fromJson(Json::object());
    // The printed form puts the type name before each enumerator, as in ProxiesType.tab, whereas
    // JSON holds the bare name, as in delay below.
    EXPECT_EQ(toString(p), u"ProxiesStyleProps(type: ProxiesType.tab, sortType: ProxiesSortType.none, layout: "
                           u"ProxiesLayout.standard, iconStyle: ProxiesIconStyle.standard, cardType: "
                           u"ProxyCardType.expand)");
    EXPECT_EQ(ProxiesStyleProps::fromJson(json(R"({"sortType":"delay"})")).sortType, ProxiesSortType::delay);
}

TEST(TextScale, DefaultsAndStringForm)
{
    EXPECT_EQ(toString(TextScale{}), QStringLiteral("TextScale(enable: false, scale: 1.0)"));
    EXPECT_EQ(readRecord<TextScale>(parseJson(QStringLiteral(R"({"scale":1})"))).scale, 1.0);
}

TEST(WindowProps, NullReadsDefaultAndWidthsAreWrittenAsFloats)
{
    EXPECT_EQ(WindowProps::fromJson(Json()), WindowProps{});
    WindowProps w;
    w.width = 750;
    // Whole sizes are written with a decimal part, so 750 becomes 750.0, and unset positions stay
    // in the text as null.
    EXPECT_EQ(dumpJson(toJson(w)), QStringLiteral(R"({"width":750.0,"height":0.0,"top":null,"left":null})"));
    // Whole numbers are accepted for the floating-point fields, and a missing position reads as
    // unset, not as zero.
    const WindowProps back = WindowProps::fromJson(parseJson(QStringLiteral(R"({"width":1200,"top":3.5})")));
    EXPECT_EQ(back.width, 1200.0);
    EXPECT_EQ(back.top, 3.5);
    EXPECT_FALSE(back.left.has_value());
}

TEST(WindowProps, SizeFallsBackWhenEmpty)
{
    // Width and height fall back as a pair: 1200 by 0 gives 750 by 600, not 1200 by 600. Zero and
    // negative values both count as empty.
    struct Case {
        double w, h;
        QSizeF expected;
    } cases[] = {{0, 0, {750, 600}}, {1200, 0, {750, 600}}, {1200, 800, {1200, 800}}, {-1, 800, {750, 600}}};
    for (const auto& c : cases) {
        WindowProps p;
        p.width = c.w;
        p.height = c.h;
        EXPECT_EQ(p.size(), c.expected) << c.w << "x" << c.h;
    }
}

TEST(BoolToIntConverter, ReadsBooleansTextAndIntegers)
{
    // Text is trimmed and its base taken from the prefix, so "0x1F" gives 31. Input that is no
    // boolean, integer or integer text gives 0 without an error; this includes the JSON number 3.0
    // and the text "1.5", neither of which is truncated.
    struct Case {
        const char* json;
        qint64 expected;
    } cases[] = {
        {"true", 1},     {"false", 0},      {"12", 12},       {R"("12")", 12}, {R"("  7 ")", 7},
        {R"("-3")", -3}, {R"("0x1F")", 31}, {R"("word")", 0}, {"3.0", 0},      {"null", 0},
        {"[1]", 0},      {R"({"a":1})", 0}, {R"("")", 0},     {R"("1.5")", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoolToIntConverter::fromJson(parseJson(QString::fromLatin1(c.json))), c.expected) << c.json;
    }
    // Writing produces an integer, so a value first read from true is stored as 1 and the boolean
    // form is not restored.
    EXPECT_EQ(BoolToIntConverter::toJson(5), Json(5));
}

} // namespace
} // namespace korvel
