#pragma once

// Profiles (a subscription or a local configuration), the usage figures a subscription server reports, rule
// links and override scripts, with the operations that download a profile and keep its file and a script's file.

#include "base/record.h"
#include "async/clock.h"
#include "enum/enum.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPromise>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace korvel {

// Usage figures as the server reports them, units unconverted; 0 stands for a figure not reported.
struct SubscriptionInfo {
    qint64 upload = 0;
    qint64 download = 0;
    qint64 total = 0;
    qint64 expire = 0;

    // From a subscription-userinfo header ("upload=1; download=2; ..."); none gives all 0.
    static SubscriptionInfo formHString(const std::optional<QString>& text);
};
KORVEL_RECORD(SubscriptionInfo, KORVEL_FIELD(upload), KORVEL_FIELD(download), KORVEL_FIELD(total), KORVEL_FIELD(expire))

struct Profile {
    // The profile the subscription loader makes from the signed-in account's subscription.
    static constexpr qint64 accountProfileId = 999999;

    qint64 id = 0;
    QString label;
    std::optional<QString> currentGroupName;
    QString url;
    // Local time of the last write of the file from a download.
    std::optional<QDateTime> lastUpdateDate;
    std::chrono::microseconds autoUpdateDuration{0};
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = true;
    Map<QString, QString> selectedMap;
    Set<QString> unfoldSet;
    OverwriteType overwriteType = OverwriteType::standard;
    std::optional<qint64> scriptId;
    // Position in the user's list; the storage assigns it.
    std::optional<qint64> order;

    ProfileType type() const { return url.isEmpty() ? ProfileType::file : ProfileType::url; }
    // The key of the profile's is-updating flag.
    QString updatingKey() const { return QStringLiteral("profile_") + QString::number(id); }
};
KORVEL_RECORD(Profile, KORVEL_FIELD(id).required(), KORVEL_FIELD(label), KORVEL_FIELD(currentGroupName),
              KORVEL_FIELD(url), KORVEL_FIELD(lastUpdateDate), KORVEL_FIELD(autoUpdateDuration).required(),
              KORVEL_FIELD(subscriptionInfo), KORVEL_FIELD(autoUpdate), KORVEL_FIELD(selectedMap),
              KORVEL_FIELD(unfoldSet), KORVEL_FIELD(overwriteType), KORVEL_FIELD(scriptId), KORVEL_FIELD(order))

// A rule attached to a profile, or to the global rule list when profileId is none.
struct ProfileRuleLink {
    std::optional<qint64> profileId;
    qint64 ruleId = 0;
    std::optional<RuleScene> scene;
    // Fractional order key within its list.
    std::optional<QString> order;

    // The storage identity: profileId, ruleId and the scene name, present parts joined by "_" ("5_7_added", "7").
    QString key() const;
};
KORVEL_RECORD(ProfileRuleLink, KORVEL_FIELD(profileId), KORVEL_FIELD(ruleId), KORVEL_FIELD(scene), KORVEL_FIELD(order))

// A user's override script; its text lives in its own file.
struct Script {
    qint64 id = 0;
    QString label;
    QDateTime lastUpdateTime;

    // A fresh id and the present time.
    static Script create(const QString& label, const Clock& clock = Clock::system());
};
// Every field is required: a script read without its time would be written with an empty one that no reader takes.
KORVEL_RECORD(Script, KORVEL_FIELD(id).required(), KORVEL_FIELD(label).required(),
              KORVEL_FIELD(lastUpdateTime).required())

// The first profile with the id; none for a null id.
std::optional<Profile> getProfile(const QList<Profile>& profiles, std::optional<qint64> id);
// The new list with the profile put in its place (or appended) under a label no other profile has, and the
// profile as stored.
std::pair<QList<Profile>, Profile> copyAndAddProfile(const QList<Profile>& profiles, const Profile& profile);

// Script files: <home>/scripts/<id>.js, plain UTF-8.
class ScriptFiles {
public:
    // scriptPath gives the file of a script id (the home-directory layout).
    explicit ScriptFiles(std::function<QString(const QString& id)> scriptPath, const Clock& clock = Clock::system());

    QString path(const Script& script) const;
    // None when the file does not exist.
    std::optional<QString> content(const Script& script) const;
    // Replaces the file whole (written beside it, then renamed); the script with the present time.
    // Throws Error when the file cannot be written.
    Script save(const Script& script, const QString& text) const;

private:
    std::function<QString(const QString&)> _scriptPath;
    const Clock& _clock;
};

// The answer of a subscription download: the headers as received (a name may repeat) and the body.
struct FileResponse {
    int statusCode = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// What a profile download needs of the other parts of the client; the application shell fills it in.
struct ProfileServices {
    // <home>/profiles/<id>.yaml
    std::function<QString(const QString& id)> profilePath;
    // True when the remote configuration is loaded and names a subscription User-Agent that is not blank.
    std::function<bool()> hasSubscriptionUserAgent;
    // Loads the remote configuration; never fails.
    std::function<QCoro::Task<>()> ensureOssConfigLoaded;
    // GET with the subscription User-Agent; throws the download's failure.
    std::function<QCoro::Task<FileResponse>(const QString& url)> getFileResponseForUrl;
    // The signed-in account's uuid from the cached account data; never fails.
    std::function<QCoro::Task<std::optional<QString>>()> resolveCachedUserUuid;
    // Plain configuration bytes from a download, empty when they are not a configuration; never fails.
    std::function<QByteArray(const QByteArray& bytes, const std::optional<QString>& uuid)> decryptConfigBytes;
    // The core's verdict: empty when it accepts the configuration, else its error text.
    std::function<QCoro::Task<QString>(const QByteArray& plain)> validateConfigBytes;
    // Writes the text in the enciphered on-disk form, replacing the file; throws on refusal or file failure.
    std::function<QCoro::Task<>(const QString& path, const QString& text)> writeEncryptedConfigFile;
};

// Downloads profiles and writes their files; one process-wide instance that outlives its tasks. A file is
// replaced whole or not at all (written beside it, then renamed), so a failed download never leaves an empty or
// partial file; downloads of one profile run one after the other, in the order they were asked for.
class ProfileFiles {
public:
    explicit ProfileFiles(ProfileServices services, const Clock& clock = Clock::system());

    // The profile file; with create, made empty (with its directories) when missing.
    QString file(const Profile& profile, bool create = true) const;
    // Downloads the subscription again and writes the file; the profile with the new label, usage figures and
    // lastUpdateDate. Stores nothing itself.
    QCoro::Task<Profile> update(Profile profile);
    // Checks downloaded bytes and writes them as the profile file; the profile with lastUpdateDate now.
    QCoro::Task<Profile> saveFile(Profile profile, QByteArray bytes);
    // update() when the profile has a URL and no usable file (missing, or empty as older versions could leave
    // it); otherwise none.
    QCoro::Task<std::optional<Profile>> checkAndUpdateAndCopy(Profile profile);

private:
    // Waits until the earlier operations on the profile have ended; dropping the result ends this one.
    QCoro::Task<std::shared_ptr<void>> takeTurn(qint64 id);
    QCoro::Task<Profile> writeFile(Profile profile, QByteArray bytes);

    ProfileServices _services;
    const Clock& _clock;
    // The last operation queued for each profile that has one in flight; finished when it ends.
    QHash<qint64, std::shared_ptr<QPromise<void>>> _turns;
};

} // namespace korvel
