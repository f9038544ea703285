/*
 * Draws what stands in for content or changes how content looks: empty pictures, status messages,
 * a loading shape, network images, and wrappers that grey out or shield a child. starPath shapes
 * both the illustration's background and the loading figure. An illustration takes its look from
 * illustrationLook, and its picture is read once, then recoloured from the current theme at every
 * paint; status messages and captions take their colours in the constructor instead.
 * ImageCacheWidget keeps its placeholder until the cache delivers, and ScrollToEndBox uses a flag
 * to tell its own scrolling from the user's.
 */
#include "widgets/status_view.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "richtext/image_cache.h"
#include "ui/button.h"
#include "ui/animation.h"
#include "ui/color_ext.h"
#include "ui/motion.h"
#include "util/format.h"

#include <QAbstractScrollArea>
#include <QFile>
#include <QGraphicsEffect>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace korvel::widgets {

// Lays the vertices around the origin first, then stretches them and moves them to the centre of
// the rectangle. Each vertex finally becomes a curve between its two edges, with straight lines
// joining the curves.
QPainterPath starPath(const QRectF& rect, const StarShape& star)
{
    // At least two points, which also keeps the division for the step away from zero.
    const double n = std::max(2.0, star.points);
    const double outer = std::min(rect.width(), rect.height()) / 2.0;
    const double inner = outer * std::clamp(star.innerRadiusRatio, 0.0, 1.0);
    const double step = 2 * M_PI / n;
    // Outer and inner vertices in turn; a fractional count stops at a full turn, leaving the last point partial.
    QList<std::pair<QPointF, double>> vertices; // position, rounding
    // With 3.6 points the step is 100 degrees: outer vertices at 0, 100, 200 and 300, inner ones
    // at 50, 150, 250 and 350. With 3.5 the last inner vertex would fall on the full turn and is
    // dropped. The small tolerance stops rounding errors from adding a vertex on top of the first
    // one.
    for (int k = 0; k * step < 2 * M_PI - 1e-9; ++k) {
        const double a = star.rotation - M_PI / 2 + k * step;
        vertices.append({QPointF(std::cos(a) * outer, std::sin(a) * outer), star.pointRounding});
        const double b = a + step / 2;
        if (b < star.rotation - M_PI / 2 + 2 * M_PI - 1e-9) {
            vertices.append({QPointF(std::cos(b) * inner, std::sin(b) * inner), star.valleyRounding});
        }
    }
    // A box that is not square stretches the star towards its shape as far as squash says.
    const double sx = 1 + (rect.width() / (2 * outer) - 1) * star.squash;
    const double sy = 1 + (rect.height() / (2 * outer) - 1) * star.squash;
    // In a box 200 by 100 outer is 50, so a squash of 0.5 gives sx = 1.5 and sy = 1; a squash of 0
    // keeps the star regular.
    for (auto& v : vertices) {
        v.first = rect.center() + QPointF(v.first.x() * sx, v.first.y() * sy);
    }
    QPainterPath path;
    const int count = static_cast<int>(vertices.size());
    for (int i = 0; i < count; ++i) {
        const QPointF prev = vertices[(i + count - 1) % count].first;
        const auto& [v, rounding] = vertices[i];
        const QPointF next = vertices[(i + 1) % count].first;
        // At most half of each edge goes to a corner, so the curves of two neighbours meet in the
        // middle at full rounding and never overlap. At 0 both ends fall on the vertex and the
        // corner stays sharp.
        const double t = std::clamp(rounding, 0.0, 1.0) * 0.5;
        const QPointF a = v + (prev - v) * t;
        const QPointF b = v + (next - v) * t;
        if (i == 0) {
            path.moveTo(a);
        } else {
            path.lineTo(a);
        }
        // The vertex is only the control point: the outline bends towards it without reaching it
        // once there is rounding.
        path.quadTo(v, b);
    }
    path.closeSubpath();
    return path;
}

