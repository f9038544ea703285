#pragma once

// The conversion of the previous storage format, which kept settings, profiles, rules and scripts in the one
// "config" document under text ids: the setting sections get their present names, every profile, rule and
// script a new 64-bit id (one table for all, so an old id met twice gets the same new id), each script's text
// its own file, each profile's file a copy under its new name; the rows for the database come back.
//
// A value of the wrong kind (a list that is not a list, a map that is not a map, an id that is not text) fails
// with TypeError; files written before that stay.

#include "base/json.h"
#include "util/app_path.h"
#include "models/app_state.h"

#include <QCoroTask>

namespace korvel::profile {

// The conversion itself, on the document in place.
MigrationData oldToNow(Json document, const AppPath& paths);

// oldToNow on a background worker.
QCoro::Task<MigrationData> oldToNowTask(Json document, AppPath paths);

// Old profile ids name files, so only the form the previous client made is taken: a digit followed by at most
// 63 ASCII letters and digits (it wrote microseconds and a few letters).
bool isOldProfileId(const QString& id);

} // namespace korvel::profile
