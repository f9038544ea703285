/*
 * Bridges Qt strings and the JSON library: parse failures leave here as FormatError, and a missing
 * member reads as null.
 */
#include "base/json.h"

#include "base/errors.h"

namespace korvel {

Json parseJson(const QByteArray& text)
{
    try {
        return Json::parse(text.constBegin(), text.constEnd());
    } catch (const Json::exception& e) {
        // Not only parse_error: a number beyond a double's range ("1e400") is an out_of_range.
        throw FormatError(e.what());
    }
}

Json parseJson(const QString& text) { return parseJson(text.toUtf8()); }

QString dumpJson(const Json& j)
{
    // Indent -1 keeps the text on one line, false leaves non-ASCII unescaped, and replace writes
    // U+FFFD for invalid UTF-8, where the default handler would throw.
    return QString::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray dumpJsonBytes(const Json& j)
{
    return QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

const Json& jsonField(const Json& map, const char* key)
{
    // Static because a reference to it is returned and must outlive the call.
    static const Json null;
    if (!map.is_object()) {
        return null;
    }
    const auto it = map.find(key);
    return it == map.end() ? null : *it;
}

QString jsonValueText(const Json& j)
{
    if (j.is_string()) {
        return qstr(j);
    }
    return dumpJson(j);
}

} // namespace korvel