IllustrationLook illustrationLook(EmptyIllustration kind)
{
    using R = ui::ColorRole;
    const QString dir = QStringLiteral(":/assets/images/empty/");
    switch (kind) {
    case EmptyIllustration::log:
        // The primary strokes fell to 1.4:1 on the primary container.
        return {
            R::primaryContainer, {5, 0.8, 0.7, 0.1, 0, 0.5}, dir + QStringLiteral("log.svg"), R::onPrimaryContainer};
    case EmptyIllustration::proxy:
        return {R::secondaryContainer, {12, 0.8, 0.5, 0.4, 0, 0.6}, dir + QStringLiteral("proxy.svg")};
    case EmptyIllustration::data:
        return {R::secondaryContainer, {3, 1.0, 0.3, 0.5, 0, 0.2}, dir + QStringLiteral("data.svg")};
    case EmptyIllustration::script:
        return {R::secondaryContainer, {3, 0.6, 0.6, 0.2, 0, 0.1}, dir + QStringLiteral("script.svg")};
    case EmptyIllustration::rule:
        return {R::secondaryContainer, {7, 0.3, 0.9, 0.1, 0, 0.0}, dir + QStringLiteral("rule.svg")};
    case EmptyIllustration::connection:
        return {R::secondaryContainer, {4, 0.1, 1.0, 0.0, M_PI / 4, 1.0}, dir + QStringLiteral("connection.svg")};
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn about a kind that was added without a look.
    return {};
}

// Six lower-case digits without the leading hash, each channel padded to two: red 255, green 5,
// blue 16 gives ff0510. Alpha is dropped.
QString colorToHex(const QColor& color)
{
    return QStringLiteral("%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'));
}

QString recolorSvg(QString svg, const ui::Theme& theme, ui::ColorRole ink)
{
    const std::pair<const char*, QColor> replacements[] = {
        {"#E8DEF8", theme.secondaryContainer()},
        {"#6750A4", theme.color(ink)},
        {"#FDF7FF", theme.surface()},
        {"#C4C7C5", theme.outlineVariant()},
    };
    // The replacements run one after another over the same text. The searched colours all contain
    // upper-case letters and colorToHex writes lower case, so with a case-sensitive search a
    // colour put in by one step is never replaced again by a later one. For the same reason a
    // picture has to spell these colours in upper case to be recoloured.
    for (const auto& [text, color] : replacements) {
        svg.replace(QLatin1String(text), QLatin1Char('#') + colorToHex(color), Qt::CaseSensitive);
    }
    return svg;
}

namespace {

// Each picture is read once per run.
std::optional<QString> pictureText(const QString& path)
{
    // Shared by all pictures and without a lock, so it belongs to the GUI thread, where the
    // widgets are made and painted.
    static QHash<QString, std::optional<QString>> cache;
    const auto it = cache.constFind(path);
    if (it != cache.constEnd()) {
        return *it;
    }
    QFile file(path);
    std::optional<QString> text;
    if (file.open(QIODevice::ReadOnly)) {
        text = QString::fromUtf8(file.readAll());
    }
    // A file that did not open is stored too, as an empty optional, so it is not tried again at
    // each paint.
    cache.insert(path, text);
    return text;
}

} // namespace

ThemeAwareSvg::ThemeAwareSvg(const QString& path, QWidget* parent, ui::ColorRole ink)
    : QWidget(parent), _path(path), _ink(ink)
{
    // Catches a picture that cannot be read; one that reads but does not parse is noticed only in
    // paintEvent. Reading here also fills the cache for the first paint.
    _failed = !pictureText(path).has_value();
}

void ThemeAwareSvg::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const ui::Theme& theme = ui::Theme::of(this);
    const std::optional<QString> text = pictureText(_path);
    QSvgRenderer renderer;
    // Recoloured and parsed anew at each paint, so a changed theme shows with the next repaint and
    // no state has to be refreshed.
    if (!text || !renderer.load(recolorSvg(*text, theme, _ink).toUtf8())) {
        _failed = true;
        // The error icon shrinks with the widget: 48 in a large box, 30 in one that is 30 by 100.
        const int side = std::min(48, std::min(width(), height()));
        painter.drawPixmap(
            QRect(QPoint(0, 0), QSize(side, side)).translated(rect().center() - QPoint(side / 2, side / 2)),
            assets::iconPixmap(QStringLiteral("error"), theme.error(), side, devicePixelRatioF()));
        return;
    }
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(rect()));
}

