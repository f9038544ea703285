#pragma once

// The cipher of the sensitive preference entries: "enc1:" followed by the URL-safe Base64 (with padding) of a fresh
// 12-byte nonce, the AES-256-GCM ciphertext of the UTF-8 text and the 16-byte tag, with no additional data. It
// seals with one key and opens with that key or a former one (the form is the same), so entries written under the
// build's key still read once the key has changed (entry_key.h).

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvel::storage {

class PrefsCipher {
public:
    static constexpr QLatin1StringView kPrefix{"enc1:"};

    // Uses configEncryptionKey().
    PrefsCipher();
    explicit PrefsCipher(QByteArray key, QList<QByteArray> formerKeys = {});

    // Throws korvel::Error when the cipher or the random source fails.
    QString encrypt(const QString& text) const;
    // Text without the prefix comes back unchanged. Throws FormatError for bad Base64, a blob shorter than 13
    // bytes ("prefs cipher blob too short"), a tag that matches under no key or text that is not UTF-8.
    QString decrypt(const QString& text) const;
    // Whether an entry opens only under a former key, and should be sealed again under the current one.
    bool sealedWithFormerKey(const QString& text) const;

private:
    // The blob of an entry; throws as decrypt.
    static QByteArray blobOf(const QString& text);

    QByteArray _key;
    QList<QByteArray> _formerKeys;
};

} // namespace korvel::storage
