#pragma once

// The cipher of the sensitive preference entries: "enc1:" followed by the URL-safe Base64 (with padding) of a fresh
// 12-byte nonce, the AES-256-GCM ciphertext of the UTF-8 text and the 16-byte tag, with no additional data.

#include <QByteArray>
#include <QString>

namespace korvel::storage {

class PrefsCipher {
public:
    static constexpr QLatin1StringView kPrefix{"enc1:"};

    // Uses configEncryptionKey().
    PrefsCipher();
    explicit PrefsCipher(QByteArray key);

    // Throws korvel::Error when the cipher or the random source fails.
    QString encrypt(const QString& text) const;
    // Text without the prefix comes back unchanged. Throws FormatError for bad Base64, a blob shorter than 13
    // bytes ("prefs cipher blob too short"), a tag that does not match or text that is not UTF-8.
    QString decrypt(const QString& text) const;

private:
    QByteArray _key;
};

} // namespace korvel::storage
