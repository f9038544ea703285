#pragma once

// Brings an opened file to schema version 3 before any caller's statement runs. A new file gets the whole
// schema; files of versions 1 and 2 are converted step by step; the one-time clean-up of old rule rows runs when
// asked. Each step runs in its own transaction together with the version it reaches, so a step that fails leaves
// the file as the previous step left it, and the error reaches the caller. Database thread only.

#include "database/sql_session.h"

namespace korvel::database {

// Returns whether the one-time clean-up ran (sanitize true and every step succeeded); throws the failing step's
// error.
bool migrate(SqlSession& session, bool sanitize);

bool tableExists(SqlSession& session, const QString& table);
bool columnExists(SqlSession& session, const QString& table, const QString& column);

// Version 1 stored each rule as one core rule line in "value"; this spreads it over the rule columns.
void migrateRules(SqlSession& session);
// Normalises scene texts and rule-action texts of old rows and deletes rules that cannot become a core rule line,
// with their links.
void sanitizeLegacyRuleData(SqlSession& session);

} // namespace korvel::database
