#pragma once

// A database in a fresh temporary directory with an in-memory clean-up flag, plus a second plain SQLite handle on
// the same file for building older files and looking at what was stored.

#include "database/database.h"

#include "support/event_wait.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace korvel::database::testing {

using korvel::testing::awaitTask;

// The preference store's side of the clean-up flag.
struct FlagStore {
    std::optional<bool> value;
    int writes = 0;

    SanitizedFlag accessors()
    {
        return SanitizedFlag{[this](QString key) -> QCoro::Task<std::optional<bool>> {
                                 EXPECT_EQ(key, SanitizedFlag::kKey);
                                 co_return value;
                             },
                             [this](QString key, bool v) -> QCoro::Task<bool> {
                                 EXPECT_EQ(key, SanitizedFlag::kKey);
                                 value = v;
                                 ++writes;
                                 co_return true;
                             }};
    }
};

// How a crash or a failing disk leaves a database file: its header overwritten (SQLite no longer takes it for a
// database), or every page after the first (the schema reads, the tables do not).
enum class Damage { header, pages };

inline void damage(const QString& path, Damage how)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 pageSize = 4096;
    if (how == Damage::header) {
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(QByteArray(16, '\x5a')), 16);
        return;
    }
    ASSERT_GT(file.size(), pageSize) << "a file of one page has nothing to damage";
    ASSERT_TRUE(file.seek(pageSize));
    ASSERT_EQ(file.write(QByteArray(file.size() - pageSize, '\x5a')), file.size() - pageSize);
}

class DatabaseTest : public ::testing::Test {
protected:
    QString path() const { return _dir.filePath(QStringLiteral("database.sqlite")); }

    // The database under test, made on first use.
    Database& db()
    {
        if (!_db) {
            _db = std::make_unique<Database>(path(), flag.accessors());
        }
        return *_db;
    }

    // A plain handle for fixtures and inspection (SQLite itself, not the code under test).
    SQLite::Database plain() const
    {
        SQLite::Database handle(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        handle.setBusyTimeout(10000); // the connection under test may be reading at this moment
        return handle;
    }

    // The first column of every row of a query run through the plain handle, as text ("NULL" for NULL).
    QStringList column(const QString& sql) const
    {
        SQLite::Database handle = plain();
        SQLite::Statement statement(handle, sql.toStdString());
        QStringList out;
        while (statement.executeStep()) {
            const SQLite::Column c = statement.getColumn(0);
            out.append(c.isNull() ? QStringLiteral("NULL") : QString::fromStdString(c.getString()));
        }
        return out;
    }

    int userVersion() const { return column(QStringLiteral("PRAGMA user_version")).value(0).toInt(); }

    template <class T>
    QList<T> get(const Query<T>& query)
    {
        return awaitTask(query.get());
    }

    void settle() { awaitTask(db().settle()); }

    FlagStore flag;

private:
    QTemporaryDir _dir;
    std::unique_ptr<Database> _db;
};

} // namespace korvel::database::testing
