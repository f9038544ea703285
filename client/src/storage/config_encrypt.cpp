/*
 * Turns configuration text into the bytes of a file on disk and back, and a downloaded text into
 * plain configuration. Writing checks the text, seals it, then masks the Base64; decodeConfigFile
 * undoes the last two steps in reverse. A download is taken as it stands when it looks like YAML,
 * otherwise tried with the account's key and then the fixed key, and deciphered text counts only
 * when isValidConfig accepts it. All keys come from one secret, which configSecretBytes rebuilds
 * from three constant tables by undoing the rule that filled each.
 */
#include "storage/config_encrypt.h"

#include "base/errors.h"
#include "base/json.h"
#include "util/file_ext.h"
#include "storage/crypto.h"
#include "storage/secure_preferences.h"

#include <korvel/build_settings.h>

#include <QCoroFuture>
#include <QtConcurrent>

#include <array>
#include <cstdint>
#include <string_view>

namespace korvel::storage {

namespace {

// The secret never sits whole in the program: it is kept as three tables, each undone position by position by
// its own rule when the secret is needed. The tables are computed at compile time from the build setting.
constexpr std::string_view kSecretHex = settings::StorageConfigSecret;
constexpr std::string_view kDiskKeyLabel = settings::StorageDiskKeyLabel;
constexpr std::string_view kDiskMaskLabel = settings::StorageDiskMaskLabel;
static_assert(kSecretHex.size() == 64, "StorageConfigSecret must be 64 hexadecimal digits");
static_assert(kDiskKeyLabel.size() == 11, "StorageDiskKeyLabel must be 11 characters");
static_assert(kDiskMaskLabel.size() == 10, "StorageDiskMaskLabel must be 10 characters");

constexpr std::uint8_t kMaskA = 0x6B;
constexpr std::uint8_t kMaskC = 0xC5;
constexpr std::uint8_t shiftB(int i) { return static_cast<std::uint8_t>(3 * i + 17); }
// Gives 1 to 7 and starts over (i = 6 gives 7, i = 7 gives 1), so both shifts in a rotation stay
// between 1 and 7.
constexpr int rotationC(int i) { return 1 + i % 7; }
constexpr std::uint8_t rotl(std::uint8_t v, int n) { return static_cast<std::uint8_t>((v << n) | (v >> (8 - n))); }
constexpr std::uint8_t rotr(std::uint8_t v, int n) { return static_cast<std::uint8_t>((v >> n) | (v << (8 - n))); }

consteval int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Reaching a throw during constant evaluation is a compile error, so a bad digit stops the
    // build instead of changing the keys.
    throw "StorageConfigSecret holds a character that is not a hexadecimal digit";
}

consteval std::uint8_t secretByte(int i)
{
    // Digits 2i and 2i + 1 make byte i: "3f" gives 3 * 16 + 15 = 63.
    return static_cast<std::uint8_t>(hexDigit(kSecretHex[2 * i]) * 16 + hexDigit(kSecretHex[2 * i + 1]));
}

consteval bool isAscii(std::string_view s)
{
    for (char c : s) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            return false;
        }
    }
    return true;
}
static_assert(isAscii(kDiskKeyLabel) && isAscii(kDiskMaskLabel), "storage labels must be ASCII");

// The rule gets the position inside the table, not inside the secret, and configSecretBytes must
// count the same way. Offsets 0, 10 and 20 with lengths 10, 10 and 12 cover the 32 bytes without
// gap or overlap.
template <std::size_t N, class Rule>
consteval std::array<std::uint8_t, N> table(int offset, Rule inverse)
{
    std::array<std::uint8_t, N> out{};
    for (int i = 0; i < static_cast<int>(N); ++i) {
        out[i] = inverse(secretByte(offset + i), i);
    }
    return out;
}

constexpr auto kTableA = table<10>(0, [](std::uint8_t s, int) { return static_cast<std::uint8_t>(s ^ kMaskA); });
// The sum wraps at 256 and the later subtraction wraps back: 250 at i = 0 is stored as 11, and 11
// - 17 is 250 again as a byte.
constexpr auto kTableB = table<10>(10, [](std::uint8_t s, int i) { return static_cast<std::uint8_t>(s + shiftB(i)); });
constexpr auto kTableC =
    table<12>(20, [](std::uint8_t s, int i) { return static_cast<std::uint8_t>(rotr(s, rotationC(i)) ^ kMaskC); });

// Built afresh at every call.
QByteArray configSecretBytes()
{
    QByteArray out;
    out.reserve(32);
    for (std::size_t i = 0; i < kTableA.size(); ++i) {
        out.append(static_cast<char>(kTableA[i] ^ kMaskA));
    }
    for (std::size_t i = 0; i < kTableB.size(); ++i) {
        out.append(static_cast<char>(static_cast<std::uint8_t>(kTableB[i] - shiftB(static_cast<int>(i)))));
    }
    // The bytes were rotated right and then masked, so the mask must come off before the left
    // rotation.
    for (std::size_t i = 0; i < kTableC.size(); ++i) {
        out.append(static_cast<char>(rotl(kTableC[i] ^ kMaskC, rotationC(static_cast<int>(i)))));
    }
    return out;
}

