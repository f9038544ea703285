#pragma once

// The TypeError of a value of the wrong kind under a key of a configuration map, named so that the user can
// find it: "\"tun\": type 'string' is not a subtype of type 'Map'".

#include "base/errors.h"
#include "base/json.h"

namespace korvel {

[[noreturn]] inline void throwKindError(const char* key, const char* expected, const Json& got)
{
    throw TypeError(QStringLiteral("\"") + QString::fromLatin1(key) + QStringLiteral("\": type '") + jsonTypeName(got)
                    + QStringLiteral("' is not a subtype of type '") + QString::fromLatin1(expected)
                    + QLatin1Char('\''));
}

} // namespace korvel
