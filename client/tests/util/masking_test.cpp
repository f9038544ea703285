#include "util/masking.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct Case {
    const char* in;
    const char* out;
};

TEST(Masking, FilterSensitiveDomains)
{
    const Case cases[] = {
        // DNS log forms: the domain goes first, then the address on the same line.
        {"[DNS] resolve example.org", "[DNS] resolve ****"},
        {"[DNS] example.org --> 1.2.3.4", "[DNS] **** --> 1.***.***.*4"},
        {"[DNS] cache hit api.example.com", "[DNS] cache hit ****"},
        {"[DNS] resolve sub.example.org error: i/o timeout", "[DNS] resolve **** error: i/o timeout"},
        {"[DNS] resolve localhost", "[DNS] resolve localhost"},
        // Private and loopback ranges stay; everything else is masked, version-like quads included.
        {"from 192.168.1.10 10.1.2.3 127.0.0.1 172.16.0.1 172.31.255.255",
         "from 192.168.1.10 10.1.2.3 127.0.0.1 172.16.0.1 172.31.255.255"},
        {"172.32.0.1 169.254.1.1 8.8.8.8", "172.***.***.*1 169.***.***.*1 8.***.***.*8"},
        {"core 1.2.3.4 and 999.1.1.1", "core 1.***.***.*4 and 999.***.***.*1"},
        // Bracketed IPv6; a bracketed word without a colon stays.
        {"dial [2001:db8::1]:443", "dial [2001:****:****:****]:443"},
        {"dial [::1]:53", "dial [:****:****:****]:53"},
        {"[ABC] ok", "[ABC] ok"},
        // URLs, then every remaining dotted name, file names included.
        {"GET https://sub.example.com/api/v1/client/subscribe?token=abc123 failed", "GET **** failed"},
        {"wrote config.yaml", "wrote ****"},
        {"plain words only", "plain words only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const QString once = utils::filterSensitiveDomains(QString::fromUtf8(c.in));
        EXPECT_EQ(once, QString::fromUtf8(c.out));
        EXPECT_EQ(utils::filterSensitiveDomains(once), once); // the in-app path masks twice
    }
}

// A subscription address is a secret: its token shows in no form a log line may carry it in.
TEST(Masking, ASubscriptionAddressShowsInNoForm)
{
    const QString token = QStringLiteral("Tk93xQ2b");
    const QString lines[] = {
        QStringLiteral("download https://sub.example.com/api/v1/client/subscribe?token=%1 failed").arg(token),
        QStringLiteral("download HTTPS://SUB.EXAMPLE.COM/s/%1 failed").arg(token),
        QStringLiteral("download sub.example.com/api/v1/client/subscribe?token=%1 failed").arg(token),
        QStringLiteral("download sub.example.com:8443/s/%1 failed").arg(token),
        QStringLiteral("via https%3A%2F%2Fsub.example.com%2Fapi%3Ftoken%3D%1&target=clash").arg(token),
        QStringLiteral("URL解析失败: ")
            + QUrl(QStringLiteral("https://sub example.com/api?token=") + token).errorString(),
        QStringLiteral("query token=%1&flag=clash").arg(token),
    };
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        const QString masked = utils::maskLogText(line);
        EXPECT_FALSE(masked.contains(token)) << masked.toStdString();
        EXPECT_FALSE(masked.contains(QStringLiteral("example.com"), Qt::CaseInsensitive)) << masked.toStdString();
        EXPECT_EQ(utils::maskLogText(masked), masked);
    }
    // A name without a path keeps its port, as connection lines show it.
    EXPECT_EQ(utils::maskLogText(QStringLiteral("dial example.org:443")), QStringLiteral("dial ****:443"));
}

TEST(Masking, TokensHeadersAndShareLinksAreMaskedProseStays)
{
    const Case cases[] = {
        // Secret JSON members, any case and spacing, escaped inside a JSON string too; other members stay.
        {R"(login {"token":"Tk93xQ2b","auth_data":"Bearer eyJhbGciOi.eyJzdWIi.c2lnbmF0dXJl","plan":3})",
         R"(login {"token":"****","auth_data":"****","plan":3})"},
        {R"({"access_token": "a1b2", "Password" : "hun\"ter2", "refreshToken":"r9"})",
         R"({"access_token": "****", "Password" : "****", "refreshToken":"****"})"},
        {R"(body "{\"token\":\"Tk93xQ2b\",\"authData\":\"x7\"}")",
         R"(body "{\"token\":\"****\",\"authData\":\"****\"}")"},
        {R"({"token":"","tokens":5,"token_type":"bearer","my_token":"kept"})",
         R"({"token":"","tokens":5,"token_type":"bearer","my_token":"kept"})"},
        // Authorization values and bearer tokens.
        {"Authorization: Bearer eyJhbGciOi.eyJzdWIi", "Authorization: Bearer ****"},
        {"authorization=Tk93xQ2b; next", "authorization=****; next"},
        {"header Bearer 0a1b2c3d4e5f", "header Bearer ****"},
        {"bearer abcdefghijklmnopqrstuv", "bearer ****"},
        // Share links: everything after the scheme, wherever the link ends.
        {"import vmess://eyJhZGQiOiIxLjIuMy40In0= done", "import vmess://**** done"},
        {"vless://0b7c1d2e-aaaa@node.example.net:443?security=reality#JP", "vless://****"},
        {"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#name ok", "ss://**** ok"},
        {"ssr://abcDEF123 trojan://pw@8.8.8.8:443 TUIC://u:p@h.example:443", "ssr://**** trojan://**** TUIC://****"},
        {"hysteria2://auth@h.example:443/?sni=x hy2://auth@h.example:8443", "hysteria2://**** hy2://****"},
        {R"({"link":"trojan://pw@host:443"} via vmess%3A%2F%2Fabc)",
         R"({"link":"trojan://****"} via vmess%3A%2F%2F****)"},
        // Prose and what the earlier passes already handled stay as they were.
        {"refreshing bearer tokens; the password field and 2 tokens are empty",
         "refreshing bearer tokens; the password field and 2 tokens are empty"},
        {"authorization failed for the tokens", "authorization failed for the tokens"},
        {"GET https://sub.example.com/api?page=2 done", "GET **** done"},
        {"sss://abc and vmess links", "sss://abc and vmess links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const QString once = utils::maskLogText(QString::fromUtf8(c.in));
        EXPECT_EQ(once, QString::fromUtf8(c.out));
        EXPECT_EQ(utils::maskLogText(once), once);
    }
}

TEST(Masking, MaskRemoteTarget)
{
    const Case cases[] = {
        {"example.org:443", "****.org:443"},
        {"mail.example.org", "****.****.org"},
        {"localhost:8080", "****:8080"},
        {"10.0.0.1:53", "10.0.0.1:53"},
        {"8.8.4.4:53", "8.***.***.*4:53"},
        {"[2001:db8::1]:443", "[2001:****:****:****]:443"},
        {"2001:db8::1", "2001:****:****:****"},
        {"host:123456", "host:****:****:****"},
        {"   ", ""},
        {" example.org ", "****.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(utils::maskRemoteTarget(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

} // namespace
} // namespace korvel
