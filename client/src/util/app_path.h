#pragma once

// AppPath names every directory and file of the client; nothing else builds such a path. The home directory is
// the platform's per-user application data folder. Only prepareHome() creates anything (the home folder).
//
// The platform answers for its folders at once here, so every operation returns its path directly.

#include <QString>

namespace korvel {

// a + separator + b; no separator is added when a already ends in one. Separators are the platform's own.
QString joinPath(const QString& a, const QString& b);

class AppPath {
public:
    struct Dirs {
        QString home;
        QString downloads;
        QString temp;
        QString executableDir;
    };

    // The platform's folders: the per-user application data folder of this application, the downloads folder
    // (the user's home when there is none), the temporary folder and the folder of the running executable.
    static Dirs platformDirs();

    explicit AppPath(Dirs dirs);

    // Throws StateError when the platform names no application data folder.
    QString homeDirPath() const;
    // Makes the home folder when missing, and keeps it and what the client writes there to the user. On Linux the
    // process's file-creation mask takes every right from others (what the client and its children make from now on
    // is 0600 or 0700), the folder is 0700, and a folder an older version left open to others has its content
    // made owner-only once (rights of group and others taken away; links left alone). On Windows the folder
    // inherits the user profile's access list, which is left as it is. Throws FileSystemError when the folder
    // cannot be made; a mode that cannot be changed is logged.
    void prepareHome() const;
    QString configFilePath() const;        // config.yaml: the core configuration written before each set-up
    QString databasePath() const;          // database.sqlite
    QString sharedPreferencesPath() const; // shared_preferences.json: the preference store's file
    QString lockFilePath() const;          // Korvel.lock: the single-instance lock
    QString entryKeyPath() const;          // entries.key: the sealed key of the encrypted entries, where sealed
    QString profilesPath() const;
    QString getProfilePath(qint64 id) const; // profiles/<id>.yaml
    QString getProvidersRootPath() const;    // profiles/providers: the core's downloaded providers
    QString scriptsDirPath() const;
    QString getScriptPath(qint64 id) const; // scripts/<id>.js
    QString downloadDirPath() const;
    // A fresh file name directly inside the temporary folder at every call.
    QString tempFilePath() const;

    QString executableDirPath() const;
    // ".exe" on Windows, where the client and its core run; empty elsewhere.
    static QString executableExtension();
    QString corePath() const;   // KorvelCore.exe beside the client
    QString helperPath() const; // KorvelHelperService.exe beside the client

private:
    Dirs _dirs;
};

} // namespace korvel
