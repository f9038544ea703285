#pragma once

// A preference file that cannot be moved aside: every name for a damaged copy beside it is taken by a folder.

#include "storage/preferences.h"

#include <QDir>
#include <QString>

namespace korvel::testing {

inline bool takeEveryDamagedCopyName(const QString& path)
{
    bool taken = QDir().mkpath(path + QStringLiteral(".corrupt/occupied"));
    for (int n = 1; n < storage::Preferences::kDamagedCopies; ++n) {
        taken = QDir().mkpath(path + QStringLiteral(".corrupt.") + QString::number(n)) && taken;
    }
    return taken;
}

} // namespace korvel::testing
