/*
 * Puts a cipher between callers and Preferences for a fixed set of key names and prefixes; other
 * keys pass through unchanged. Sensitive values are written through storeEncrypted, and getString
 * decrypts them. Where a read meets plaintext or an entry under a former key, it also writes the
 * value back under the current key, and migrateLegacyPlaintext brings that about for the whole
 * store in one pass.
 */
#include "storage/secure_preferences.h"

#include "util/common_print.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"

#include <QRandomGenerator>

#include <array>

namespace korvel::storage {

namespace {

// These names must match whole, while the prefixes below accept any ending: "email" is sensitive,
// "email_x" is not. For the last name std::size counts the closing null, hence the 1 taken off.
constexpr std::array<QLatin1StringView, 9> kSensitiveKeys{
    QLatin1StringView("auth_token"),
    QLatin1StringView("email"),
    QLatin1StringView("password"),
    QLatin1StringView("api_base_url"),
    QLatin1StringView("cached_user_info"),
    QLatin1StringView("cached_subscribe_info"),
    QLatin1StringView("cached_remote_config"),
    QLatin1StringView("landing_proxy"),
    // Pointer and length: the pointer-only form tests the address against null, which GCC does not take as a
    // constant expression in an UndefinedBehaviorSanitizer build.
    QLatin1StringView(SecurePreferences::kControllerSecretKey, std::size(SecurePreferences::kControllerSecretKey) - 1),
};
constexpr std::array<QLatin1StringView, 3> kSensitivePrefixes{
    QLatin1StringView("chatwoot_conversation_"),
    QLatin1StringView("crisp_chat_state_"),
    QLatin1StringView("customer_service_cache_"),
};

bool isLegacyPlaintext(const std::optional<QString>& raw)
{
    return raw && !raw->isEmpty() && !raw->startsWith(PrefsCipher::kPrefix);
}

} // namespace

SecurePreferences::SecurePreferences(Preferences& preferences, const PrefsCipher& cipher)
    : _preferences(preferences), _cipher(cipher)
{
}

bool SecurePreferences::isSensitiveKey(const QString& key)
{
    for (const auto& name : kSensitiveKeys) {
        if (key == name) {
            return true;
        }
    }
    for (const auto& prefix : kSensitivePrefixes) {
        if (key.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

QCoro::Task<bool> SecurePreferences::storeEncrypted(QString key, QString value)
{
    QString encrypted;
    try {
        encrypted = _cipher.encrypt(value);
    } catch (const std::exception& e) {
        CommonPrint::log(QStringLiteral("cannot encrypt preference %1: %2").arg(key, QString::fromUtf8(e.what())),
                         LogLevel::warning);
        // Gives up rather than storing the plaintext; what was stored under the key before stays.
        co_return false;
    }
    co_return co_await _preferences.setString(key, encrypted);
}

QCoro::Task<bool> SecurePreferences::setString(QString key, QString value)
{
    if (!isSensitiveKey(key)) {
        co_return co_await _preferences.setString(key, value);
    }
    // An empty value is stored as no entry at all, so it reads back as none rather than as an
    // empty string.
    if (value.isEmpty()) {
        co_return co_await _preferences.remove(key);
    }
    co_return co_await storeEncrypted(key, value);
}

QCoro::Task<std::optional<QString>> SecurePreferences::getString(QString key)
{
    auto raw = co_await _preferences.getString(key);
    if (!raw || raw->isEmpty() || !isSensitiveKey(key)) {
        co_return raw;
    }
    if (raw->startsWith(PrefsCipher::kPrefix)) {
        QString plain;
        try {
            plain = _cipher.decrypt(*raw);
        } catch (const std::exception& e) {
            CommonPrint::log(QStringLiteral("preference %1 does not decrypt: %2").arg(key, QString::fromUtf8(e.what())),
                             LogLevel::warning);
            // The entry stays in the store, so a later run whose keys open it can still read it.
            co_return std::nullopt;
        }
        // The result of storing is not needed: the text is already in hand, and if encryption
        // fails the old entry remains and is tried again at the next read.
        if (_cipher.sealedWithFormerKey(*raw)) {
            co_await storeEncrypted(key, plain);
        }
        co_return plain;
    }
    // Text without the prefix was stored unencrypted; its first read seals it and still returns it
    // as it was.
    co_await storeEncrypted(key, *raw);
    co_return raw;
}

QCoro::Task<bool> SecurePreferences::remove(QString key) { return _preferences.remove(std::move(key)); }

QCoro::Task<> SecurePreferences::migrateLegacyPlaintext()
{
    // A copied list of names, so rewriting entries inside the loop does not disturb the iteration.
    const QStringList keys = co_await _preferences.keys();
    for (const QString& key : keys) {
        if (!isSensitiveKey(key)) {
            continue;
        }
        const auto raw = co_await _preferences.getString(key);
        // Plaintext can be sealed as it stands, while an entry under a former key must first be
        // decrypted, which getString does along with the resealing.
        if (isLegacyPlaintext(raw)) {
            co_await storeEncrypted(key, *raw);
        } else if (raw && _cipher.sealedWithFormerKey(*raw)) {
            co_await getString(key); // seals it again
        }
    }
}

QCoro::Task<QString> SecurePreferences::controllerSecret()
{
    const std::optional<QString> stored = co_await getString(kControllerSecretKey);
    // A stored secret that does not decrypt also arrives here as none, and is then replaced by a
    // new one.
    if (stored && !stored->isEmpty()) {
        co_return *stored;
    }
    QByteArray bytes(16, Qt::Uninitialized);
    // Drawn from the operating system's generator; the 16 bytes become 32 hex characters.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    const QString secret = QString::fromLatin1(bytes.toHex());
    const bool written = co_await setString(kControllerSecretKey, secret);
    if (!written) {
        CommonPrint::log(QStringLiteral("the core controller's secret could not be stored; it holds for this run"),
                         LogLevel::warning);
    }
    co_return secret;
}

} // namespace korvel::storage
