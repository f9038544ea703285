#pragma once

// JSON as the system reads and writes it: key order kept, 64-bit integers exact, integers apart from doubles.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace korvel {

using Json = nlohmann::ordered_json;

inline Json jsonFrom(const QString& s) { return Json(s.toStdString()); }
inline QString qstr(const Json& stringValue)
{
    return QString::fromStdString(stringValue.get_ref<const std::string&>());
}
inline QString qstr(const std::string& s) { return QString::fromStdString(s); }

// The JSON type's name for error messages ("string", "number", "object", ...).
inline QString jsonTypeName(const Json& j) { return QString::fromLatin1(j.type_name()); }

// Parses UTF-8 JSON text; throws FormatError with the parser's message on malformed input.
Json parseJson(const QByteArray& text);
Json parseJson(const QString& text);

// Compact text (no white space), UTF-8, as the stored and sent forms use.
QString dumpJson(const Json& j);
QByteArray dumpJsonBytes(const Json& j);

// The text of a JSON value as an error message shows it: strings without quotes, everything else as JSON.
QString jsonValueText(const Json& j);

// The member key of an object; a null value when map is not an object or has no such member.
const Json& jsonField(const Json& map, const char* key);

} // namespace korvel
