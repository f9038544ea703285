/*
 * Keeps profiles and scripts in files named by their ids, with helpers for labels, lists and
 * subscription figures. ProfileFiles::update downloads a profile, fills in its label and figures
 * and hands the body to writeFile, which saveFile also uses for bytes already at hand. writeFile
 * decrypts, validates and writes a temporary file that then replaces the stored one. Both entry
 * points first wait for a turn per profile id, tracked in _turns, so two writes to one profile do
 * not overlap. Changed records are returned, and storing them is up to the caller.
 */
#include "models/profile.h"

#include "util/file_ext.h"
#include "util/format.h"
#include "util/snowflake.h"
#include "util/utils.h"
#include "models/bool_to_int_converter.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

namespace korvel {

namespace {

// Renames over an existing file in one step (QFile::rename refuses an existing target).
void replaceFile(const QString& from, const QString& to)
{
    // The error_code form reports failure without throwing, so the caller gets an Error that names
    // the target.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    if (error) {
        throw Error(QStringLiteral("Cannot replace %1: %2").arg(to, QString::fromStdString(error.message())));
    }
}

void makeParentDirectory(const QString& path)
{
    const QString dir = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(dir)) {
        throw Error(QStringLiteral("Cannot create the directory ") + dir);
    }
}

// A name beside the target, so the final rename stays within one directory. The orphan clean-up removes any
// left behind by a crash, since the name is not a number.
QString temporaryPathFor(const QString& path)
{
    return path + QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate64(), 16)
           + QStringLiteral(".tmp");
}

// The header's only value, none when absent; a header sent more than once fails.
std::optional<QString> singleHeader(const FileResponse& response, const char* name)
{
    std::optional<QString> found;
    for (const auto& [key, value] : response.headers) {
        // HTTP header names do not depend on case.
        if (key.compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        // A repeat fails even when both values are equal, as they are not compared.
        if (found) {
            throw FormatError(
                QStringLiteral("The response header %1 has more than one value").arg(QString::fromLatin1(name)));
        }
        found = QString::fromUtf8(value);
    }
    return found;
}

// Numbers the candidate until no other profile carries it; the label itself when it clashes with nothing.
QString uniqueLabel(const QList<Profile>& profiles, const QString& label, qint64 id)
{
    QString current = label;
    for (;;) {
        const QString trimmed = current.trimmed();
        // A blank label is compared as the profile's id.
        const QString candidate = trimmed.isEmpty() ? QString::number(id) : trimmed;
        // The profile's own entry is left out, so saving it again under the same label does not
        // rename it.
        const bool clash = std::any_of(profiles.cbegin(), profiles.cend(),
                                       [&](const Profile& p) { return p.id != id && p.label == candidate; });
        if (!clash) {
            return current;
        }
        // The loop ends once this yields a name no other profile has, so it must not keep
        // returning the same one.
        current = utils::getOverwriteLabel(candidate);
    }
}

} // namespace

SubscriptionInfo SubscriptionInfo::formHString(const std::optional<QString>& text)
{
    if (!text) {
        return {};
    }
    QHash<QString, std::optional<qint64>> figures;
    for (const QString& rawPart : text->split(QLatin1Char(';'))) {
        const QString part = rawPart.trimmed();
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Skips parts lacking a key, a value or the equals sign, such as "=5", "total=" and
        // "total".
        if (eq <= 0 || eq == part.size() - 1) {
            continue;
        }
        const QString key = part.left(eq).trimmed();
        const QString value = part.mid(eq + 1).trimmed();
        if (key.isEmpty() || value.isEmpty()) {
            continue;
        }
        // A repeated key keeps its last value, even when that one does not read as a number.
        figures.insert(key, BoolToIntConverter::fromText(value));
    }
    // Missing and unreadable figures both become 0: "upload=5; total=x" gives 5, 0, 0, 0. Keys
    // must match in case.
    const auto figure = [&](const char* key) { return figures.value(QString::fromLatin1(key)).value_or(0); };
    return SubscriptionInfo{figure("upload"), figure("download"), figure("total"), figure("expire")};
}

QString ProfileRuleLink::key() const
{
    // Profile 7 with rule 12 and no scene gives "7_12"; without the profile it is "12".
    QStringList parts;
    if (profileId) {
        parts.append(QString::number(*profileId));
    }
    parts.append(QString::number(ruleId));
    if (scene) {
        parts.append(enumName(*scene));
    }
    return parts.join(QLatin1Char('_'));
}

Script Script::create(const QString& label, const Clock& clock)
{
    return Script{Snowflake::next(), label, clock.now()};
}

std::optional<Profile> getProfile(const QList<Profile>& profiles, std::optional<qint64> id)
{
    if (!id) {
        return std::nullopt;
    }
    for (const Profile& p : profiles) {
        if (p.id == *id) {
            return p;
        }
    }
    return std::nullopt;
}

std::pair<QList<Profile>, Profile> copyAndAddProfile(const QList<Profile>& profiles, const Profile& profile)
{
    Profile stored = profile;
    // The label may change here, so callers should go on with the returned profile, not the one
    // they passed in.
    stored.label = uniqueLabel(profiles, profile.label, profile.id);
    QList<Profile> list = profiles;
    // A known id is replaced in place and keeps its position; a new one goes to the end. The
    // caller's list is untouched.
    const auto it = std::find_if(list.begin(), list.end(), [&](const Profile& p) { return p.id == profile.id; });
    if (it != list.end()) {
        *it = stored;
    } else {
        list.append(stored);
    }
    return {list, stored};
}

