#include "gallery.h"

#include "ui/color_ext.h"

#include <QAbstractAnimation>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

namespace korvel::gallery {

namespace {

int failures = 0;
QList<Finding> found;

// Pages whose faults are reported as warnings: two scenes held mid-slide, whose pieces lie outside the window on
// purpose.
const QStringList kWarnOnly = {
    QStringLiteral("widgets-container-midway"),
    QStringLiteral("widgets-popup-midway"),
};

constexpr int kWaitCeilingMs = 4000;

std::map<QString, Page>& registry()
{
    static std::map<QString, Page> pages;
    return pages;
}

struct Shot {
    bool dark;
    QSize size;

    QString theme() const { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }
    QString sizeText() const { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }
};

const QList<Shot> kShots = {{false, {420, 720}}, {false, {1280, 800}}, {true, {420, 720}}, {true, {1280, 800}}};

void turnLoop(int realMs)
{
    QDeadlineTimer deadline(realMs);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool animating(const QWidget& window)
{
    const auto animations = window.findChildren<QAbstractAnimation*>();
    return std::any_of(animations.begin(), animations.end(),
                       [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
}

// Entry animations and late layouts: the picture once no animation of the page runs and it has stayed the same for
// kSettleFrames frames in a row, at the latest after kSettleCeilingMs (a page that moves for ever, a spinner say).
QImage settledPicture(QWidget& window)
{
    constexpr int kFrameMs = 20;
    constexpr int kSettleFrames = 3;
    constexpr int kSettleCeilingMs = 400;
    QImage picture = window.grab().toImage();
    QDeadlineTimer ceiling(kSettleCeilingMs);
    int unchanged = 0;
    while ((unchanged < kSettleFrames || animating(window)) && !ceiling.hasExpired()) {
        turnLoop(kFrameMs);
        QImage next = window.grab().toImage();
        unchanged = next == picture ? unchanged + 1 : 0;
        picture = std::move(next);
    }
    return picture;
}

// The widget's rectangle in the window, cut by the scroll areas it lies in (they show part of their content on
// purpose); any other parent that cuts it off at the window's edge hides it as the window would.
QRect shownRect(const QWidget& widget, const QWidget& window)
{
    QRect rect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (const QWidget* up = widget.parentWidget(); up && up != &window; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(up->parentWidget())) {
            rect &= QRect(up->mapTo(&window, QPoint(0, 0)), up->size());
        }
    }
    return rect;
}

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

constexpr int kTolerance = 24; // anti-aliasing and rounding

// The colour most pixels of the area have, leaving out the text's own: behind a text, its background.
QRgb commonColour(const QImage& picture, const QRect& area, QRgb text)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y) | 0xFF000000u;
            if (distance(pixel, text) > kTolerance) {
                ++counts[pixel];
            }
        }
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return best;
}

bool hasColour(const QImage& picture, const QRect& area, QRgb colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (distance(picture.pixel(x, y), colour) <= kTolerance) {
                return true;
            }
        }
    }
    return false;
}

QString describe(const QWidget& widget)
{
    const QString name = widget.objectName().isEmpty() ? QString() : QStringLiteral(" '%1'").arg(widget.objectName());
    const auto* label = qobject_cast<const QLabel*>(&widget);
    const QString text = label ? QStringLiteral(" \"%1\"").arg(label->text().left(40)) : QString();
    return QString::fromLatin1(widget.metaObject()->className()) + name + text;
}

// The label's text colour over the background the picture shows behind it; none when the label does not draw in
// its palette's colour (rich text, a colour of its own), too little of it shows, or something lies over it (a
// scrim under a sheet: what is behind it is not there to be read).
std::optional<std::pair<QColor, QColor>> labelColours(const QLabel& label, const QRect& shown, const QImage& picture,
                                                      const QWidget& window)
{
    if (shown.height() < label.fontMetrics().height() || shown.width() < 4) {
        return std::nullopt;
    }
    const QWidget* top = window.childAt(shown.center());
    if (top && top != &label && !label.isAncestorOf(top) && !top->isAncestorOf(&label)) {
        return std::nullopt;
    }
    const QPalette::ColorGroup group = label.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QColor text = label.palette().color(group, label.foregroundRole());
    const QColor back = QColor::fromRgb(commonColour(picture, shown, text.rgb()));
    const QColor drawn = ui::color_ext::blend(back, QColor(text.red(), text.green(), text.blue()), text.alphaF());
    if (!hasColour(picture, shown, drawn.rgb())) {
        return std::nullopt;
    }
    return std::pair{drawn, back};
}

QStringList inspect(const QWidget& window, const QImage& picture)
{
    QStringList faults;
    const QRect inside = window.rect();
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || widget->isWindow()) {
            continue;
        }
        const QRect shown = shownRect(*widget, window);
        if (!shown.isEmpty() && !inside.contains(shown)) {
            faults << QStringLiteral("outside the window: %1 at %2,%3 %4x%5")
                          .arg(describe(*widget))
                          .arg(shown.x())
                          .arg(shown.y())
                          .arg(shown.width())
                          .arg(shown.height());
        }
        const auto* label = qobject_cast<const QLabel*>(widget);
        if (!label || label->text().trimmed().isEmpty() || !label->isEnabled()) {
            continue;
        }
        const int line = label->fontMetrics().height();
        if (label->contentsRect().height() + 1 < line) {
            faults << QStringLiteral("cut to less than one line: %1, %2 of %3 px")
                          .arg(describe(*label))
                          .arg(label->contentsRect().height())
                          .arg(line);
            continue;
        }
        if (const auto colours = labelColours(*label, shown & inside, picture, window)) {
            const QFontInfo font(label->font());
            const bool large = font.pixelSize() >= 24 || (font.pixelSize() >= 19 && font.weight() >= QFont::DemiBold);
            const double floor = large ? 3.0 : 4.5;
            const double ratio = ui::color_ext::contrastRatio(colours->first, colours->second);
            if (ratio < floor) {
                faults << QStringLiteral("contrast %1:1 below %2:1: %3 (%4 on %5)")
                              .arg(ratio, 0, 'f', 2)
                              .arg(floor, 0, 'f', 1)
                              .arg(describe(*label), ui::color_ext::hex(colours->first),
                                   ui::color_ext::hex(colours->second));
            }
        }
    }
    return faults;
}

