#pragma once

// The facade of every preference entry that may hold a secret or personal data. Sensitive keys (isSensitiveKey)
// are stored in the "enc1:" form of PrefsCipher; other keys pass through unchanged. A sensitive value that an older
// version left in the clear, or sealed under a former key, is encrypted again in place when it is met. Values are
// never logged.

#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvel::storage {

class Preferences;
class PrefsCipher;

class SecurePreferences {
public:
    // Both must outlive this object.
    SecurePreferences(Preferences& preferences, const PrefsCipher& cipher);

    // The core's external controller is opened only with this secret, so that no other program on the machine can
    // steer the core through it.
    static constexpr char kControllerSecretKey[] = "controller_secret";

    // The eight sensitive names with the controller's secret, and keys beginning with a customer-service chat
    // prefix; exact and case-sensitive.
    static bool isSensitiveKey(const QString& key);

    // A sensitive key: "" removes the entry, anything else is stored as a fresh encryption. False when the store
    // refused the write or the encryption failed (the old value then stays).
    QCoro::Task<bool> setString(QString key, QString value);
    // A sensitive entry that does not decrypt (damaged, truncated, another key) reads as none and stays stored.
    QCoro::Task<std::optional<QString>> getString(QString key);
    QCoro::Task<bool> remove(QString key);
    // The stored controller secret; the first call makes one (128 random bits, as hex) and stores it. When the store
    // refuses it, the new secret still holds for this run.
    QCoro::Task<QString> controllerSecret();

    // Encrypts every sensitive entry still stored in the clear or under a former key, one after the other.
    QCoro::Task<> migrateLegacyPlaintext();

    // The cipher of the entries, for values that hold sealed parts of their own (a stored password inside JSON).
    const PrefsCipher& cipher() const { return _cipher; }

private:
    QCoro::Task<bool> storeEncrypted(QString key, QString value);

    Preferences& _preferences;
    const PrefsCipher& _cipher;
};

} // namespace korvel::storage