IllustrationView::IllustrationView(EmptyIllustration kind, QWidget* parent) : QWidget(parent), _kind(kind)
{
    auto* layout = new QVBoxLayout(this);
    // The picture sits inside the star: drawn across the whole box, its corners stood out past the thinner shapes.
    layout->setContentsMargins(kPictureInset, kPictureInset, kPictureInset, kPictureInset);
    const IllustrationLook look = illustrationLook(kind);
    layout->addWidget(new ThemeAwareSvg(look.picture, this, look.ink));
    setFixedSize(sizeHint());
}

// Only the star is painted here. The picture is a child widget, which Qt paints after its parent
// and so on top of the star.
void IllustrationView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const IllustrationLook look = illustrationLook(_kind);
    painter.fillPath(starPath(QRectF(rect()), look.star), ui::Theme::of(this).color(look.fill));
}

NullStatus::NullStatus(const QString& caption, QWidget* illustration, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With 3 parts of the spare height above and 5 below, the group sits a little over the middle:
    // 80 spare pixels split into 30 and 50.
    outer->addStretch(3);
    auto* label = new QLabel(this);
    // Markup characters in a caption are shown as they are, not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setText(caption);
    label->setObjectName(QStringLiteral("caption"));
    const ui::Theme& theme = ui::Theme::of(parent ? parent : this);
    QFont font = theme.font(ui::TextRole::titleMedium);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ui::color_ext::opacity80(theme.onSurface()));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    outer->addWidget(illustration, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    // Across the whole width, centred inside: an aligned label is laid out one line high at its hint width and a
    // caption that wraps is cut.
    outer->addWidget(label);
    outer->addStretch(5);
    _caption = label;
}

namespace {

// The sentence's longest line, for reading: wider windows centre it.
constexpr int kStatusMeasure = 560;
// The smallest margin on each side; resizeEvent widens the left and right ones.
constexpr int kStatusSide = 24;

} // namespace

// The column is fixed here: icon, text, detail and a row of buttons, between stretches of 3 and 4
// that hold it slightly above the middle. Detail and buttons start out absent and are filled in by
// setDetail, addAction and addButton.
StatusMessage::StatusMessage(StatusTone tone, const QString& icon, const QString& text, QWidget* parent)
    : QWidget(parent), _tone(tone)
{
    setObjectName(QStringLiteral("statusMessage"));
    const ui::Theme& theme = ui::Theme::of(parent ? parent : this);
    const QColor colour = tone == StatusTone::error ? theme.error() : theme.onSurfaceVariant();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kStatusSide, kStatusSide, kStatusSide, kStatusSide);
    column->setSpacing(16);
    column->addStretch(3);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("statusIcon"));
    picture->setPixmap(assets::iconPixmap(icon, colour, 48, devicePixelRatioF()));
    picture->setFixedSize(48, 48);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    _icon = picture;
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("statusText"));
    _text->setTextFormat(Qt::PlainText);
    _text->setText(text);
    _text->setFont(theme.font(ui::TextRole::bodyLarge));
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, colour);
    _text->setPalette(palette);
    _text->setWordWrap(true);
    // Across the whole width, centred inside: an aligned label is laid out one line high at its hint width.
    _text->setAlignment(Qt::AlignCenter);
    column->addWidget(_text);
    _detail = new QLabel(this);
    _detail->setObjectName(QStringLiteral("statusDetail"));
    _detail->setTextFormat(Qt::PlainText);
    _detail->setFont(theme.font(ui::TextRole::bodyMedium));
    // The same palette is reused with another colour: the detail stays muted even when the icon
    // and the text have the error colour.
    palette.setColor(QPalette::WindowText, theme.onSurfaceVariant());
    _detail->setPalette(palette);
    _detail->setWordWrap(true);
    _detail->setAlignment(Qt::AlignCenter);
    // A hidden widget takes no room in the layout, so there is no gap between text and buttons
    // until setDetail gives it text.
    _detail->hide();
    column->addWidget(_detail);
    _actions = new QHBoxLayout;
    _actions->setSpacing(8);
    // Two stretches with nothing between them yet. Buttons are inserted before the last one, which
    // keeps the row centred however many there are.
    _actions->addStretch();
    _actions->addStretch();
    column->addLayout(_actions);
    column->addStretch(4);
}