void report(const Page& page, const Shot& shot, const QStringList& faults)
{
    const bool warning = kWarnOnly.contains(page.name);
    for (const QString& fault : faults) {
        found.append({page.name, shot.theme() + u' ' + shot.sizeText(), fault, warning});
        std::fprintf(stderr, "gallery: %s %s (%s, %s): %s\n", warning ? "warning:" : "fault:", qPrintable(page.name),
                     qPrintable(shot.theme()), qPrintable(shot.sizeText()), qPrintable(fault));
    }
}

bool allHold(const PageContext& context)
{
    return std::all_of(context.conditions().begin(), context.conditions().end(), [](const auto& c) { return c(); });
}

QImage errorPicture(const QSize& size, const QString& page, const QString& error)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xFFB3261E));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(24, 24, -24, -24), Qt::TextWordWrap,
                     QStringLiteral("The page \"%1\" failed to build:\n\n%2").arg(page, error));
    return image;
}

QImage shoot(const Page& page, const Shot& shot)
{
    ui::ThemeSettings settings = ui::Theme::app().settings();
    settings.dark = shot.dark;
    ui::Theme::app().apply(settings);

    PageContext context(shot.dark, shot.size);
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(page.title);
    window->setFixedSize(shot.size);
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    try {
        QWidget* content = page.factory(context);
        if (content) {
            layout->addWidget(content);
        }
        window->show();
        QCoreApplication::processEvents();
        for (const auto& step : context.afterShowSteps()) {
            step();
        }
        QDeadlineTimer deadline(kWaitCeilingMs);
        while (!allHold(context) && !deadline.hasExpired()) {
            turnLoop(20);
        }
        if (!allHold(context)) {
            std::fprintf(stderr, "gallery: %s (%s, %s) did not settle in time\n", qPrintable(page.name),
                         qPrintable(shot.theme()), qPrintable(shot.sizeText()));
        }
        QImage picture = settledPicture(*window);
        report(page, shot, inspect(*window, picture.convertToFormat(QImage::Format_RGB32)));
        return picture;
    } catch (const std::exception& e) {
        ++failures;
        std::fprintf(stderr, "gallery: %s failed: %s\n", qPrintable(page.name), e.what());
        return errorPicture(shot.size, page.name, QString::fromUtf8(e.what()));
    }
}

QString fileName(const Page& page, const Shot& shot)
{
    return QStringLiteral("%1-%2-%3.png").arg(page.name, shot.theme(), shot.sizeText());
}

void writeIndex(const QString& outDir, const QList<Page>& shown)
{
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Korvel screen gallery</title>\n"
        "<style>body{font-family:sans-serif;background:#1c1b1f;color:#e6e1e5;margin:24px}"
        "h2{margin-top:40px}figure{display:inline-block;margin:0 16px 16px 0;vertical-align:top}"
        "img{border:1px solid #49454f;max-height:420px}figcaption{font-size:12px;opacity:.7}</style></head><body>\n"
        "<h1>Korvel screen gallery</h1>\n");
    for (const Page& page : shown) {
        html += QStringLiteral("<h2 id=\"%1\">%2 <small>(%1)</small></h2>\n")
                    .arg(page.name.toHtmlEscaped(), page.title.toHtmlEscaped());
        for (const Shot& shot : kShots) {
            const QString file = fileName(page, shot).toHtmlEscaped();
            html += QStringLiteral("<figure><a href=\"%1\"><img src=\"%1\" alt=\"%1\"></a><figcaption>%2, %3"
                                   "</figcaption></figure>\n")
                        .arg(file, shot.theme(), shot.sizeText());
        }
    }
    html += QStringLiteral("</body></html>\n");
    QFile index(QDir(outDir).filePath(QStringLiteral("index.html")));
    if (index.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        index.write(html.toUtf8());
    }
}

} // namespace

bool registerPage(const QString& name, const QString& title, PageFactory factory)
{
    registry().insert_or_assign(name, Page{name, title, std::move(factory)});
    return true;
}

QList<Page> pages()
{
    QList<Page> list;
    for (const auto& [name, page] : registry()) {
        list.append(page);
    }
    return list;
}

int failedPictures() { return failures; }

QList<Finding> findings() { return found; }

int renderGallery(const QString& outDir, const QString& filter)
{
    failures = 0;
    found.clear();
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "gallery: cannot create %s\n", qPrintable(outDir));
        return 0;
    }
    const ui::ThemeSettings original = ui::Theme::app().settings();
    QList<Page> shown;
    int written = 0;
    for (const Page& page : pages()) {
        if (!filter.isEmpty() && !page.name.contains(filter)) {
            continue;
        }
        shown.append(page);
        for (const Shot& shot : kShots) {
            const QString path = QDir(outDir).filePath(fileName(page, shot));
            if (shoot(page, shot).save(path, "PNG")) {
                ++written;
            } else {
                std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(path));
            }
        }
    }
    ui::Theme::app().apply(original);
    writeIndex(outDir, shown);
    return written;
}

} // namespace korvel::gallery
