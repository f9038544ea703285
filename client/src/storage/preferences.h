#pragma once

// The client's plain key-value store: one JSON document file (shared_preferences.json) whose members are the keys,
// each a string, boolean or integer. It holds the configuration document under "config", its format version under
// "version" and the single keys of the other parts; sensitive keys go through SecurePreferences.
//
// Construction starts loading the file on a background worker; every operation waits for the load, which first
// removes the temporary copies that writes of killed runs left beside the file. A file that
// cannot be read is moved aside (to "<file>.corrupt", or "<file>.corrupt.N" beside earlier damaged copies, which
// stay) and the store starts empty; when even that fails the store is unavailable for the process: reads give
// none, writes false. Writes change the document at once and reach the file atomically and in order from a
// background worker; writes made while one is in flight are coalesced into the next. A store that goes while
// writes are queued writes the newest document before it goes; operations still waiting then end without
// touching it.

#include "async/lifetime.h"
#include "base/json.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvel {
struct Config;
}

namespace korvel::storage {

class Preferences {
public:
    static constexpr int kCurrentVersion = 1;
    // Damaged copies kept beside the file; past this many an unreadable file is not moved aside and the store is
    // unavailable.
    static constexpr int kDamagedCopies = 10;

    explicit Preferences(QString filePath);
    // Waits for a write in flight and writes what is still queued, so the file is whole and current when the
    // store goes.
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    const QString& filePath() const { return _path; }
    // For work that may outlive the store (a pop-up recorded as read once it closes).
    LifetimeWatch watch() const { return _lifetime.watch(); }

    // True when the file loaded (possibly after its recovery), false when the store is unavailable.
    QCoro::Task<bool> isInit();
    // Where the load moved an unreadable file; none when the file was read or absent.
    QCoro::Task<std::optional<QString>> damagedCopy();

    // Called on the loop's thread with the reason when a write fails after the previous one succeeded, so that a
    // full disk is reported once rather than at every change. Empty: nobody is told.
    void setWriteFailureHandler(std::function<void(const QString& reason)> handler)
    {
        _writeFailed = std::move(handler);
    }

    // None when the key is absent, holds another type, or the store is unavailable.
    QCoro::Task<std::optional<QString>> getString(QString key);
    QCoro::Task<std::optional<bool>> getBool(QString key);
    QCoro::Task<std::optional<qint64>> getInt(QString key);
    // Every key of the loaded store; empty when it is unavailable.
    QCoro::Task<QStringList> keys();

    // True once the value is in the file; false when the store is unavailable or the write failed (the value
    // then stays in the loaded document and goes out with the next write).
    QCoro::Task<bool> setString(QString key, QString value);
    QCoro::Task<bool> setBool(QString key, bool value);
    QCoro::Task<bool> setInt(QString key, qint64 value);
    QCoro::Task<bool> remove(QString key);
    // Removes every key, then marks the empty store with the current format version.
    QCoro::Task<> clearPreferences();

    // The JSON object under "config", or none when it is absent, not JSON or not an object.
    QCoro::Task<std::optional<Json>> getConfigMap();
    // Stores the compact JSON of config under "config", replacing the whole document.
    QCoro::Task<bool> saveConfig(const Config& config);
    // The integer under "version", 0 when absent.
    QCoro::Task<int> getVersion();
    QCoro::Task<bool> setVersion();
    // The previous format's core patch under "clash_config", read like "config".
    QCoro::Task<std::optional<Json>> getClashConfigMap();
    QCoro::Task<> clearClashConfig();

private:
    struct Loaded {
        bool available = false;
        Json document;
        std::optional<QString> damagedCopy;
    };

    static Loaded load(const QString& path);
    QCoro::Task<bool> ready();
    // The value under key in the loaded document, valid until the next change; null when absent or unavailable.
    QCoro::Task<const Json*> find(QString key);
    QCoro::Task<std::optional<Json>> getObject(QString key);
    QCoro::Task<bool> put(QString key, Json value);
    QCoro::Task<bool> persist();
    void settled(quint64 generation, const QString& failure);

    QString _path;
    // Operations that arrive during the load resume in the order they were issued: each waits on this
    // watcher's signal, whose first receiver installs the loaded document.
    QFutureWatcher<Loaded> _load;
    bool _loaded = false;
    bool _available = false;
    std::optional<QString> _damagedCopy;
    Json _document = Json::object();
    // Changes made so far, and the newest change that the write in _write carries.
    quint64 _generation = 0;
    quint64 _writeGeneration = 0;
    // The newest write whose outcome has been looked at, and whether it failed.
    quint64 _settledGeneration = 0;
    bool _failing = false;
    std::function<void(const QString&)> _writeFailed;
    // Gives the failure's reason; empty once the document is in the file.
    QFuture<QString> _write;
    Lifetime _lifetime;
};

} // namespace korvel::storage