void StatusMessage::setText(const QString& text) { _text->setText(text); }

QString StatusMessage::text() const { return _text->text(); }

// An empty detail hides the label again and gives its room back.
void StatusMessage::setDetail(const QString& detail)
{
    _detail->setText(detail);
    _detail->setVisible(!detail.isEmpty());
}

// An empty icon name gives a tonal button, any other a filled one with the icon in the colour
// meant for the primary. The message owns the button; connecting its click is left to the caller.
QPushButton* StatusMessage::addAction(const QString& text, const QString& icon, const QString& objectName)
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* button = icon.isEmpty()
                       ? new ui::Button(ui::ButtonKind::tonal, text, this)
                       : new ui::Button(ui::ButtonKind::filled, assets::icon(icon, theme.onPrimary()), text, this);
    button->setObjectName(objectName);
    // The index just before the trailing stretch: with one button already there the row counts 3
    // items, and the new button goes in at 2, after the first.
    _actions->insertWidget(_actions->count() - 1, button);
    _buttons.append(button);
    return button;
}

// Takes over a button made elsewhere, such as one from retryButton: it becomes a child of the
// message and joins the row after the earlier ones.
void StatusMessage::addButton(QPushButton* button)
{
    button->setParent(this);
    _actions->insertWidget(_actions->count() - 1, button);
    _buttons.append(button);
}

// Only makes the button; placing it and connecting it are up to the caller. An empty text stands
// for the localized word for retrying.
QPushButton* retryButton(const QString& objectName, QWidget* parent, const QString& text)
{
    const ui::Theme& theme = ui::Theme::of(parent);
    auto* button = new ui::Button(ui::ButtonKind::filled, assets::icon(QStringLiteral("refresh"), theme.onPrimary()),
                                  text.isEmpty() ? l10n::texts().retry() : text, parent);
    button->setObjectName(objectName);
    return button;
}

void StatusMessage::resizeEvent(QResizeEvent* event)
{
    // At a width of 1000 the margins are (1000 - 560) / 2 = 220 each, leaving 560 for the text.
    // Below 608 the halved rest would be less than 24, so the margin stays there and the text
    // narrows.
    const int side = std::max(kStatusSide, (width() - kStatusMeasure) / 2);
    layout()->setContentsMargins(side, kStatusSide, side, kStatusSide);
    QWidget::resizeEvent(event);
}

