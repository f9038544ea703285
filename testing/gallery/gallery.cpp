#include "gallery.h"

#include "paint_record.h"
#include "assets/assets.h"
#include "ui/color_ext.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "util/detached.h"

#include <QAbstractAnimation>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEnterEvent>
#include <QHoverEvent>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

namespace korvel::gallery {

namespace {

int failures = 0;
QList<Finding> found;

// Pages whose faults are reported as warnings: a scene held mid-transform, whose pieces lie outside the window on
// purpose.
const QStringList kWarnOnly = {
    QStringLiteral("widgets-container-midway"),
};

// Single faults that fixed sizes and texts make, each named so that any other fault on its page still fails the run:
// the page, a piece of the fault's text, and why it stays.
struct Accepted {
    QString page;
    QString fault;
    QString why;
};
const QList<Accepted> kAccepted = {
    {QStringLiteral("widgets-cards"), QStringLiteral("\"\u263A\""),
     QStringLiteral("the emoji font's own smiling face: its yellow and ochre are the font's, not the theme's")},
    {QStringLiteral("widgets-cards"), QStringLiteral("\"\U0001F44B\U0001F3FF\""),
     QStringLiteral("the darkest skin tone's waving hand on the dark surface: the tone is the text's own choice and "
                    "its colours the font's")},
    {QStringLiteral("dashboard-no-plan"), QStringLiteral("in korvel::dashboard::ProxySelectorRow"),
     QStringLiteral("the node row's text is one line cut with an ellipsis; the whole reason stands in the page's "
                    "status line above")},
    {QStringLiteral("foundation-snack-bar"), QStringLiteral("\"Backup line\""),
     QStringLiteral(
         "the message floats over the page's rows below its top bar, as in the client; at 420 it half covers "
         "the stand-in list's last row")},
};

// Pages the checks of contrast in every state, icons and cut text found wanting when they came, not mended yet:
// those findings are warnings there (the layout's are faults everywhere); on every other page they fail the run.
// A mended page leaves the list.
const QStringList kPending = {};

bool accepted(const QString& page, const QString& fault)
{
    const bool layout = fault.startsWith(QLatin1String("outside the window"))
                        || fault.startsWith(QLatin1String("cut to less than one line"));
    if (!layout && kPending.contains(page)) {
        return true;
    }
    return std::any_of(kAccepted.begin(), kAccepted.end(),
                       [&](const Accepted& a) { return a.page == page && fault.contains(a.fault); });
}

// A page waits this long at most for its scene to settle (stand-in servers answer over loopback): on a machine loaded
// by builds, four seconds left a few pages pictured mid-load.
constexpr int kWaitCeilingMs = 10000;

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

// The widget's rectangle in the window, cut by the scroll areas and cross slides it lies in (they show part of their
// content on purpose); any other parent that cuts it off at the window's edge hides it as the window would.
// The widget's origin in the window, by its parents' positions; none when it does not lie inside the window.
std::optional<QPoint> originIn(const QWidget& widget, const QWidget& window)
{
    QPoint at;
    for (const QWidget* w = &widget; w != &window; w = w->parentWidget()) {
        if (!w || w->isWindow()) {
            return std::nullopt;
        }
        at += w->pos();
    }
    return at;
}

QRect ownRect(const QWidget& widget, const QWidget& window)
{
    const std::optional<QPoint> origin = originIn(widget, window);
    return origin ? QRect(*origin, widget.size()) : QRect();
}

QRect shownRect(const QWidget& widget, const QWidget& window)
{
    QRect rect = ownRect(widget, window);
    if (rect.isNull()) {
        return {};
    }
    for (const QWidget* up = widget.parentWidget(); up && up != &window; up = up->parentWidget()) {
        // A cross slide, too, shows its two children only in part while they pass each other.
        if (qobject_cast<const QAbstractScrollArea*>(up->parentWidget())
            || up->inherits("korvel::widgets::AnimatedCrossSlide")) {
            rect &= ownRect(*up, window);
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
QRgb commonColour(const QImage& picture, const QRect& area, std::optional<QRgb> text)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y) | 0xFF000000u;
            if (!text || distance(pixel, *text) > kTolerance) {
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

// Something else lies over the area's middle (a scrim under a sheet): what is behind it is not there to be read.
bool covered(const QWidget& widget, const QRect& area, const QWidget& window)
{
    const QWidget* top = window.childAt(area.center());
    return top && top != &widget && !widget.isAncestorOf(top) && !top->isAncestorOf(&widget);
}

// The text colour over the background the picture shows behind it; none when the colour is not found there (it
// draws in a colour of its own, a gradient, under something else).
std::optional<std::pair<QColor, QColor>> textColours(const QColor& text, const QRect& shown, const QImage& picture)
{
    const QColor back = QColor::fromRgb(commonColour(picture, shown, text.rgb()));
    const QColor drawn = ui::color_ext::blend(back, QColor(text.red(), text.green(), text.blue()), text.alphaF());
    if (!hasColour(picture, shown, drawn.rgb())) {
        return std::nullopt;
    }
    return std::pair{drawn, back};
}

// Text must reach 4.5:1 on what is behind it, large text 3:1. A disabled control's text is exempt from that (WCAG
// leaves it out) but must still be told from its surface: Material's disabled text, 38% of on-surface, gives about
// 2.4:1 in light and 3:1 in dark.
constexpr double kDisabledFloor = 2.0;
// Icons and the strokes of pictures that carry meaning: 3:1 on the surface next to them.
constexpr double kGraphicFloor = 3.0;

double textFloor(const QFont& font, bool enabled)
{
    if (!enabled) {
        return kDisabledFloor;
    }
    const QFontInfo info(font);
    const bool large = info.pixelSize() >= 24 || (info.pixelSize() >= 19 && info.weight() >= QFont::DemiBold);
    return large ? 3.0 : 4.5;
}

// Every catalogue's texts: a drawn text that breaks off with an ellipsis after the start of one of them is a label
// cut short (names, addresses and other data the user brings are not in them, and may be shortened).
const QStringList& catalogueTexts()
{
    static const QStringList texts = [] {
        QStringList all;
        const QDir dir(QStringLiteral(":/l10n/intl"));
        for (const QString& name : dir.entryList({QStringLiteral("messages_*.json")})) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QJsonObject messages =
                QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("messages")).toObject();
            for (auto it = messages.begin(); it != messages.end(); ++it) {
                all.append(it.value().toString());
            }
        }
        return all;
    }();
    return texts;
}

bool elidedLabel(const QString& drawn)
{
    const qsizetype mark = drawn.indexOf(QChar(0x2026));
    if (mark < 0) {
        return false;
    }
    const QString head = drawn.left(mark).trimmed();
    const QString tail = drawn.mid(mark + 1).trimmed();
    const QStringList& texts = catalogueTexts();
    if (std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(drawn); })) {
        return false; // the ellipsis is the text's own ("Loading…")
    }
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) {
        return head.isEmpty() ? !tail.isEmpty() && t.size() > tail.size() && t.endsWith(tail)
                              : t.size() > head.size() && t.startsWith(head);
    });
}

