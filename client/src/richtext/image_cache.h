#pragma once

// The image download cache that the application shares among its views: images fetched over http or https with the caller's request headers, decoded
// off the GUI thread at most at the asked width, and kept (newest use last) within an entry and a byte limit. One
// load per identity runs at a time; a failed identity stays failed until the caller asks under a new one.

#include "panel/http_client.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvel::richtext {

struct ImageCacheLimits {
    int maxEntries = 100;
    qint64 maxBytes = 64 * 1024 * 1024;         // decoded pixels held
    qint64 maxDownloadBytes = 20 * 1024 * 1024; // one reply's body
    qint64 timeoutMs = 20000;                   // connect and between pieces of the reply
};

class ImageCache : public QObject {
    Q_OBJECT

public:
    using Limits = ImageCacheLimits;

    enum class State { absent, loading, loaded, failed };

    // The client's limits are set from limits.
    explicit ImageCache(panel::HttpClient& http, Limits limits = {}, QObject* parent = nullptr);

    const Limits& limits() const { return _limits; }

    State state(const QString& key) const;
    // A loaded image (its use counts as the newest).
    std::optional<QImage> image(const QString& key);
    // Starts the load of key unless it is loaded, loading or failed. Only http and https addresses are fetched;
    // anything else fails at once. decodeWidth bounds the decoded width (an image is never widened).
    void load(const QString& key, const QUrl& url, const panel::HttpHeaders& headers, int decodeWidth);

    qint64 bytesHeld() const { return _bytes; }
    int entries() const { return static_cast<int>(_images.size()); }

signals:
    void finished(const QString& key, bool ok);

private:
    QCoro::Task<> run(QString key, QUrl url, panel::HttpHeaders headers, int decodeWidth);
    void store(const QString& key, const QImage& image);
    void fail(const QString& key);

    panel::HttpClient& _http;
    Limits _limits;
    QHash<QString, QImage> _images;
    QStringList _order; // least recently used first
    QSet<QString> _loading;
    QSet<QString> _failed;
    qint64 _bytes = 0;
};

// Decodes image bytes, scaled down to decodeWidth when wider; a null image when they are no image.
QImage decodeImage(const QByteArray& bytes, int decodeWidth);

} // namespace korvel::richtext
