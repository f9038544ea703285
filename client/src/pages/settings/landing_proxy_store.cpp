/*
 * Turns the stored JSON text into proxies in memory and back again. fromText passes each entry of
 * the list through readItem, which yields a proxy for items or nothing when a value has the wrong
 * type, and then the raw entry goes to unreadable. toText writes both groups into one list again.
 * Passwords are decrypted on the way in and encrypted on the way out, so the cipher given to both
 * calls has to understand the same stored form.
 */
#include "pages/settings/landing_proxy_store.h"

#include "storage/prefs_cipher.h"

#include <QDateTime>

namespace korvel::settings {

namespace {

// A present value must be text; absent or null takes the default.
bool readText(const Json& item, const char* key, QString& out)
{
    const auto it = item.find(key);
    if (it == item.end() || it->is_null()) {
        // out stays as the caller set it, which is how the defaults of LandingProxy survive a
        // missing key.
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    out = QString::fromStdString(it->get<std::string>());
    return true;
}

std::optional<LandingProxy> readItem(const Json& item, qint64 nowMs, const storage::PrefsCipher& cipher)
{
    if (!item.is_object()) {
        return std::nullopt;
    }
    LandingProxy proxy;
    // Set before the reads, so it stands only for an entry that has no id of its own.
    proxy.id = QString::number(nowMs);
    if (!readText(item, "id", proxy.id) || !readText(item, "label", proxy.label) || !readText(item, "ip", proxy.ip)
        || !readText(item, "username", proxy.username) || !readText(item, "password", proxy.password)
        || !readText(item, "protocol", proxy.protocol)) {
        return std::nullopt;
    }
    const auto port = item.find("port");
    if (port != item.end() && !port->is_null()) {
        // A port stored as the text "1080" or as the fraction 1080.5 fails the whole entry, which
        // fromText then keeps unread.
        if (!port->is_number_integer()) {
            return std::nullopt;
        }
        proxy.port = port->get<qint64>();
    }
    if (proxy.password.startsWith(storage::PrefsCipher::kPrefix)) {
        // A failed decryption costs only the password: the entry still loads with its other values
        // and does not go to unreadable.
        try {
            proxy.password = cipher.decrypt(proxy.password);
        } catch (const std::exception&) {
            proxy.password.clear();
        }
    }
    return proxy;
}

} // namespace

QString LandingProxy::title() const { return label.isEmpty() ? ip + QLatin1Char(':') + QString::number(port) : label; }

QString LandingProxy::subtitle(const QString& authText) const
{
    QString text = protocol.toUpper() + QStringLiteral(" · ") + ip + QLatin1Char(':') + QString::number(port);
    if (!username.isEmpty()) {
        text += QStringLiteral(" · ") + authText;
    }
    return text;
}

LandingProxyStore LandingProxyStore::fromText(const std::optional<QString>& text, const storage::PrefsCipher& cipher)
{
    LandingProxyStore store;
    if (!text) {
        return store;
    }
    // With exceptions switched off, broken text gives a discarded value instead of a throw.
    const Json doc = Json::parse(text->toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return store;
    }
    const auto active = doc.find("activeId");
    if (active != doc.end() && !active->is_null()) {
        if (!active->is_string()) {
            return store;
        }
        store.activeId = QString::fromStdString(active->get<std::string>());
    }
    const auto items = doc.find("items");
    if (items != doc.end() && !items->is_null()) {
        if (!items->is_array()) {
            // A fresh store, because activeId may already be set in the one being filled.
            return LandingProxyStore();
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const Json& item : *items) {
            if (std::optional<LandingProxy> proxy = readItem(item, now, cipher)) {
                store.items << *proxy;
            } else {
                store.unreadable << item;
            }
        }
    }
    return store;
}

QString LandingProxyStore::toText(const storage::PrefsCipher& cipher) const
{
    Json doc = Json::object();
    doc["activeId"] = activeId ? Json(activeId->toStdString()) : Json(nullptr);
    Json list = Json::array();
    for (const LandingProxy& proxy : items) {
        Json item = Json::object();
        item["id"] = proxy.id.toStdString();
        item["label"] = proxy.label.toStdString();
        item["ip"] = proxy.ip.toStdString();
        item["port"] = proxy.port;
        item["username"] = proxy.username.toStdString();
        // An empty password is written without the prefix, so readItem takes it back as it stands
        // and does not call decrypt.
        item["password"] = proxy.password.isEmpty() ? std::string() : cipher.encrypt(proxy.password).toStdString();
        item["protocol"] = proxy.protocol.toStdString();
        list.push_back(std::move(item));
    }
    for (const Json& kept : unreadable) {
        list.push_back(kept);
    }
    doc["items"] = std::move(list);
    return QString::fromStdString(doc.dump());
}

} // namespace korvel::settings
