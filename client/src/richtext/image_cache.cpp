/*
 * Fetches, decodes and keeps images by key. load marks a key as loading and starts run, which ends
 * in store or in fail, and finished reports either outcome. _images, _order and _bytes describe
 * the same entries and have to change together. Only decodeImage is handed to a pool thread.
 */
#include "richtext/image_cache.h"

#include "util/common_print.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent>

namespace korvel::richtext {

namespace {

constexpr int kMaxFailedKept = 512;

} // namespace

QImage decodeImage(const QByteArray& bytes, int decodeWidth)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > decodeWidth && decodeWidth > 0) {
        // The size is known before the pixels are decoded, so the reader can scale while reading.
        // For 4000 x 3000 and a decodeWidth of 400 the height is 3000 * 400 / 4000 = 300; for 4000
        // x 2 it would round to 0, and qMax keeps one row.
        reader.setScaledSize(QSize(decodeWidth, qMax(1, qRound(double(size.height()) * decodeWidth / size.width()))));
    }
    QImage image = reader.read();
    // The automatic transform can also swap the sides: a 300 x 4000 picture turned by 90 degrees
    // passes the first test but arrives 4000 wide.
    if (!image.isNull() && image.width() > decodeWidth && decodeWidth > 0) {
        // Readers that ignore the scaled size still give no more than asked.
        image = image.scaledToWidth(decodeWidth, Qt::SmoothTransformation);
    }
    return image;
}

ImageCache::ImageCache(panel::HttpClient& http, Limits limits, QObject* parent)
    : QObject(parent), _http(http), _limits(limits)
{
    // These options belong to the client passed in, so they apply to its other requests as well.
    auto& options = _http.options();
    options.connectTimeoutMs = _limits.timeoutMs;
    options.receiveTimeoutMs = _limits.timeoutMs;
    options.maxResponseBytes = _limits.maxDownloadBytes;
}

ImageCache::State ImageCache::state(const QString& key) const
{
    if (_images.contains(key)) {
        return State::loaded;
    }
    if (_loading.contains(key)) {
        return State::loading;
    }
    return _failed.contains(key) ? State::failed : State::absent;
}

std::optional<QImage> ImageCache::image(const QString& key)
{
    const auto it = _images.constFind(key);
    if (it == _images.constEnd()) {
        return std::nullopt;
    }
    _order.removeOne(key);
    _order.append(key);
    return *it;
}

void ImageCache::load(const QString& key, const QUrl& url, const panel::HttpHeaders& headers, int decodeWidth)
{
    if (state(key) != State::absent) {
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Told on a later turn: the caller may be in the middle of a layout.
        _failed.insert(key);
        QMetaObject::invokeMethod(
            this, [this, key] { emit finished(key, false); }, Qt::QueuedConnection);
        return;
    }
    // Marked before run starts, because run executes inside this call up to its first suspension.
    _loading.insert(key);
    run(key, url, headers, decodeWidth);
}

QCoro::Task<> ImageCache::run(QString key, QUrl url, panel::HttpHeaders headers, int decodeWidth)
{
    // The cache may be destroyed during an await. The guard lives in the coroutine, so it can
    // still be tested then, and no member may be touched before that test.
    QPointer<ImageCache> self(this);
    QImage image;
    try {
        panel::RequestOptions request;
        request.path = url.toString(QUrl::FullyEncoded);
        request.headers = headers;
        request.responseType = panel::ResponseType::bytes;
        const panel::HttpResponse response = co_await _http.fetch(request);
        QFuture<QImage> decoding = QtConcurrent::run(decodeImage, response.body, decodeWidth);
        image = co_await decoding;
    } catch (const std::exception& e) {
        CommonPrint::log(QStringLiteral("image load failed: ") + QString::fromUtf8(e.what()), LogLevel::warning);
    }
    if (!self) {
        co_return;
    }
    _loading.remove(key);
    // A null image stands for a failed request as well as for bytes that did not decode.
    if (image.isNull()) {
        fail(key);
    } else {
        store(key, image);
        emit finished(key, true);
    }
}

void ImageCache::store(const QString& key, const QImage& image)
{
    _images.insert(key, image);
    _order.append(key);
    _bytes += image.sizeInBytes();
    // Evicts from the least recently used end until both limits hold. An image larger than
    // maxBytes by itself pushes out the others and then itself.
    while (!_order.isEmpty() && (_images.size() > _limits.maxEntries || _bytes > _limits.maxBytes)) {
        const QString oldest = _order.takeFirst();
        _bytes -= _images.take(oldest).sizeInBytes();
    }
}

void ImageCache::fail(const QString& key)
{
    if (_failed.size() >= kMaxFailedKept) {
        // Forgets the failures all at once, which makes those keys absent and loadable again.
        _failed.clear();
    }
    _failed.insert(key);
    emit finished(key, false);
}

} // namespace korvel::richtext
