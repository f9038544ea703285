#pragma once

// The YAML writer of the core configuration: block style, an indent of 2, every text double-quoted (or a literal
// block when it has line breaks), keys bare unless a reader could take them for something else. The exact text
// matters to the core, so the form is fixed here rather than left to a general emitter; every output reads back
// as the value that was written.

#include "base/json.h"

#include <QString>

#include <string>

namespace korvel {

class Yaml {
public:
    // Lines joined by a line feed, with one at the end.
    static QString encode(const Json& value);
    static std::string encodeUtf8(const Json& value);
};

} // namespace korvel