// Widgets that show part of a longer text on purpose: a marquee slides it through.
bool clipsOnPurpose(const QWidget& widget)
{
    for (const QWidget* w = &widget; w; w = w->parentWidget()) {
        if (QString::fromLatin1(w->metaObject()->className()).contains(QLatin1String("Marquee"))) {
            return true;
        }
    }
    return false;
}

// The contrast the strongest tenth of the ink reaches on the surface: a one-colour icon's own, and for a picture
// of several inks the strokes that carry it rather than its pale fills or anti-aliased edges.
std::pair<double, QRgb> inkContrast(const QList<QRgb>& ink, QRgb surface)
{
    QList<std::pair<double, QRgb>> ratios;
    ratios.reserve(ink.size());
    for (const QRgb pixel : ink) {
        ratios.append({ui::color_ext::contrastRatio(QColor::fromRgb(pixel), QColor::fromRgb(surface)), pixel});
    }
    std::sort(ratios.begin(), ratios.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return ratios.at(std::min<qsizetype>(ratios.size() - 1, ratios.size() * 9 / 10));
}

// The most common colour of a thin ring around the area: the surface something small sits on.
QRgb ringColour(const QImage& picture, const QRect& area)
{
    const QRect outer = area.adjusted(-3, -3, 3, 3) & picture.rect();
    QHash<QRgb, int> counts;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (!area.contains(x, y)) {
                ++counts[picture.pixel(x, y) | 0xFF000000u];
            }
        }
    }
    const auto best = std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return best == counts.constKeyValueEnd() ? 0xFF000000u : best->first;
}

