#pragma once

// The chain proxies as stored under "landing_proxy": one JSON document {"activeId", "items"} whose non-empty
// passwords are "enc1:" encryptions. An item that cannot be read is skipped and kept as it stands, so one bad
// entry never takes the others with it at the next write.

#include "base/json.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace korvel::storage {
class PrefsCipher;
}

namespace korvel::settings {

struct LandingProxy {
    QString id;
    QString label;
    QString ip;
    qint64 port = 1080;
    QString username;
    // In the clear in memory.
    QString password;
    QString protocol = QStringLiteral("socks5");

    // The label, or "server:port" without one.
    QString title() const;
    // "SOCKS5 · 1.2.3.4:1080", with " · " and authText when a user name is set.
    QString subtitle(const QString& authText) const;
    bool operator==(const LandingProxy&) const = default;
};

struct LandingProxyStore {
    std::optional<QString> activeId;
    QList<LandingProxy> items;
    // Entries that could not be read, written back unchanged after the readable ones.
    QList<Json> unreadable;

    bool isActive(const LandingProxy& proxy) const { return activeId == proxy.id; }

    // None, text that is not JSON or has the wrong shape at the top: an empty store. A password that does not
    // decrypt reads as empty; one without the prefix is taken as it stands (an older document).
    static LandingProxyStore fromText(const std::optional<QString>& text, const storage::PrefsCipher& cipher);
    // Throws when a password cannot be encrypted.
    QString toText(const storage::PrefsCipher& cipher) const;
};

} // namespace korvel::settings

Q_DECLARE_METATYPE(korvel::settings::LandingProxy)
