#pragma once

// The payload codec of the remote configuration. A payload is plain JSON text, JSON wrapped in base64, or JSON
// wrapped in base64, padded and encrypted with AES-128-CBC and wrapped in base64 once more; the forms are tried in
// that order. Nothing here fails: whatever cannot be decoded gives none (or, for decodeOssRemotePayload, the
// trimmed text unchanged).

#include "base/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvel::panel {

// The key and initialisation vector of the encrypted form, 16 bytes each.
struct OssCipherKey {
    QByteArray key;
    QByteArray iv;

    // The build's own pair (ASCII bytes of 16 hexadecimal characters each).
    static const OssCipherKey& builtIn();
};

// A text-keyed map: a map as it stands, or the map that a text payload (or another value's JSON text) holds in
// any of the forms; none for anything else (a JSON list included).
std::optional<Json> parseOssRemoteJson(const Json& payload, const OssCipherKey& cipher = OssCipherKey::builtIn());
std::optional<Json> parseOssRemoteJson(const QString& payload, const OssCipherKey& cipher = OssCipherKey::builtIn());

// The text that the TXT records (type 16) of a DNS JSON answer carry: their strings joined in order, quotes and blanks
// taken out; "" when the answer holds none.
QString dnsTxtAnswerText(const Json& answer);

// The JSON text found in a payload, or the trimmed payload unchanged when no form yields JSON.
QString decodeOssRemotePayload(const QString& payload, const OssCipherKey& cipher = OssCipherKey::builtIn());

} // namespace korvel::panel