QString graphicFault(const QString& what, const std::pair<double, QRgb>& ink, QRgb surface)
{
    return QStringLiteral("contrast %1:1 below %2:1: %3 (%4 on %5)")
        .arg(ink.first, 0, 'f', 2)
        .arg(kGraphicFloor, 0, 'f', 1)
        .arg(what, ui::color_ext::hex(QColor::fromRgb(ink.second)), ui::color_ext::hex(QColor::fromRgb(surface)));
}

// A run drawn in the colour emoji font: its glyphs are pictures in their own colours, not ink of the pen.
bool colourGlyphs(const PaintedText& text)
{
    const QStringList families = text.font.families();
    return !families.isEmpty() && families.first() == assets::emojiFamily();
}

QString quoted(const PaintedText& text)
{
    return QStringLiteral("\"%1\" in %2").arg(text.text.left(40), describe(*text.widget));
}

// The texts the window painted: cut at their widget's edge (or the clip its painter set) mid-letter, a label
// elided, and every one's contrast with what is behind it.
QStringList inspectTexts(const PaintRecord& record, const QWidget& window, const QImage& picture, bool cuts)
{
    QStringList faults;
    const QRect inside = window.rect();
    for (const PaintedText& text : record.texts) {
        if (!text.widget) {
            continue;
        }
        const QWidget& widget = *text.widget;
        const QRect box = text.box.toAlignedRect();
        const QRect shown = box & shownRect(widget, window) & inside;
        // Scrolled away or mostly hidden: nothing to read there.
        if (shown.width() < 4 || shown.height() < box.height() * 0.6 || covered(widget, shown, window)) {
            continue;
        }
        if (cuts) {
            QRectF room(ownRect(widget, window));
            if (!text.clip.isNull()) {
                room &= text.clip;
            }
            constexpr double kSlack = 2; // a last letter's spacing, rounding
            const double across = std::max(room.left() - text.box.left(), text.box.right() - room.right());
            const double down = std::max(room.top() - text.box.top(), text.box.bottom() - room.bottom());
            // A scroll area's viewport shows part of its content on purpose (a code editor's long lines).
            const bool scrolls = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget()) != nullptr;
            if ((across > kSlack || down > text.box.height() * 0.3) && !scrolls && !clipsOnPurpose(widget)) {
                faults << QStringLiteral("text cut at its edge: %1, %2 px past")
                              .arg(quoted(text))
                              .arg(std::ceil(std::max(across, down)));
            } else if (elidedLabel(text.text)) {
                faults << QStringLiteral("label elided: %1").arg(quoted(text));
            }
        }
        if (colourGlyphs(text)) {
            // Colour emoji carry their own inks, whatever the pen: judged as a picture on the surface around them.
            const QRgb surface = ringColour(picture, shown);
            QList<QRgb> ink;
            for (int y = shown.top(); y <= shown.bottom(); ++y) {
                for (int x = shown.left(); x <= shown.right(); ++x) {
                    const QRgb pixel = picture.pixel(x, y) | 0xFF000000u;
                    if (distance(pixel, surface) > kTolerance) {
                        ink.append(pixel);
                    }
                }
            }
            const auto strongest = ink.size() < 4 ? std::pair<double, QRgb>{} : inkContrast(ink, surface);
            if (ink.size() >= 4 && strongest.first < kGraphicFloor) {
                faults << graphicFault(quoted(text), strongest, surface);
            }
            continue;
        }
        if (!text.colour.isValid() || text.colour.alphaF() < 0.05) {
            continue;
        }
        if (const auto colours = textColours(text.colour, shown, picture)) {
            const double floor = textFloor(text.font, widget.isEnabled());
            const double ratio = ui::color_ext::contrastRatio(colours->first, colours->second);
            if (ratio < floor) {
                faults << QStringLiteral("contrast %1:1 below %2:1: %3 (%4 on %5)")
                              .arg(ratio, 0, 'f', 2)
                              .arg(floor, 0, 'f', 1)
                              .arg(quoted(text), ui::color_ext::hex(colours->first),
                                   ui::color_ext::hex(colours->second));
            }
        }
    }
    return faults;
}