// The zero byte keeps this input longer than the bare 32-byte secret that configEncryptionKey
// hashes, so even an empty label would hash a different input.
QByteArray labelledKey(const QByteArray& label) { return sha256(configSecretBytes() + QByteArray(1, '\0') + label); }

QByteArray latin1(std::string_view s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

constexpr qsizetype kHeadChars = 512;
constexpr int kMinFixedKeyBytes = 28;
const QLatin1StringView kSn2Prefix("SN2.");

// Case-sensitive substring search. A marker must lie wholly within the first 512 UTF-16 units, so
// one that starts at index 510 is missed.
bool headContainsAny(const QString& text, std::initializer_list<QLatin1StringView> markers)
{
    const QStringView head = QStringView(text).left(kHeadChars);
    for (const auto& marker : markers) {
        if (head.contains(marker)) {
            return true;
        }
    }
    return false;
}

void checkPersistable(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace()) {
        ++start;
    }
    // Refused separately because isValidConfig only looks for markers and would accept a wire text
    // that happened to hold one.
    if (QStringView(text).mid(start).startsWith(kSn2Prefix)) {
        throw StateError("refuse to persist SN2 wire ciphertext as local config");
    }
    if (!isValidConfig(text)) {
        throw StateError("refuse to persist non-YAML payload as local config");
    }
}

void xorInPlace(QByteArray& bytes, const QByteArray& key)
{
    // With an empty key j would never equal keySize, and the loop would read past the key.
    if (bytes.isEmpty() || key.isEmpty()) {
        return;
    }
    char* data = bytes.data();
    const char* k = key.constData();
    const qsizetype keySize = key.size();
    for (qsizetype i = 0, j = 0; i < bytes.size(); ++i) {
        data[i] = static_cast<char>(data[i] ^ k[j]);
        if (++j == keySize) {
            j = 0;
        }
    }
}

// Base64 of nonce + ciphertext + tag under the disk key.
QByteArray sealForDisk(const QString& text)
{
    // GCM must not reuse a nonce under one key, so each call draws a new one and equal texts give
    // different results. 100 bytes of UTF-8 become 128 sealed bytes and 172 Base64 characters.
    return aesGcmSeal(configDiskEncryptionKey(), secureRandomBytes(kGcmNonceSize), text.toUtf8()).toBase64();
}

