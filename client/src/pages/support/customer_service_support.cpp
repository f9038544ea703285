/*
 * Provides the formatting, file and cache helpers of the support chat, and the state machine that
 * tracks a chat page's loading. The helpers work without shared state and report bad input through
 * their results, as a fallback type, a failure object or no value. ChatLoadState moves between
 * loading, loaded and error, announces each move with changed, and asks its owner through
 * reloadRequested to load again. It does not load anything itself.
 */
#include "pages/support/customer_service_support.h"

#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "util/format.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace korvel::support {

QString formatCustomerServiceTraffic(qint64 bytes)
{
    // Divides by 1024 three times over: 1610612736 bytes give "1.50 GB".
    return QString::number(static_cast<double>(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

QString formatCustomerServiceExpiredAt(std::optional<qint64> expiredAt)
{
    if (!expiredAt) {
        return l10n::currentAppLocalizations().noExpired();
    }
    // The day is taken in local time, so one timestamp can show different dates in different time
    // zones. Month and day are padded to two digits, as in "2025-03-07".
    const QDate date = dateTimeFromUnixEpoch(*expiredAt).toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString buildCustomerServiceCacheKey(const QString& site, const std::optional<QString>& userEmail)
{
    const QString raw = QStringLiteral("salesmartly|") + site + u'|' + userEmail.value_or(QStringLiteral("anonymous"));
    return QStringLiteral("customer_service_cache_")
           + QString::fromLatin1(raw.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

QString customerServiceMimeType(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Covers a name without a dot (-1), one whose only dot comes first, such as ".png", and one
    // that ends in a dot; none of them has a usable extension.
    if (dot <= 0 || dot == fileName.size() - 1) {
        return QStringLiteral("application/octet-stream");
    }
    const QString extension = fileName.mid(dot + 1).toLower();
    if (extension == u"jpg" || extension == u"jpeg") {
        return QStringLiteral("image/jpeg");
    }
    static const QHash<QString, QString> types{
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
    };
    return types.value(extension, QStringLiteral("application/octet-stream"));
}

// These are the extensions customerServiceMimeType knows. One added only here could be picked but
// would be sent as "application/octet-stream".
QStringList customerServiceFileFilter()
{
    return {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
            QStringLiteral("webp"), QStringLiteral("bmp"),  QStringLiteral("pdf")};
}

Json customerServiceFileSelection(const QString& path, const QString& debugPrefix)
{
    if (path.isEmpty()) {
        // An empty path means nothing was chosen, so the failure carries no "error" entry, unlike
        // a file that can't be opened.
        return Json{{"success", false}};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << debugPrefix + file.errorString();
        return Json{{"success", false}, {"error", file.errorString().toStdString()}};
    }
    const QByteArray bytes = file.readAll();
    const QString name = QFileInfo(path).fileName();
    // The whole file is held in memory and again as base64, a third larger: 3000 bytes become 4000
    // characters, while fileSize still says 3000. The type comes from the name alone, not from the
    // content.
    return Json{{"success", true},
                {"fileName", name.toStdString()},
                {"fileData", bytes.toBase64().toStdString()},
                {"mimeType", customerServiceMimeType(name).toStdString()},
                {"fileSize", static_cast<qint64>(bytes.size())}};
}

std::optional<Json> readChatStateSnapshot(const QString& stored)
{
    if (stored.isEmpty()) {
        return std::nullopt;
    }
    // With exceptions turned off, broken JSON comes back as a discarded value. Valid JSON that is
    // not an object, such as a list, is refused as well.
    const Json parsed = Json::parse(stored.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

// Only a reference to the clock is kept, so the clock must outlive this object.
ChatLoadState::ChatLoadState(Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {}

ChatLoadState::~ChatLoadState() = default;

void ChatLoadState::startLoading()
{
    if (_closed) {
        return;
    }
    // The retry count is left as it is, because automatic retries pass through here too and their
    // delays must keep growing.
    _phase = Phase::loading;
    _errorText.clear();
    emit changed();
}

void ChatLoadState::markLoaded()
{
    if (_closed) {
        return;
    }
    _phase = Phase::loaded;
    emit changed();
}

void ChatLoadState::fail(const QString& text)
{
    if (_closed) {
        return;
    }
    _errorText = text;
    _phase = Phase::error;
    if (_retryCount < kMaxRetries) {
        ++_retryCount;
        // The count was raised just before, so the first wait is one step, the second two steps,
        // and so on up to kMaxRetries.
        _retryTimer = _clock.schedule(kRetryStepMs * _retryCount, [this] {
            if (_closed) {
                return;
            }
            // The phase changes before the request goes out, so a reload that fails at once is not
            // overwritten by the loading phase.
            startLoading();
            emit reloadRequested();
        });
    }
    emit changed();
}

void ChatLoadState::retry()
{
    if (_closed || _retryCount >= kMaxRetries) {
        return;
    }
    _retryTimer.reset();
    _retryCount = 0;
    startLoading();
    emit reloadRequested();
}

void ChatLoadState::close()
{
    // Nothing sets this back: from here on the other calls return early and emit no signals.
    _closed = true;
    _retryTimer.reset();
}

} // namespace korvel::support