// ---- script files -------------------------------------------------------------------------------------------

ScriptFiles::ScriptFiles(std::function<QString(const QString&)> scriptPath, const Clock& clock)
    : _scriptPath(std::move(scriptPath)), _clock(clock)
{
}

QString ScriptFiles::path(const Script& script) const { return _scriptPath(QString::number(script.id)); }

std::optional<QString> ScriptFiles::content(const Script& script) const
{
    QFile file(path(script));
    // No file gives none, while a file that cannot be opened throws, so the two cases stay
    // distinct.
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
    }
    return QString::fromUtf8(file.readAll());
}

Script ScriptFiles::save(const Script& script, const QString& text) const
{
    // Every write checked: a full disk keeps the old script whole.
    file_ext::safeWriteAsString(path(script), text);
    // Reached after the write has succeeded; the new time exists just in the returned copy.
    Script saved = script;
    saved.lastUpdateTime = _clock.now();
    return saved;
}

// ---- profile files ------------------------------------------------------------------------------------------

ProfileFiles::ProfileFiles(ProfileServices services, const Clock& clock) : _services(std::move(services)), _clock(clock)
{
}

QString ProfileFiles::file(const Profile& profile, bool create) const
{
    const QString path = _services.profilePath(QString::number(profile.id));
    // The file created is empty, and checkAndUpdateAndCopy still treats it as not downloaded.
    if (create && !QFileInfo::exists(path)) {
        makeParentDirectory(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            throw Error(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
        }
    }
    return path;
}

QCoro::Task<std::shared_ptr<void>> ProfileFiles::takeTurn(qint64 id)
{
    const std::shared_ptr<QPromise<void>> previous = _turns.value(id);
    auto mine = std::make_shared<QPromise<void>>();
    mine->start();
    // Registered before waiting, so a third caller queues behind this one and not behind the
    // first.
    _turns.insert(id, mine);
    if (previous) {
        co_await previous->future();
    }
    // The pointer is null and serves for its deleter, which runs when the last copy goes and lets
    // the next caller in. The deleter uses this object, so the object must outlive each turn.
    co_return std::shared_ptr<void>(nullptr, [this, id, mine](void*) {
        mine->finish();
        // If a later caller has queued, the entry is theirs and must stay.
        if (_turns.value(id) == mine) {
            _turns.remove(id);
        }
    });
}

QCoro::Task<Profile> ProfileFiles::update(Profile profile)
{
    // Held until the coroutine ends, so it covers the download as well as the write.
    const auto turn = co_await takeTurn(profile.id);
    if (!_services.hasSubscriptionUserAgent()) {
        co_await _services.ensureOssConfigLoaded();
    }
    const FileResponse response = co_await _services.getFileResponseForUrl(profile.url);
    const std::optional<QString> disposition = singleHeader(response, "content-disposition");
    const std::optional<QString> userInfo = singleHeader(response, "subscription-userinfo");
    // Worked out on every download, so a malformed name fails even when the profile keeps its own label.
    const std::optional<QString> fileName = utils::getFileNameForDisposition(disposition);
    profile.label = string_ext::takeFirstValid(profile.label, {fileName, QString::number(profile.id)});
    // Replaces the earlier figures even when the header is absent.
    profile.subscriptionInfo = SubscriptionInfo::formHString(userInfo);
    co_return co_await writeFile(std::move(profile), response.body);
}

QCoro::Task<Profile> ProfileFiles::saveFile(Profile profile, QByteArray bytes)
{
    const auto turn = co_await takeTurn(profile.id);
    co_return co_await writeFile(std::move(profile), std::move(bytes));
}

// The caller must already hold the turn for this id; taking another here would wait for the
// caller's own and never finish.
QCoro::Task<Profile> ProfileFiles::writeFile(Profile profile, QByteArray bytes)
{
    const std::optional<QString> uuid = co_await _services.resolveCachedUserUuid();
    const QByteArray plain = _services.decryptConfigBytes(bytes, uuid);
    // Empty output counts as failed decryption and stops before the stored file is touched.
    if (plain.isEmpty()) {
        throw Error("subscription decrypt failed");
    }
    const QString text = QString::fromUtf8(plain);
    const QString verdict = co_await _services.validateConfigBytes(plain);
    // An empty verdict means the config was accepted; otherwise its text becomes the error
    // message.
    if (!verdict.isEmpty()) {
        throw Error(verdict);
    }
    // Passing false avoids creating an empty file at the final path, so the directory has to be
    // made separately.
    const QString path = file(profile, false);
    makeParentDirectory(path);
    const QString temporary = temporaryPathFor(path);
    // The stored file stays as it was until the rename. On failure the temporary file is removed
    // and the same exception goes on to the caller.
    try {
        co_await _services.writeEncryptedConfigFile(temporary, text);
        replaceFile(temporary, path);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    profile.lastUpdateDate = _clock.now();
    co_return profile;
}

QCoro::Task<std::optional<Profile>> ProfileFiles::checkAndUpdateAndCopy(Profile profile)
{
    const QFileInfo info(file(profile, false));
    // None means nothing was downloaded: either the file already has content or there is no URL to
    // fetch from.
    if ((info.exists() && info.size() > 0) || profile.url.isEmpty()) {
        co_return std::nullopt;
    }
    co_return co_await update(std::move(profile));
}

KORVEL_RECORD_DEFINE(SubscriptionInfo)
KORVEL_RECORD_DEFINE(Profile)
KORVEL_RECORD_DEFINE(ProfileRuleLink)
KORVEL_RECORD_DEFINE(Script)

} // namespace korvel
