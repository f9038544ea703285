#pragma once

// A database file that SQLite finds damaged (not a database, or malformed pages), and the ways past it: rebuilding
// the records that have files of their own, or starting afresh. Either way the damaged file is kept beside the new
// one, never deleted.

#include "base/errors.h"
#include "database/sql_session.h"
#include "util/app_path.h"

#include <QCoroTask>
#include <QString>

#include <exception>

namespace korvel::database {

// The file is damaged. The opening fails with it, and so does every later statement.
class DamagedError : public Error {
    using Error::Error;
};

// Database thread: throws DamagedError when SQLite's quick check finds the opened file damaged.
void checkIntact(SqlSession& session);
// The failure as DamagedError when SQLite reported a damaged file, else unchanged.
std::exception_ptr asDamaged(std::exception_ptr failure);

// Where the damaged file goes: the first free of "<file>.damaged", "<file>.damaged.1", ...
QString damagedCopyPath(const QString& databasePath);

// Moves the damaged database file (and its journal files) to copyPath. With rebuild, a new database then holds one
// profile per file of profiles/ and one script record per file of scripts/, named by their ids and dated by their
// files; rules and proxy groups live only in the database and are not rebuilt. Nothing of the new one is open
// afterwards. Throws FileSystemError when the file cannot be moved, the database's error when writing fails.
QCoro::Task<> recoverDamaged(AppPath paths, QString copyPath, bool rebuild);

} // namespace korvel::database
