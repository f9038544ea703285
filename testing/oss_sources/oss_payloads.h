#pragma once

// Remote configuration documents and their payloads as the service publishes them: plain JSON text, base64 of it,
// or the encrypted form (base64 of the JSON, PKCS7-padded, AES-128-CBC with its own pad, base64 again).

#include "base/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvel::standin {

enum class OssForm { json, base64, aes };

// A document the client reads: every required key, the hosts and panel type given, and label as its
// "host_source", so a test can tell which source a configuration came from.
Json ossDocument(const QString& label, const QStringList& hosts, const QString& type = QStringLiteral("v2board"));

// The document's payload in the form given; key and iv serve the encrypted form.
QByteArray ossPayload(const Json& document, OssForm form, const QByteArray& key = {}, const QByteArray& iv = {});

// AES-128-CBC with PKCS7 padding.
QByteArray aes128CbcEncrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv);
// bytes followed by a PKCS7 pad to a multiple of 16.
QByteArray pkcs7Pad(const QByteArray& bytes);

} // namespace korvel::standin