// Icons (the pixmaps widgets draw): where the pixmap is clear the picture shows the surface, where it is solid
// the icon.
QStringList inspectIcons(const PaintRecord& record, const QWidget& window, const QImage& picture)
{
    QStringList faults;
    for (const PaintedPicture& icon : record.pictures) {
        if (!icon.widget || !icon.widget->isEnabled()) {
            continue;
        }
        const QRect target = icon.target.toAlignedRect();
        if ((target & shownRect(*icon.widget, window) & window.rect()) != target
            || covered(*icon.widget, target, window)) {
            continue;
        }
        const QImage mask = icon.source.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
        QHash<QRgb, int> clear;
        int clearCount = 0;
        QList<QRgb> ink;
        for (int y = 0; y < mask.height(); ++y) {
            for (int x = 0; x < mask.width(); ++x) {
                const int alpha = qAlpha(mask.pixel(x, y));
                const QRgb shownPixel = picture.pixel(target.x() + x, target.y() + y) | 0xFF000000u;
                if (alpha < 16) {
                    ++clear[shownPixel];
                    ++clearCount;
                } else if (alpha > 230) {
                    ink.append(shownPixel);
                }
            }
        }
        if (ink.size() < 4) {
            continue;
        }
        QRgb surface = 0;
        if (clearCount * 10 >= mask.width() * mask.height()) {
            int most = -1;
            for (auto it = clear.constBegin(); it != clear.constEnd(); ++it) {
                if (it.value() > most) {
                    most = it.value();
                    surface = it.key();
                }
            }
        } else {
            surface = ringColour(picture, target); // a solid picture: the surface around it
        }
        const auto strongest = inkContrast(ink, surface);
        if (strongest.first < kGraphicFloor) {
            faults << graphicFault(
                QStringLiteral("icon %1x%2 in %3").arg(target.width()).arg(target.height()).arg(describe(*icon.widget)),
                strongest, surface);
        }
    }
    return faults;
}

// Pictures drawn as vectors (the empty lists' illustrations): their strokes on the colour most of the picture
// shows, the shape they are drawn on.
QStringList inspectVectorPictures(const QWidget& window, const QImage& picture)
{
    static const QStringList kPictureClasses = {QStringLiteral("korvel::widgets::ThemeAwareSvg"),
                                                QStringLiteral("QSvgWidget")};
    QStringList faults;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->window() != &window || !widget->isVisibleTo(&window)
            || !kPictureClasses.contains(QLatin1String(widget->metaObject()->className()))) {
            continue;
        }
        const QRect area = shownRect(*widget, window);
        if (area.isEmpty() || area != ownRect(*widget, window) || !window.rect().contains(area)
            || covered(*widget, area, window)) {
            continue;
        }
        const QRgb surface = commonColour(picture, area, std::nullopt);
        QList<QRgb> ink;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb pixel = picture.pixel(x, y) | 0xFF000000u;
                if (distance(pixel, surface) > kTolerance) {
                    ink.append(pixel);
                }
            }
        }
        if (ink.size() < 16) {
            continue;
        }
        const auto strongest = inkContrast(ink, surface);
        if (strongest.first < kGraphicFloor) {
            faults << graphicFault(QStringLiteral("picture %1").arg(describe(*widget)), strongest, surface);
        }
    }
    return faults;
}

// The window's layout: a visible widget reaching outside the window, a label cut to less than one line.
QStringList inspectLayout(const QWidget& window)
{
    QStringList faults;
    const QRect inside = window.rect();
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->window() != &window || !widget->isVisibleTo(&window)) {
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
        }
    }
    return faults;
}

