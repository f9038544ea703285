/*
 * Checks the helpers that settle addresses, colours, host lists, panel messages and measures from
 * several sources, in which a blank or unreadable value gives way to the next. Two guards hold the
 * state that outlives a test: LogCapture swaps the process-wide Qt message handler and gathers
 * lines in a static list, and ApiBase sets the global API base and clears it at the end of its
 * scope. Both work by construction and destruction, so where a guard is declared decides which
 * expectations it covers.
 */
#include "models/constants.h"
#include "util/format.h"

#include <korvel/build_settings.h>

#include <gtest/gtest.h>

namespace korvel {
namespace {

// Catches the console lines of CommonPrint while it lives.
class LogCapture {
public:
    LogCapture()
    {
        // Qt hands back the handler it replaces; the destructor needs it, or later tests would go
        // on writing into this list.
        _previous = qInstallMessageHandler(&LogCapture::handle);
        // The list is static and still holds what an earlier capture gathered, so each capture
        // starts by emptying it.
        lines().clear();
    }
    ~LogCapture() { qInstallMessageHandler(_previous); }
    // Qt takes a plain function pointer with no user data, so the handler has no object to reach
    // and the lines must be static.
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& msg) { lines().append(msg); }
    QtMessageHandler _previous;
};

// Sets the current API base for one test.
class ApiBase {
public:
    // The base is global: without the reset in the destructor, the expectations that rely on
    // having no base would depend on the order of the tests.
    explicit ApiBase(const std::optional<QString>& url) { setCurrentApiBaseUrl(url); }
    ~ApiBase() { setCurrentApiBaseUrl(std::nullopt); }
};

TEST(Constants, ResolveTestUrl)
{
    const QString builtIn = QString::fromUtf8(settings::DefaultTestUrl);
    LogCapture log;
    // The second argument is the user's address. It has no scheme, so it is refused with a log
    // line and the first argument is used.
    EXPECT_EQ(resolveTestUrl(QStringLiteral("https://remote.example/204"), QStringLiteral("example.org/204")),
              u"https://remote.example/204");
    // An address without its scheme is masked whole, its path too.
    EXPECT_EQ(LogCapture::lines(),
              QStringList{QStringLiteral("[APP] invalid user testUrl, using build default: ****")});
    LogCapture::lines().clear();
    EXPECT_EQ(resolveTestUrl(std::nullopt, std::nullopt), builtIn);
    // A blank first argument counts as not given and is not logged, while blanks around the user's
    // address are cut off.
    EXPECT_EQ(resolveTestUrl(QStringLiteral(" "), QStringLiteral(" http://user.example/t ")), u"http://user.example/t");
    EXPECT_TRUE(LogCapture::lines().isEmpty());
    EXPECT_EQ(resolveTestUrl(QStringLiteral("not a url")), builtIn);
    EXPECT_EQ(LogCapture::lines(), QStringList{QStringLiteral("[APP] invalid OSS TestUrl, ignored: not a url")});
}

TEST(Constants, ParseOssPrimaryColor)
{
    LogCapture log;
    // Three digits are doubled, so 123 becomes 112233, and three or six digits get the alpha FF.
    // Eight digits bring their own alpha. After 0x the number is taken as it stands, so 0x1976D2
    // keeps alpha 00.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"#123", 0xFF112233},      {"123", 0xFF112233},        {" #1976d2 ", 0xFF1976D2}, {"80FF0000", 0x80FF0000},
        {"0x1976D2", 0x001976D2},  {"0XFF00FF00", 0xFF00FF00}, {"", std::nullopt},        {"12345", std::nullopt},
        {"#GGGGGG", std::nullopt}, {"0xZZ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseOssPrimaryColor(QString::fromUtf8(text)), expected);
    }
    EXPECT_EQ(parseOssPrimaryColor(std::nullopt), std::nullopt);
    // The three lines come from 12345, #GGGGGG and 0xZZ; a missing value is as silent as the empty
    // text.
    EXPECT_EQ(LogCapture::lines().size(), 3); // not for the empty text
    EXPECT_EQ(LogCapture::lines().first(), u"[APP] invalid OSS PrimaryColor, ignored: 12345");
}

TEST(Constants, EffectivePrimaryColor)
{
    const ThemeProps factory;
    EXPECT_TRUE(isFactoryTheme(factory));
    EXPECT_EQ(resolveEffectivePrimaryColor(std::nullopt, factory), kDefaultPrimaryColor);
    EXPECT_EQ(resolveEffectivePrimaryColor(QStringLiteral("#FF0000"), factory), 0xFFFF0000);

    // The OSS colour only stands in for an untouched theme; a colour picked by the user wins over
    // it.
    ThemeProps picked = factory;
    picked.primaryColor = 0xFF795548;
    EXPECT_FALSE(isFactoryTheme(picked));
    EXPECT_EQ(resolveEffectivePrimaryColor(QStringLiteral("#FF0000"), picked), 0xFF795548);

    // A changed palette is enough to keep the OSS colour out, and the answer is then no colour,
    // not kDefaultPrimaryColor.
    ThemeProps otherPalette = factory;
    otherPalette.primaryColors = {0xFF000000};
    EXPECT_EQ(resolveEffectivePrimaryColor(QStringLiteral("#FF0000"), otherPalette), std::nullopt);

    ThemeProps otherVariant = factory;
    otherVariant.schemeVariant = ColorSchemeVariant::vibrant;
    EXPECT_FALSE(isFactoryTheme(otherVariant));
}

TEST(Constants, ReplaceSubscribeUrlDomain)
{
    const QString url = QStringLiteral("https://user:pw@old.example.com/api/v1/client/subscribe?token=a%2Bb#frag");
    EXPECT_EQ(replaceSubscribeUrlDomain(url), url); // no API base yet
    {
        // A base without a scheme is taken as https. The user info is dropped, while path, query
        // and fragment stay as written: %2B must not be decoded, since a bare plus can be read as
        // a blank.
        ApiBase base(QStringLiteral(" panel.example.net:8443 "));
        EXPECT_EQ(replaceSubscribeUrlDomain(url),
                  u"https://panel.example.net:8443/api/v1/client/subscribe?token=a%2Bb#frag");
        EXPECT_EQ(replaceSubscribeUrlDomain(QStringLiteral("no host")), u"no host");
    }
    {
        // Port 80 under http and 443 under https count as no port, so both sides name the same
        // host and the address comes back whole, its https included.
        ApiBase base(QStringLiteral("http://old.example.com:80"));
        const QString same = QStringLiteral("https://old.example.com:443/s?x=1");
        EXPECT_EQ(replaceSubscribeUrlDomain(same), same); // default ports name no port
    }
    {
        // The host differs here, so the scheme of the base is taken over too, and the empty
        // fragment loses its #.
        ApiBase base(QStringLiteral("http://panel.example.net"));
        EXPECT_EQ(replaceSubscribeUrlDomain(QStringLiteral("https://old.example.com/s#")),
                  u"http://panel.example.net/s");
    }
}

TEST(Constants, OssApiHostsForSubscribe)
{
    EXPECT_TRUE(ossApiHostsForSubscribe(std::nullopt).isEmpty());
    // Hosts are compared without case, scheme, port or path: the base and two entries all name
    // api.example.com, the blank entry is skipped, and two hosts remain.
    ApiBase base(QStringLiteral("https://API.example.com/api"));
    const QStringList remote{QStringLiteral("api.example.com"), QStringLiteral(" "),
                             QStringLiteral("https://b.example.com:8443"), QStringLiteral("http://api.example.com")};
    EXPECT_EQ(ossApiHostsForSubscribe(remote),
              (QStringList{QStringLiteral("api.example.com"), QStringLiteral("b.example.com")}));
}

TEST(Constants, ResolvePanelStaticAssetUrl)
{
    EXPECT_EQ(resolvePanelStaticAssetUrl(QStringLiteral("img/a.png")), std::nullopt);
    EXPECT_EQ(resolvePanelStaticAssetUrl(QStringLiteral("data:image/png;base64,AA==")),
              QStringLiteral("data:image/png;base64,AA=="));
    // Only scheme, host and port of the base are used; its path /api/v1 does not end up in front
    // of the asset.
    ApiBase base(QStringLiteral("https://panel.example.net:8443/api/v1"));
    EXPECT_EQ(resolvePanelStaticAssetUrl(QStringLiteral(" img/a.png ")),
              QStringLiteral("https://panel.example.net:8443/img/a.png"));
    EXPECT_EQ(resolvePanelStaticAssetUrl(QStringLiteral("/img/a.png")),
              QStringLiteral("https://panel.example.net:8443/img/a.png"));
    // The scheme is recognised in capitals too, and a full address is returned as given.
    EXPECT_EQ(resolvePanelStaticAssetUrl(QStringLiteral("HTTPS://cdn.example.org/x.png")),
              QStringLiteral("HTTPS://cdn.example.org/x.png"));
    EXPECT_EQ(resolvePanelStaticAssetUrl(QStringLiteral("  ")), std::nullopt);
}

TEST(Constants, PanelMessages)
{
    // The Chinese texts are known without a lookup; other languages match only through the texts
    // the lookup supplies. A text may sit anywhere in the message, as after "Exception: ".
    EXPECT_TRUE(messageIndicatesPendingOrder(QStringLiteral("订单未付款"), {}));
    EXPECT_TRUE(messageIndicatesPendingOrder(QStringLiteral("服务开通中"), {}));
    EXPECT_FALSE(messageIndicatesPendingOrder(QStringLiteral("Unpaid order"), {})); // no texts given
    EXPECT_TRUE(isSubscriptionPlanNotExistError(QStringLiteral("Exception: 订阅计划不存在"), {}));

    const MessageLookup english = [](const QString& key) {
        return key == u"orderUnpaid"                ? QStringLiteral("Unpaid")
               : key == u"subscriptionPlanNotExist" ? QStringLiteral("Subscription plan does not exist")
                                                    : QString();
    };
    EXPECT_TRUE(messageIndicatesPendingOrder(QStringLiteral("Unpaid order"), english));
    EXPECT_FALSE(messageIndicatesPendingOrder(QStringLiteral("Paid"), english));
    EXPECT_TRUE(isSubscriptionPlanNotExistError(QStringLiteral("Error: Subscription plan does not exist"), english));
}

TEST(Constants, Measures)
{
    // The numbers fit n tiles of 80 with a gap of 14 between them: 2 * 80 + 14 = 174. A tile
    // follows half the change in text scale, so at 1.4 it is 80 * 1.2 = 96 and two take 2 * 96 +
    // 14 = 206.
    EXPECT_EQ(getWidgetHeight(0, 1.0), 0);
    EXPECT_EQ(getWidgetHeight(1, 1.0), 80);
    EXPECT_EQ(getWidgetHeight(2, 1.0), 174);
    EXPECT_EQ(listHeaderPadding(1.0), QMarginsF(16, 24, 8, 8));
    EXPECT_EQ(baseInfoEdgeInsets(1.0), QMarginsF(16, 16, 16, 16));
    // Larger text grows the tiles; the paddings never grow past their size at 1.
    EXPECT_DOUBLE_EQ(getWidgetHeight(2, 1.4), 206);
    EXPECT_EQ(listHeaderPadding(1.4), QMarginsF(16, 24, 8, 8));
    // At 0.8 the same half step gives 80 * 0.9 = 72, and below 1 the padding shrinks along with
    // it: 24 * 0.9 = 21.6.
    EXPECT_DOUBLE_EQ(getWidgetHeight(1, 0.8), 72);
    EXPECT_DOUBLE_EQ(listHeaderPadding(0.8).top(), 21.6);
}

} // namespace
} // namespace korvel