std::optional<QByteArray> fromBase64(const QByteArray& text)
{
    // Without the abort option Qt would skip foreign characters and decode the rest.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

// nonce + ciphertext + tag in Base64 under key; a result only when it is a configuration other than t.
std::optional<QString> decipherDownload(const QString& t, const QByteArray& key)
{
    const auto sealed = fromBase64(t.toLatin1());
    if (!sealed || sealed->size() < kMinFixedKeyBytes) {
        return std::nullopt;
    }
    // A wrong key fails the tag check and gives none, which lets decryptConfig go on to its next
    // attempt.
    const auto plain = aesGcmOpen(key, *sealed);
    if (!plain) {
        return std::nullopt;
    }
    auto text = decodeUtf8Strict(*plain);
    if (!text || !isValidConfig(*text) || *text == t) {
        return std::nullopt;
    }
    return text;
}

// Stricter than toLongLong, which would also take a sign.
bool isDecimal(const QString& s)
{
    if (s.isEmpty()) {
        return false;
    }
    for (QChar c : s) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

std::optional<QString> decipherPerUser(const QString& t, const std::optional<QString>& uuid, const Clock& clock)
{
    const QString account = uuid ? uuid->trimmed() : QString();
    if (!t.startsWith(kSn2Prefix) || account.isEmpty()) {
        return std::nullopt;
    }
    // "SN2.2000000000.QUJD" splits into the prefix, an expiry in Unix seconds and the Base64 body.
    // The text still counts during the expiry second itself, and an expiry too large for 64 bits
    // is refused through ok.
    const QStringList parts = t.split(u'.');
    if (parts.size() < 3 || parts[0] != u"SN2" || !isDecimal(parts[1])) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 expiry = parts[1].toLongLong(&ok);
    if (!ok || expiry < clock.now().toSecsSinceEpoch()) {
        return std::nullopt;
    }
    return decipherDownload(parts.mid(2).join(u'.'), configEncryptionKeyV2(account));
}

} // namespace

const QByteArray& configEncryptionKey()
{
    // Computed on the first call and kept for the life of the program. C++ runs the initialiser
    // once even when a worker thread and another caller arrive together.
    static const QByteArray key = sha256(configSecretBytes());
    return key;
}

const QByteArray& configDiskEncryptionKey()
{
    static const QByteArray key = labelledKey(latin1(kDiskKeyLabel));
    return key;
}

const QByteArray& derivedDiskXorKey()
{
    static const QByteArray key = labelledKey(latin1(kDiskMaskLabel));
    return key;
}

QByteArray configEncryptionKeyV2(const QString& uuid) { return labelledKey(uuid.toUtf8()); }

QByteArray xorWithKey(const QByteArray& bytes, const QByteArray& key)
{
    QByteArray out = bytes;
    xorInPlace(out, key);
    return out;
}

bool looksLikeYamlConfig(const QString& text)
{
    if (text.size() < 10) {
        return false;
    }
    return headContainsAny(text,
                           {QLatin1StringView("proxies:"), QLatin1StringView("proxy-groups:"),
                            QLatin1StringView("rules:"), QLatin1StringView("mixed-port:"), QLatin1StringView("port:")});
}

bool isValidConfig(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    if (looksLikeYamlConfig(text)
        || headContainsAny(
            text, {QLatin1StringView("socks-port:"), QLatin1StringView("allow-lan:"), QLatin1StringView("mode:")})) {
        return true;
    }
    const QString t = text.trimmed();
    return (t.startsWith(u'{') && t.endsWith(u'}')) || (t.startsWith(u'[') && t.endsWith(u']'));
}

QByteArray encryptConfig(const QString& text)
{
    // Must precede the check, which throws for an empty text.
    if (text.isEmpty()) {
        return {};
    }
    checkPersistable(text);
    return sealForDisk(text);
}

QByteArray encodeConfigFile(const QString& text)
{
    checkPersistable(text);
    QByteArray bytes = sealForDisk(text);
    // The mask goes over the Base64 characters, so decodeConfigFile has to remove it before
    // decoding.
    xorInPlace(bytes, derivedDiskXorKey());
    return bytes;
}

QString decodeConfigFile(const QByteArray& bytes)
{
    const auto sealed = fromBase64(xorWithKey(bytes, derivedDiskXorKey()));
    const auto plain = sealed ? aesGcmOpen(configDiskEncryptionKey(), *sealed) : std::nullopt;
    auto text = plain ? decodeUtf8Strict(*plain) : std::nullopt;
    if (!text) {
        throw FormatError("unreadable configuration file");
    }
    return *text;
}

QCoro::Task<> writeEncryptedConfigFile(QString path, QString text)
{
    // Refuses a bad text before any worker starts, while the exception still has its own type
    // StateError.
    checkPersistable(text);
    // Named first (DEVELOPING.md, "Coroutines and asynchrony").
    auto work = QtConcurrent::run([path, text]() -> QString {
        try {
            file_ext::safeWriteAsBytes(path, encodeConfigFile(text));
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    });
    // The worker returns a failure as its message and an empty string for success; the message is
    // raised again here as Error.
    const QString failure = co_await work;
    if (!failure.isEmpty()) {
        throw Error(failure);
    }
}

QString decryptConfig(const QString& text, const std::optional<QString>& uuid, const Clock& clock)
{
    if (text.isEmpty() || looksLikeYamlConfig(text)) {
        return text;
    }
    const QString t = text.trimmed();
    // Trimming can bring keys into the searched head: after 600 leading blanks, "proxies:" is
    // found only in t.
    if (t != text && looksLikeYamlConfig(t)) {
        return t;
    }
    if (auto plain = decipherPerUser(t, uuid, clock)) {
        return *plain;
    }
    // An "SN2." text refused above, for example an expired one, cannot succeed here, because the
    // dot is not a Base64 character.
    if (auto plain = decipherDownload(t, configEncryptionKey())) {
        return *plain;
    }
    // The obfuscated download form is not supported; it yields no result.
    return text;
}

QByteArray decryptConfigBytes(const QByteArray& bytes, const std::optional<QString>& uuid, const Clock& clock)
{
    if (bytes.isEmpty()) {
        return {};
    }
    try {
        const auto text = decodeUtf8Strict(bytes);
        if (!text) {
            return {};
        }
        const QString plain = decryptConfig(*text, uuid, clock);
        // decryptConfig returns its input when nothing deciphers it, so equality marks that case
        // and YAML markers are then required. A downloaded {"error":1} passes isValidConfig by its
        // braces but is refused here; the same text obtained by deciphering is accepted.
        if (!isValidConfig(plain) || (plain == *text && !looksLikeYamlConfig(plain))) {
            return {};
        }
        return plain.toUtf8();
    } catch (const std::exception&) {
        return {};
    }
}

QCoro::Task<std::optional<QString>> resolveCachedUserUuid(SecurePreferences& securePreferences)
{
    // A failed read and a record that does not parse end like a missing one, so callers see no
    // exception from either.
    try {
        const auto stored = co_await securePreferences.getString(QStringLiteral("cached_user_info"));
        if (!stored || stored->isEmpty()) {
            co_return std::nullopt;
        }
        const Json record = parseJson(*stored);
        if (!record.is_object() || !record.contains("uuid") || record["uuid"].is_null()) {
            co_return std::nullopt;
        }
        const QString uuid = jsonValueText(record["uuid"]).trimmed();
        if (uuid.isEmpty()) {
            co_return std::nullopt;
        }
        co_return uuid;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace korvel::storage
