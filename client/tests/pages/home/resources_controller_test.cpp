// The resources view's state over the real actions: the two update settings, the checks of the interval and URL
// fields, storing a URL (unchanged, refused, reset to the default), the update flags and the file lines.

#include "actions_fixture.h"

#include "pages/home/resources_controller.h"
#include "providers/runtime_providers.h"

namespace korvel::home {
namespace {

using actions::testing::ActionsFixture;

// The expected messages are built from the same texts the checks receive, so a changed wording
// does not break the test. No value means the input is accepted.
TEST(GeoFieldChecksTest, IntervalAndUrl)
{
    const l10n::AppLocalizations& t = l10n::AppLocalizations::load({QStringLiteral("en"), {}, {}});
    struct IntervalCase {
        const char* text;
        std::optional<QString> error;
    };
    // The rows follow the order of the checks: nothing typed, not a number, then a number too
    // small. "0" and "-3" are valid numbers and so get the interval's own message instead of the
    // number one.
    const IntervalCase intervals[] = {
        {"", t.emptyTip(t.interval())},
        {"abc", t.numberTip(t.interval())},
        {"0", t.geoAutoUpdateIntervalTip()},
        {"-3", t.geoAutoUpdateIntervalTip()},
        {"12", std::nullopt},
    };
    for (const IntervalCase& c : intervals) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(geoIntervalError(QString::fromUtf8(c.text), t), c.error);
    }
    struct UrlCase {
        const char* text;
        std::optional<QString> error;
        bool warned;
    };
    const UrlCase urls[] = {
        {"", t.emptyTip(QString()).trimmed(), false},
        {"example.com/geo.dat", t.urlTip(QString()).trimmed(), false},
        {"ftp://example.com/geo.dat", t.urlTip(QString()).trimmed(), false},
        {"HTTPS://example.com/geo.dat", t.urlTip(QString()).trimmed(), false},
        {"javascript://x", t.urlTip(QString()).trimmed(), false},
        {"http://example.com/geo.dat", std::nullopt, true},
        {"https://example.com/geo.dat", std::nullopt, false},
    };
    for (const UrlCase& c : urls) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(geoUrlError(QString::fromUtf8(c.text), t), c.error);
        EXPECT_EQ(geoUrlWarning(QString::fromUtf8(c.text), t).has_value(), c.warned);
    }
}

class ResourcesControllerTest : public ActionsFixture {
protected:
    // Messages are recorded as "title: text", with "tip" for a missing title. The callback writes
    // to shown, which is declared after the controller and so is constructed later: the controller
    // must not show anything from its constructor.
    ResourcesController resources{*actions, [this](const std::optional<QString>& title, const QString& text) {
                                      shown.append(title.value_or(QStringLiteral("tip")) + ": " + text);
                                  }};
    QStringList shown;
};

TEST_F(ResourcesControllerTest, TheUpdateSettingsAreStoredAtOnce)
{
    int changes = 0;
    QObject::connect(&resources, &ResourcesController::changed, [&] { ++changes; });
    resources.setGeoAutoUpdate(true);
    // One value is read from the stored config and the next through the controller, so both sides
    // are covered.
    EXPECT_TRUE(container->read(providers::patchClashConfigProvider).geoAutoUpdate);
    resources.setGeoAutoUpdate(false);
    EXPECT_FALSE(resources.geoAutoUpdate());
    // Counted before the interval is touched: one signal for each of the two switches.
    EXPECT_EQ(changes, 2);

    // A refused interval returns false and leaves the 24 it started with; only "12" replaces it.
    EXPECT_FALSE(resources.submitInterval(QStringLiteral("0")));
    EXPECT_FALSE(resources.submitInterval(QStringLiteral("x")));
    EXPECT_EQ(resources.geoUpdateInterval(), 24);
    EXPECT_TRUE(resources.submitInterval(QStringLiteral("12")));
    EXPECT_EQ(resources.geoUpdateInterval(), 12);
}

TEST_F(ResourcesControllerTest, UrlsAreStoredOnlyWhenNewAndWebAddresses)
{
    const std::optional<QString> current = resources.url(GeoResource::GEOIP);
    ASSERT_TRUE(current);
    EXPECT_EQ(*current, ResourcesController::defaultUrl(GeoResource::GEOIP));

    // No value, the value already stored and an address that is not a web address are all turned
    // down with false, and the stored URL stays.
    EXPECT_FALSE(resources.updateUrl(GeoResource::GEOIP, std::nullopt));
    EXPECT_FALSE(resources.updateUrl(GeoResource::GEOIP, current));
    EXPECT_FALSE(resources.updateUrl(GeoResource::GEOIP, QStringLiteral("ftp://mirror.example/geoip.dat")));
    EXPECT_EQ(resources.url(GeoResource::GEOIP), current);

    EXPECT_TRUE(resources.updateUrl(GeoResource::GEOIP, QStringLiteral("https://mirror.example/geoip.dat")));
    EXPECT_EQ(resources.url(GeoResource::GEOIP), QStringLiteral("https://mirror.example/geoip.dat"));
    // Reset gives the default back.
    EXPECT_TRUE(resources.updateUrl(GeoResource::GEOIP, ResourcesController::defaultUrl(GeoResource::GEOIP)));
    // current still holds the URL read at the start, which was the default.
    EXPECT_EQ(resources.url(GeoResource::GEOIP), current);
    // Even the refused ftp address showed no message: the caller learns of it from the return
    // value alone.
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ResourcesControllerTest, UpdateFlagsAndFileLines)
{
    EXPECT_FALSE(resources.isUpdating(GeoResource::ASN));
    // The flag is set on the provider directly, under the key of this one resource, so no download
    // has to run for the controller to report it.
    container->notifier(providers::isUpdatingProvider(geoResourceUpdatingKey(GeoResource::ASN))).setState(true);
    EXPECT_TRUE(resources.isUpdating(GeoResource::ASN));

    EXPECT_FALSE(resources.fileInfo(GeoResource::ASN));
    // Opening a file for writing does not create its directory, so that has to exist first.
    QDir().mkpath(paths.homeDirPath());
    QFile file(paths.homeDirPath() + "/ASN.mmdb");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
    // QFile buffers what is written. Without closing, the size read next could still be 0 instead
    // of 2048.
    file.close();
    const std::optional<FileInfo> info = resources.fileInfo(GeoResource::ASN);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 2048);
    // The extension cannot be derived from the resource's name: MMDB is kept as a .metadb file,
    // while the ASN file above ends in .mmdb.
    EXPECT_EQ(geoResourceFileName(GeoResource::MMDB), QStringLiteral("GEOIP.metadb"));
    EXPECT_EQ(geoResourceFileName(GeoResource::GEOSITE), QStringLiteral("GEOSITE.dat"));
}

} // namespace
} // namespace korvel::home
