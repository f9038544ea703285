/*
 * Keeps one JSON document in memory and writes whole snapshots of it to a file from worker
 * threads. The load begun by the constructor is installed by the watcher's finished signal, and
 * operations await ready() before they touch the document. A change then goes through persist(),
 * which numbers it and awaits a write whose snapshot includes that number. The document and the
 * counters have no lock: they belong to the loop's thread, and the workers get copies.
 */
#include "storage/preferences.h"

#include "base/errors.h"
#include "util/common_print.h"
#include "util/file_ext.h"
#include "models/config.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

namespace korvel::storage {

namespace {

const QString kConfigKey = QStringLiteral("config");
const QString kVersionKey = QStringLiteral("version");
const QString kClashConfigKey = QStringLiteral("clash_config");

std::string utf8(const QString& s) { return s.toStdString(); }

// The document of the file; an absent file is an empty store, anything that is not a JSON object is none.
std::optional<Json> readDocument(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        return Json::object();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    try {
        Json document = parseJson(file.readAll());
        if (document.is_object()) {
            return document;
        }
    } catch (const FormatError&) {
    }
    return std::nullopt;
}

// The reason the write failed; empty once the document is in the file.
QString writeDocument(const QString& path, const Json& document)
{
    try {
        file_ext::safeWriteAsBytes(path, dumpJsonBytes(document));
        return {};
    } catch (const Error& e) {
        CommonPrint::log(QStringLiteral("preference write failed: ") + e.message(), LogLevel::warning);
        return e.message();
    }
}

// The first of "<file>.corrupt", "<file>.corrupt.1", ... that is free; none when all are taken.
std::optional<QString> freeAsideName(const QString& path)
{
    // n = 0 gives ".corrupt" and n = 9 gives ".corrupt.9", ten names in all.
    for (int n = 0; n < Preferences::kDamagedCopies; ++n) {
        QString aside = path + QStringLiteral(".corrupt");
        if (n > 0) {
            aside += QLatin1Char('.') + QString::number(n);
        }
        const QFileInfo info(aside);
        // exists() follows links and is false for a dangling one, so the link test keeps such a
        // name from counting as free.
        if (!info.exists() && !info.isSymLink()) {
            return aside;
        }
    }
    return std::nullopt;
}

} // namespace

Preferences::Preferences(QString filePath) : _path(std::move(filePath))
{
    // Connected before setFuture so that the signal of a quick load is not missed, and before any
    // ready() can wait on it, so the document is in place when the waiters resume.
    QObject::connect(&_load, &QFutureWatcherBase::finished, &_load, [this] {
        Loaded result = _load.result();
        _available = result.available;
        _document = std::move(result.document);
        _damagedCopy = std::move(result.damagedCopy);
        _loaded = true;
    });
    _load.setFuture(QtConcurrent::run(&Preferences::load, _path));
}

Preferences::~Preferences()
{
    // Ended first, so that operations resumed later see the store as gone and leave its members
    // alone.
    _lifetime.end();
    _load.waitForFinished();
    if (_write.isValid()) {
        _write.waitForFinished();
    }
    // True when changes exist that no started write carries: with changes up to 3 and a write that
    // carried 1, the document goes out now. If the load was never installed both counters are
    // still 0, so the empty initial document does not overwrite the file.
    if (_generation > _writeGeneration) {
        writeDocument(_path, _document);
    }
}

Preferences::Loaded Preferences::load(const QString& path)
{
    // Copies of writes a kill interrupted. Every write of this store waits for the load, so none is in flight.
    const QStringList leftovers = file_ext::removeLeftoverTemps(path);
    if (!leftovers.isEmpty()) {
        CommonPrint::log(
            QStringLiteral("removed %1 unfinished preference write(s) of earlier runs").arg(leftovers.size()));
    }
    if (auto document = readDocument(path)) {
        return {true, std::move(*document), std::nullopt};
    }
    // Kept aside rather than deleted, so whatever is still in it can be recovered by hand.
    const std::optional<QString> aside = freeAsideName(path);
    if (!aside || !QFile::rename(path, *aside)) {
        CommonPrint::log(QStringLiteral("preference file unreadable and cannot be moved aside: ")
                             + QDir::toNativeSeparators(path),
                         LogLevel::warning);
        return {};
    }
    CommonPrint::log(
        QStringLiteral("preference file unreadable, moved to %1; starting empty").arg(QDir::toNativeSeparators(*aside)),
        LogLevel::warning);
    // With the file moved away this normally yields the empty object of an absent file; a file
    // that has appeared there meanwhile is read as the store.
    if (auto document = readDocument(path)) {
        return {true, std::move(*document), aside};
    }
    return {};
}

QCoro::Task<bool> Preferences::ready()
{
    // _loaded is set by the signal's handler, not by the worker's end, so a load that has finished
    // but is not yet installed still makes callers wait.
    if (!_loaded) {
        co_await qCoro(&_load, &QFutureWatcherBase::finished);
    }
    co_return _available;
}

QCoro::Task<bool> Preferences::isInit() { co_return co_await ready(); }

QCoro::Task<std::optional<QString>> Preferences::damagedCopy()
{
    co_await ready();
    std::optional<QString> copy = _damagedCopy;
    co_return copy;
}

QCoro::Task<const Json*> Preferences::find(QString key)
{
    const bool available = co_await ready();
    if (!available) {
        co_return nullptr;
    }
    const auto it = _document.find(utf8(key));
    co_return it == _document.end() ? nullptr : &*it;
}

QCoro::Task<std::optional<QString>> Preferences::getString(QString key)
{
    // The pointer becomes a value with no co_await in between; a change made during a suspension
    // could move or erase what it points to. The other typed getters keep to the same rule.
    const Json* value = co_await find(std::move(key));
    co_return value && value->is_string() ? std::optional(qstr(*value)) : std::nullopt;
}

QCoro::Task<std::optional<bool>> Preferences::getBool(QString key)
{
    const Json* value = co_await find(std::move(key));
    co_return value && value->is_boolean() ? std::optional(value->get<bool>()) : std::nullopt;
}

QCoro::Task<std::optional<qint64>> Preferences::getInt(QString key)
{
    const Json* value = co_await find(std::move(key));
    co_return value && value->is_number_integer() ? std::optional(value->get<qint64>()) : std::nullopt;
}

QCoro::Task<QStringList> Preferences::keys()
{
    QStringList out;
    const bool available = co_await ready();
    if (available) {
        for (auto it = _document.begin(); it != _document.end(); ++it) {
            out.append(qstr(it.key()));
        }
    }
    co_return out;
}

QCoro::Task<bool> Preferences::put(QString key, Json value)
{
    const bool available = co_await ready();
    if (!available) {
        co_return false;
    }
    // Nothing suspends between this change and its numbering in persist(), so a snapshot taken for
    // that number or a later one contains it.
    _document[utf8(key)] = std::move(value);
    co_return co_await persist();
}

QCoro::Task<bool> Preferences::setString(QString key, QString value) { return put(std::move(key), jsonFrom(value)); }

QCoro::Task<bool> Preferences::setBool(QString key, bool value) { return put(std::move(key), Json(value)); }

QCoro::Task<bool> Preferences::setInt(QString key, qint64 value) { return put(std::move(key), Json(value)); }

QCoro::Task<bool> Preferences::remove(QString key)
{
    const bool available = co_await ready();
    if (!available) {
        co_return false;
    }
    // Erasing an absent key still counts as a change and rewrites the file.
    _document.erase(utf8(key));
    co_return co_await persist();
}

QCoro::Task<> Preferences::clearPreferences()
{
    const bool available = co_await ready();
    if (!available) {
        co_return;
    }
    // An emptied store keeps its version, so the next start reads it as current rather than as the previous format.
    _document = Json::object();
    // Set before persist(), so the emptied store and its version reach the file in a single write.
    _document[utf8(kVersionKey)] = kCurrentVersion;
    co_await persist();
}

QCoro::Task<std::optional<Json>> Preferences::getObject(QString key)
{
    const auto text = co_await getString(std::move(key));
    if (!text) {
        co_return std::nullopt;
    }
    try {
        // The object is kept as text inside a string member, so it is parsed separately from the
        // outer document. Text such as [1] parses but is no object, and reads as none.
        Json value = parseJson(*text);
        if (value.is_object()) {
            co_return value;
        }
    } catch (const FormatError&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> Preferences::getConfigMap() { return getObject(kConfigKey); }

QCoro::Task<bool> Preferences::saveConfig(const Config& config)
{
    // Not a coroutine: config is serialised before this returns, so the reference need not stay
    // valid while the write is pending.
    return setString(kConfigKey, dumpJson(toJson(config)));
}

QCoro::Task<int> Preferences::getVersion()
{
    const auto version = co_await getInt(kVersionKey);
    // A version that is missing or not an integer gives 0, which Migration takes as the previous
    // format.
    co_return static_cast<int>(version.value_or(0));
}

QCoro::Task<bool> Preferences::setVersion() { return setInt(kVersionKey, kCurrentVersion); }

QCoro::Task<std::optional<Json>> Preferences::getClashConfigMap() { return getObject(kClashConfigKey); }

QCoro::Task<> Preferences::clearClashConfig() { co_await remove(kClashConfigKey); }

// Change 1 starts a write with _writeGeneration 1. Changes 2 and 3 arrive while it runs and wait,
// since 1 is below their numbers. When it ends, the first to resume starts a write of generation
// 3, and the other finds 3 enough for its own number and shares that write.
QCoro::Task<bool> Preferences::persist()
{
    const quint64 mine = ++_generation;
    // Taken before the first suspension, because the store may be destroyed during any of them;
    // afterwards only locals may be used until this has been checked.
    const LifetimeWatch alive = _lifetime.watch();
    QFuture<QString> write;
    quint64 carried = 0;
    for (;;) {
        if (_write.isValid() && _writeGeneration >= mine) {
            write = _write;
            carried = _writeGeneration;
            break;
        }
        if (_write.isValid() && !_write.isFinished()) {
            // A local copy is awaited because another waiter may assign _write during the
            // suspension.
            write = _write;
            co_await write;
            if (!alive) {
                // The store went meanwhile; it wrote this change on its way out, unconfirmed here.
                co_return false;
            }
            continue;
        }
        // Nothing in flight covers this change: write everything so far. The snapshot is copied here, on the
        // loop's thread; the worker only serialises and writes it.
        _writeGeneration = _generation;
        _write = QtConcurrent::run(&writeDocument, _path, _document);
    }
    const QString failure = co_await write;
    if (alive) {
        // Passes carried rather than _writeGeneration, which a later write may have raised during
        // the wait.
        settled(carried, failure);
    }
    co_return failure.isEmpty();
}

void Preferences::settled(quint64 generation, const QString& failure)
{
    // Every caller that shared the write comes here; the first one reports it.
    if (generation <= _settledGeneration) {
        // Also drops the late outcome of an older write: once 3 is settled, 2 no longer changes
        // _failing.
        return;
    }
    _settledGeneration = generation;
    const bool wasFailing = _failing;
    _failing = !failure.isEmpty();
    // Outcomes of failure, failure, success, failure call the handler twice, for the first and the
    // last.
    if (_failing && !wasFailing && _writeFailed) {
        _writeFailed(failure);
    }
}

} // namespace korvel::storage