CommonCircleLoading::CommonCircleLoading(QWidget* parent)
    : QWidget(parent),
      _rotate(new ui::AnimationController(ui::durations::loadingTurn, this)),
      _points(new ui::AnimationController(ui::durations::loadingPoints, this))
{
    _rotate->repeat();
    _points->repeat(true);
    // Both controllers ask for a repaint on every value; update only schedules one, so two changes
    // in the same pass are painted together.
    connect(_rotate, &ui::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(_points, &ui::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

// Runs between 3 and 9 as the eased progress goes from 0 to 1, with 6 at one half. The count is
// mostly fractional, which starPath handles by leaving the last point partial.
double CommonCircleLoading::pointCount() const
{
    return 3 + 6 * ui::curves::easeInOut().valueForProgress(_points->value());
}

double CommonCircleLoading::turns() const { return _rotate->value(); }

void CommonCircleLoading::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // Moves the origin to the centre for the rotation and back again; otherwise the shape would
    // swing around the widget's top left corner.
    painter.translate(box.center());
    painter.rotate(turns() * 360);
    painter.translate(-box.center());
    painter.fillPath(starPath(box, {pointCount(), 0.8, 0.5, 0.1, 0, 0.5}), ui::Theme::of(this).primary());
}

// Strict parsing turns down a malformed address instead of repairing it. Other schemes, such as
// file or data, are not network images either.
bool isNetworkImageUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https"));
}

// Three ways through: an address that is not a network one keeps the placeholder for good, an
// image already in the cache is shown at once, and anything else is requested and taken when the
// cache reports it.
ImageCacheWidget::ImageCacheWidget(const QString& url, QWidget* placeholder, richtext::ImageCache& cache,
                                   QWidget* parent)
    : QWidget(parent), _url(url), _placeholder(placeholder)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(placeholder);
    if (!isNetworkImageUrl(url)) {
        return;
    }
    if (const std::optional<QImage> image = cache.image(url)) {
        take(*image);
        return;
    }
    const QPointer<richtext::ImageCache> watched(&cache);
    // Connected before the load starts, so that a result reported straight away is not missed. The
    // signal comes for every key of the cache, hence the comparison; after a failure the
    // placeholder stays.
    connect(&cache, &richtext::ImageCache::finished, this, [this, watched](const QString& key, bool ok) {
        if (key != _url || !ok || !watched) {
            return;
        }
        if (const std::optional<QImage> image = watched->image(key)) {
            take(*image);
        }
    });
    cache.load(url, QUrl(url), {}, 0);
}

void ImageCacheWidget::take(const QImage& image)
{
    _image = image;
    // The placeholder is a child and would be painted over the image.
    _placeholder->hide();
    update();
}

void ImageCacheWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    if (_image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fits the image inside the widget and centres it: 200 by 100 in a square of 100 becomes 100
    // by 50, with 25 left free above and below.
    const QSize size = _image.size().scaled(this->size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), _image);
}

PackageIcon::PackageIcon(QString package, int size, QWidget* parent)
    : QWidget(parent), _package(std::move(package)), _size(size)
{
    setFixedSize(size, size);
    ++_requests;
}

void PackageIcon::setPackage(const QString& package)
{
    if (package == _package) {
        return;
    }
    _package = package;
    // The constructor counts one as well, and setting the same package again counts none.
    ++_requests; // nothing to fetch: the slot stays empty
}

// Made a child of the area, so it ends with it. The animation moves the scroll bar, and the scroll
// bar's own signal is watched for movement that did not come from here.
ScrollToEndBox::ScrollToEndBox(QAbstractScrollArea* area, std::function<void()> onUserScroll)
    : QObject(area), _area(area), _onUserScroll(std::move(onUserScroll)), _scroll(new QVariantAnimation(this))
{
    _scroll->setDuration(ui::durations::stateChange);
    _scroll->setEasingCurve(ui::curves::easeOut());
    connect(_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (_area) {
            _area->verticalScrollBar()->setValue(v.toInt());
        }
    });
    connect(_scroll, &QVariantAnimation::finished, this, [this] { _autoScrolling = false; });
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // A change counts as the user's only when no scroll to the end is pending or running. The
        // flag covers the time between the request and the start, the state the animation itself.
        if (!_autoScrolling && _scroll->state() != QAbstractAnimation::Running && _onUserScroll) {
            _onUserScroll();
        }
    });
}

void ScrollToEndBox::setFollow(bool follow)
{
    // Only the switch from off to on scrolls. Switching off does not stop an animation that is
    // already running.
    const bool switchedOn = follow && !_follow;
    _follow = follow;
    if (switchedOn) {
        // Set before the queued call runs, so that scroll bar changes during the wait are not
        // reported as the user's.
        _autoScrolling = true;
        tryToEnd();
    }
}

void ScrollToEndBox::itemsChanged()
{
    if (_follow) {
        tryToEnd();
    }
}