// Everything the window shows, from its picture and a record of its painting.
QStringList inspect(QWidget& window, const QImage& picture, bool layout)
{
    const PaintRecord record = recordPainting(window);
    QStringList faults = layout ? inspectLayout(window) : QStringList();
    faults += inspectTexts(record, window, picture, layout);
    faults += inspectIcons(record, window, picture);
    faults += inspectVectorPictures(window, picture);
    faults.removeDuplicates();
    return faults;
}

// Puts the pointer over every control at once, as far as a still picture can show it: the under-mouse flag, the
// enter and hover events, and a move to its middle for those that follow the pointer (a list's row under it).
void hoverEverything(QWidget& window)
{
    // A hover may rebuild part of the page (or close a popup): every widget is checked to be still there.
    QList<QPointer<QWidget>> widgets;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        widgets.append(widget);
    }
    for (const QPointer<QWidget>& widget : widgets) {
        if (!widget) {
            continue;
        }
        if (widget->window() != &window || !widget->isVisibleTo(&window) || !widget->isEnabled() || widget->underMouse()
            || qobject_cast<QAbstractScrollArea*>(widget)) {
            continue;
        }
        const bool follows = widget->hasMouseTracking();
        if (widget->focusPolicy() == Qt::NoFocus && !widget->testAttribute(Qt::WA_Hover) && !follows) {
            continue;
        }
        const QPointF middle = QRectF(widget->rect()).center();
        const QPointF inWindow = widget->mapTo(&window, middle);
        const QPointF global = widget->mapToGlobal(middle);
        widget->setAttribute(Qt::WA_UnderMouse, true);
        QEnterEvent enter(middle, inWindow, global);
        QCoreApplication::sendEvent(widget, &enter);
        if (widget && widget->testAttribute(Qt::WA_Hover)) {
            QHoverEvent hover(QEvent::HoverEnter, middle, global, QPointF(-1, -1));
            QCoreApplication::sendEvent(widget, &hover);
        }
        if (widget && follows) {
            QMouseEvent move(QEvent::MouseMove, middle, inWindow, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
        }
        if (widget) {
            widget->update();
        }
    }
}

// The windows the page opened over its own (a drop-down's list, a menu), shown now.
QList<QPointer<QWidget>> popupsOf(const QWidget& window)
{
    QList<QPointer<QWidget>> popups;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &window || !top->isVisible()) {
            continue;
        }
        for (const QWidget* up = top->parentWidget(); up; up = up->parentWidget()) {
            if (up == &window) {
                popups.append(top);
                break;
            }
        }
    }
    return popups;
}

QStringList tagged(const QString& tag, const QStringList& faults)
{
    QStringList out;
    for (const QString& fault : faults) {
        out << tag + fault;
    }
    return out;
}

// The window and the popups it opened, then all of them again with the pointer over every control; a fault the
// hover only brings is reported as hovered.
QStringList inspectShown(QWidget& window, const QImage& picture)
{
    QStringList faults = inspect(window, picture, true);
    const QList<QPointer<QWidget>> popups = popupsOf(window);
    for (const QPointer<QWidget>& popup : popups) {
        faults += tagged(QStringLiteral("in a popup: "),
                         inspect(*popup, popup->grab().toImage().convertToFormat(QImage::Format_RGB32), true));
    }
    hoverEverything(window);
    for (const QPointer<QWidget>& popup : popups) {
        if (popup && popup->isVisible()) {
            hoverEverything(*popup);
        }
    }
    const QImage hovered = settledPicture(window).convertToFormat(QImage::Format_RGB32);
    QStringList underPointer = inspect(window, hovered, false);
    for (const QPointer<QWidget>& popup : popups) {
        if (popup && popup->isVisible()) {
            underPointer +=
                tagged(QStringLiteral("in a popup: "),
                       inspect(*popup, popup->grab().toImage().convertToFormat(QImage::Format_RGB32), false));
        }
    }
    for (const QString& fault : underPointer) {
        if (!faults.contains(fault)) {
            faults << QStringLiteral("hovered: ") + fault;
        }
    }
    return faults;
}