void ScrollToEndBox::tryToEnd()
{
    // After the list has laid out its new items.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!_area) {
                return;
            }
            QScrollBar* bar = _area->verticalScrollBar();
            if (bar->value() >= bar->maximum()) {
                // No animation will start here, so its finished signal cannot clear the flag.
                _autoScrolling = false;
                return;
            }
            _autoScrolling = true;
            // Stopping short of the end does not emit finished, so the flag survives the restart.
            // The new run begins where the bar stands now and aims at the maximum as it is after
            // the layout.
            _scroll->stop();
            _scroll->setStartValue(bar->value());
            _scroll->setEndValue(bar->maximum());
            _scroll->start();
        },
        Qt::QueuedConnection);
}

// Weighs the channels by how bright they look, then lightens by 30. Black becomes 30, pure red
// 54.2 + 30, so 84, and white is held at 255. Alpha stays as it was.
QRgb disabledPixel(QRgb pixel)
{
    const double grey = 0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel) + 30;
    const int v = std::clamp(static_cast<int>(std::lround(grey)), 0, 255);
    return qRgba(v, v, v, qAlpha(pixel));
}

namespace {

// Paints its source through disabledPixel, one pixel at a time and again on each draw, so the cost
// grows with the area covered.
class GreyEffect : public QGraphicsEffect {
protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset);
        // A fixed format with 32 bits a pixel is what makes reading each scan line as an array of
        // QRgb valid.
        QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Pixels are premultiplied nowhere here: ARGB32 keeps straight alpha.
                line[x] = disabledPixel(line[x]);
            }
        }
        painter->save();
        // The pixmap and its offset are already in device coordinates; with the painter's
        // transform left on, position and scale would be applied twice.
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, image);
        painter->restore();
    }
};

} // namespace

// Changes only how the child looks. The effect does not touch input, so the child still reacts to
// clicks; ActivateBox is the one that holds them back.
DisabledMask::DisabledMask(QWidget* child, bool disabled, QWidget* parent) : QWidget(parent), _child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    setDisabled(disabled);
}

void DisabledMask::setDisabled(bool disabled)
{
    // Skips only when the flag and the effect that is really installed both agree with the
    // request, so a repeated call does not build a new effect.
    if (disabled == _disabled && (graphicsEffect() != nullptr) == disabled) {
        return;
    }
    _disabled = disabled;
    // The widget owns the effect: setting another one, or null, deletes the one before.
    setGraphicsEffect(disabled ? new GreyEffect : nullptr);
}

// Holds back the pointer with an empty widget laid over the child. While it is visible, presses
// land on it and pass on to this box, not to the child beneath, whose look does not change.
ActivateBox::ActivateBox(QWidget* child, bool active, QWidget* parent)
    : QWidget(parent), _child(child), _shield(new QWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    setActive(active);
}

void ActivateBox::setActive(bool active)
{
    _active = active;
    _shield->setVisible(!active);
    // The shield was created before the child joined the box, so without raising it would lie
    // underneath.
    _shield->raise();
}

void ActivateBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The shield is not in the layout and has to follow the size by hand.
    _shield->setGeometry(rect());
}

void commonMinFilledButton(QAbstractButton* button)
{
    button->setProperty("korvelCompact", true);
    // Drops an explicit minimum set earlier, which could otherwise hold the button above the
    // height limit set below.
    button->setMinimumSize(0, 0);
    button->setContentsMargins(8, 0, 8, 0);
    button->setMaximumHeight(32);
}

// Reaches the buttons at every depth below the view, but only those that exist at the time of the
// call; later ones need another call.
void commonMinIconButtons(QWidget* view)
{
    const int icon = static_cast<int>(std::lround(num_ext::ap(20, ui::Theme::app().textScale())));
    for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
        // Buttons with a text, or without an icon, keep their size.
        if (button->text().isEmpty() && !button->icon().isNull()) {
            button->setIconSize(QSize(icon, icon));
            // Leaves 4 pixels around the icon on each side: an icon of 20 gives a button of 28 by
            // 28.
            button->setFixedSize(icon + 8, icon + 8);
        }
    }
}

} // namespace korvel::widgets