void report(const Page& page, const Shot& shot, const QStringList& faults)
{
    for (const QString& fault : faults) {
        const bool warning = kWarnOnly.contains(page.name) || accepted(page.name, fault);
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
        report(page, shot, inspectShown(*window, picture.convertToFormat(QImage::Format_RGB32)));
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

struct Review {
    int score = 0; // 1 to 5
    QString note;
};

// The scores a person gave the pages on looking at their pictures (review.txt beside the sources): "page score
// note" a line, # for comments.
QHash<QString, Review> reviews()
{
    QHash<QString, Review> all;
    QFile file(QStringLiteral(KORVEL_GALLERY_REVIEW));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return all;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        if (parts.size() >= 2) {
            all.insert(parts[0], {parts[1].toInt(), parts.mid(2).join(u' ')});
        }
    }
    return all;
}

void writeIndex(const QString& outDir, const QList<Page>& shown)
{
    const QHash<QString, Review> scores = reviews();
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Korvel screen gallery</title>\n"
        "<style>body{font-family:sans-serif;background:#1c1b1f;color:#e6e1e5;margin:24px}"
        "h2{margin-top:40px}figure{display:inline-block;margin:0 16px 16px 0;vertical-align:top}"
        "img{border:1px solid #49454f;max-height:420px}figcaption{font-size:12px;opacity:.7}"
        "a{color:#d0bcff}td{padding:2px 12px 2px 0;vertical-align:top}.fault{color:#ffb4ab}</style></head><body>\n"
        "<h1>Korvel screen gallery</h1>\n");
    html += QStringLiteral("<p>Scores (1 poor to 5 polished) from looking at the pictures; testing/gallery/review.txt."
                           "</p>\n<table>\n");
    for (const Page& page : shown) {
        const auto review = scores.constFind(page.name);
        html += QStringLiteral("<tr><td><a href=\"#%1\">%1</a></td><td>%2</td><td>%3</td></tr>\n")
                    .arg(page.name.toHtmlEscaped(),
                         review == scores.constEnd() ? QStringLiteral("-") : QString::number(review->score),
                         review == scores.constEnd() ? QString() : review->note.toHtmlEscaped());
    }
    html += QStringLiteral("</table>\n");
    for (const Page& page : shown) {
        html += QStringLiteral("<h2 id=\"%1\">%2 <small>(%1)</small></h2>\n")
                    .arg(page.name.toHtmlEscaped(), page.title.toHtmlEscaped());
        for (const Finding& finding : found) {
            if (finding.page == page.name) {
                html += QStringLiteral("<div class=\"fault\">%1 (%2): %3</div>\n")
                            .arg(finding.warning ? QStringLiteral("warning") : QStringLiteral("fault"),
                                 finding.shot.toHtmlEscaped(), finding.what.toHtmlEscaped());
            }
        }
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

QWidget* pageScene(const QString& name, PageContext& context)
{
    const auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second.factory(context);
}

QWidget* sideSheetScene(PageContext& context, const QString& under, std::function<QWidget*()> make, int maxWidth,
                        bool blur, std::function<bool(QWidget*)> ready)
{
    const auto isReady = [ready](QWidget* page) { return !ready || ready(page); };
    if (context.isMobile()) {
        QWidget* page = make();
        const QPointer<QWidget> watched(page);
        context.waitFor([watched, isReady] { return !watched || isReady(watched); });
        return page;
    }
    auto* navigator = new navigation::Navigator;
    QWidget* below = pageScene(under, context);
    navigator->push(new navigation::PageRoute(
        [below](QWidget* parent) -> QWidget* {
            below->setParent(parent);
            return below;
        },
        false));
    auto shown = std::make_shared<QPointer<QWidget>>();
    context.afterShow([navigator, make, maxWidth, blur, shown] {
        navigation::ExtendProps props;
        props.maxWidth = maxWidth;
        props.blur = blur;
        const navigation::SheetBuilder builder = [make, shown](QWidget* parent, navigation::SheetType) {
            QWidget* page = make();
            page->setParent(parent);
            *shown = page;
            return page;
        };
        detached(navigation::showExtend(navigator, builder, props), navigator);
    });
    context.waitFor([shown, isReady] { return *shown && isReady(shown->data()); });
    return navigator;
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
