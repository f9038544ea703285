/*
 * Shows a rich text in a text browser and paints its pictures, buttons and one-click banner
 * itself. render turns the content into a document; laying it out makes ImageObjects ask for each
 * image's size, and that call starts the load through request. When the cache reports a finished
 * load, onImageFinished updates the slot and relayout has the sizes asked for again. _slots, keyed
 * by normalised address, is the state that layout, painting, mouse handling and loading share. A
 * timer repaints while a picture is loading or fading in.
 */
#include "richtext/rich_html_view.h"

#include "assets/assets.h"
#include "richtext/rich_html.h"
#include "richtext/rich_html_image.h"
#include "richtext/rich_html_styles.h"
#include "l10n/app_localizations.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextObjectInterface>

#include <algorithm>
#include <cmath>

namespace korvel::richtext {

namespace {

constexpr double kPadding = 12;
constexpr double kIconSize = 24;
constexpr double kButtonHeight = 40;
constexpr double kRingSize = 36;
constexpr double kCornerRadius = 8;
constexpr double kImageMargin = 8;
// A panel button: the label in 14 px bold with 20 px beside it and 12 above and below, on a fully rounded fill.
constexpr double kButtonPadX = 20;
constexpr double kButtonPadY = 12;
constexpr double kButtonFontSize = 14;

QColor color(material::Argb argb, double opacity = 1.0)
{
    // setAlphaF replaces the alpha that fromRgba read, so the opacity argument alone decides it.
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(opacity);
    return c;
}

QFont sizedFont(const QFont& base, double px, int weight = QFont::Normal)
{
    QFont f = base;
    // A pixel size must be above zero, so tiny or zero sizes are raised to 1.
    f.setPixelSize(qMax(1, qRound(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// src and alt of every img element, by normalised address (the first alt of an address wins).
QHash<QString, QString> imageAlts(const QString& fragment)
{
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression src(QStringLiteral("\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression alt(QStringLiteral("\\balt\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto value = [](const QRegularExpressionMatch& m) {
        for (int i = 1; i <= 3; ++i) {
            // An alternative that took no part has start -1, while an empty quoted value has a
            // real start. So alt="" ends here with an empty text, and a failed match falls through
            // to one as well.
            if (m.capturedStart(i) >= 0) {
                return m.captured(i);
            }
        }
        return QString();
    };
    QHash<QString, QString> alts;
    auto it = img.globalMatch(fragment);
    while (it.hasNext()) {
        const QString tag = it.next().captured(0);
        const QString url = normalizeRichHtmlImageUrl(value(src.match(tag)));
        // An address with the button prefix is painted as a button and needs no slot for loading.
        if (!url.isEmpty() && !alts.contains(url) && !buttonObjectLabel(url)) {
            alts.insert(url, value(alt.match(tag)));
        }
    }
    return alts;
}

// The words of an HTML piece, for comparing: tags and spacing left out, entities read, case folded.
QString words(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QTextDocument text;
    // Tags are dropped without a space, unlike in plainLabel, so "<b>Ti</b>tle" stays one word.
    text.setHtml(QString(html).replace(tag, QString()));
    return text.toPlainText().simplified().toCaseFolded();
}

bool isPicture(const QTextCharFormat& format)
{
    // Buttons are image elements too, but they stay in their line and so do not count as pictures.
    return format.isImageFormat() && !buttonObjectLabel(format.toImageFormat().name());
}

// Tests the half-open range from..to of the block's text. An image element stands in the text as
// an object character, which is not white space, so a neighbouring picture or button counts as
// content. A range past the end is cut off by mid.
bool blank(const QTextBlock& block, int from, int to) { return block.text().mid(from, to - from).trimmed().isEmpty(); }

// A block split off a list item belongs to that item, not a new one: out of the list, lined up with the item.
void leaveList(QTextList* list, const QTextBlock& block)
{
    if (!list || block.textList() != list) {
        return;
    }
    list->remove(block);
    // Read after the removal, as the format also carries the list membership; an older copy
    // written back would put the block into the list again.
    QTextBlockFormat format = block.blockFormat();
    format.setIndent(list->format().indent());
    QTextCursor(block).setBlockFormat(format);
}

// A picture takes the full width: in a line with text, the text would stand at the picture's foot with the
// picture's height above it, and a line height meant for text would apply to the picture. So each picture gets a
// block of its own, at single line height.
void givePicturesTheirOwnBlocks(QTextDocument& document)
{
    // Positions are collected first and the document edited afterwards, because inserting blocks
    // would upset the iteration over them.
    QList<int> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (isPicture(fragment.charFormat())) {
                // Neighbouring images of equal format can share one fragment, with one character
                // for each image.
                for (int i = 0; i < fragment.length(); ++i) {
                    pictures.append(fragment.position() + i);
                }
            }
        }
    }
    QTextCursor cursor(&document);
    // From the end, so that the positions before stay as they were.
    for (auto it = pictures.crbegin(); it != pictures.crend(); ++it) {
        const int at = *it;
        const QTextBlock block = document.findBlock(at);
        QTextList* list = block.textList();
        const int offset = at - block.position();
        const bool textAfter = !blank(block, offset + 1, block.length());
        const bool textBefore = !blank(block, 0, offset);
        // The split after the picture comes before the split in front of it, because it leaves the
        // picture's position unchanged. With the picture at 2 in "ab?cd" (? being the picture),
        // blocks are inserted at 3 and then at 2, and the picture ends at 3.
        if (textAfter) {
            cursor.setPosition(at + 1);
            cursor.insertBlock();
            leaveList(list, cursor.block());
        }
        if (textBefore) {
            cursor.setPosition(at);
            cursor.insertBlock();
            leaveList(list, cursor.block());
        }
        // The split in front has pushed the picture one position on, past the new block separator.
        const QTextBlock own = document.findBlock(textBefore ? at + 1 : at);
        QTextBlockFormat format = own.blockFormat();
        format.setLineHeight(100, QTextBlockFormat::SingleHeight);
        QTextCursor(own).setBlockFormat(format);
    }
}

// Drops a heading at the very start of the fragment when it says the same as the page title, so
// the title does not show twice. Spacing, case and inner tags are ignored: "<h1>Quick
// <b>start</b></h1>" goes for the title "Quick  Start". An empty title or any other first element
// leaves the fragment alone.
QString withoutRepeatedTitle(const QString& fragment, const QString& title)
{
    static const QRegularExpression heading(QStringLiteral("^\\s*<h([1-6])\\b[^>]*>([\\s\\S]*?)</h\\1>\\s*"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = heading.match(fragment);
    if (title.trimmed().isEmpty() || !m.hasMatch() || words(m.captured(2)) != title.simplified().toCaseFolded()) {
        return fragment;
    }
    return fragment.mid(m.capturedEnd());
}

} // namespace

// Draws every image element of the document in place of Qt's own image handler, which would read files.
class RichHtmlView::ImageObjects : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit ImageObjects(RichHtmlView* view) : QObject(view), _view(view) {}

    // Called by the layout for each image element, and the place where loads begin. A picture
    // claims the full width whatever its state, and its height changes from the loading height to
    // the picture's or the error box's, so each change of state needs a new layout.
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        if (const std::optional<QString> label = buttonObjectLabel(format.toImageFormat().name())) {
            return buttonSize(*label);
        }
        const QString url = normalizeRichHtmlImageUrl(format.toImageFormat().name());
        Slot* slot = _view->slotFor(url);
        if (!slot) {
            return {0, 0};
        }
        const double width = _view->availableWidth();
        // Comes before the checks because a cached picture or a known failure is put into the slot
        // at once.
        _view->request(url, *slot, width);
        if (!slot->image.isNull()) {
            return {width, fitted(*slot, width).height() + 2 * kImageMargin};
        }
        if (slot->failed) {
            return {width, errorHeight(*slot, width)};
        }
        return {width, kImageLoadingHeight};
    }

    // Paints whatever state the slot is in and starts no load. The branches follow the order in
    // intrinsicSize, so the drawing fits the height reserved there.
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int position,
                    const QTextFormat& format) override
    {
        if (const std::optional<QString> label = buttonObjectLabel(format.toImageFormat().name())) {
            painter->save();
            drawButton(painter, rect, *label, format.toCharFormat().isAnchor(), position);
            painter->restore();
            return;
        }
        const QString url = normalizeRichHtmlImageUrl(format.toImageFormat().name());
        Slot* slot = _view->slotFor(url);
        if (!slot) {
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        if (!slot->image.isNull()) {
            drawImage(painter, rect, *slot);
        } else if (slot->failed) {
            drawError(painter, rect, *slot);
        } else {
            drawRing(painter, rect);
        }
        painter->restore();
    }

private:
    // Size in logical pixels, shrunk to the width but not enlarged. An 800x400 image at ratio 2 is
    // 400x200; with 300 available it becomes 300x150.
    QSizeF fitted(const Slot& slot, double width) const
    {
        const double dpr = _view->devicePixelRatioF();
        QSizeF size(slot.image.width() / dpr, slot.image.height() / dpr);
        if (size.width() > width) {
            size = QSizeF(width, size.height() * width / size.width());
        }
        return size;
    }

    QFont altFont() const { return sizedFont(_view->font(), 12); }
    QFont labelFont() const { return sizedFont(_view->font(), kButtonFontSize, QFont::Bold); }

    QSizeF buttonSize(const QString& label) const
    {
        const QFontMetricsF metrics(labelFont());
        // Rounded up, so that a fraction of a pixel does not make the label wider than its button.
        return {std::ceil(metrics.horizontalAdvance(label)) + 2 * kButtonPadX,
                std::ceil(metrics.height()) + 2 * kButtonPadY};
    }

    // Filled, fully rounded; a ring around it while the keyboard has it chosen.
    void drawButton(QPainter* painter, const QRectF& rect, const QString& label, bool linked, int position)
    {
        const material::Scheme& s = _view->_scheme;
        painter->setRenderHint(QPainter::Antialiasing);
        const double radius = rect.height() / 2;
        const QTextCursor chosen = _view->textCursor();
        // The browser marks the link chosen by keyboard as the text cursor's selection. The object
        // counts as chosen when its character position lies in that range, whose end is exclusive.
        if (linked && _view->hasFocus() && chosen.hasSelection() && chosen.selectionStart() <= position
            && position < chosen.selectionEnd()) {
            painter->setPen(QPen(color(s.primary), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(rect.adjusted(-3, -3, 3, 3), radius + 3, radius + 3);
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(color(s.primary));
        painter->drawRoundedRect(rect, radius, radius);
        painter->setFont(labelFont());
        painter->setPen(color(s.onPrimary));
        painter->drawText(rect, Qt::AlignCenter, label);
    }
    QFont buttonFont() const { return sizedFont(_view->font(), 14, QFont::Medium); }

    QRectF altRect(const Slot& slot, double width) const
    {
        const QFontMetricsF metrics(altFont());
        // The great height leaves the wrapped text unlimited, and the lower bound of 1 keeps the
        // width positive in a very narrow view. drawError paints with the same flags and font, so
        // the measured height fits.
        return metrics.boundingRect(QRectF(0, 0, qMax(1.0, width - 2 * kPadding), 1e6),
                                    Qt::AlignHCenter | Qt::TextWordWrap, slot.alt);
    }

    // Adds up the same distances that drawError steps through, so the two must change together.
    // Without alt text it is 12 + 24 + 8 + 40 + 12 = 96; alt text adds 6 and its own height.
    double errorHeight(const Slot& slot, double width) const
    {
        double h = kPadding + kIconSize;
        if (!slot.alt.isEmpty()) {
            h += 6 + altRect(slot, width).height();
        }
        return h + 8 + kButtonHeight + kPadding;
    }

    void drawImage(QPainter* painter, const QRectF& rect, const Slot& slot)
    {
        const QSizeF size = fitted(slot, rect.width());
        const QRectF target(rect.x() + (rect.width() - size.width()) / 2, rect.y() + kImageMargin, size.width(),
                            size.height());
        // A negative time means no fade, as for a picture taken straight from the cache. Otherwise
        // the opacity rises with time: 50 ms after arrival it is 50 / 200 = 0.25.
        if (slot.shownAtMs >= 0) {
            painter->setOpacity(qBound(0.0, double(_view->_clock.elapsed() - slot.shownAtMs) / kImageFadeMs, 1.0));
        }
        QPainterPath clip;
        clip.addRoundedRect(target, kCornerRadius, kCornerRadius);
        painter->setClipPath(clip);
        painter->drawImage(target, slot.image);
    }

    void drawRing(QPainter* painter, const QRectF& rect)
    {
        const QRectF ring(rect.center().x() - kRingSize / 2, rect.center().y() - kRingSize / 2, kRingSize, kRingSize);
        QPen pen(color(_view->_scheme.primary), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        // One turn takes 1400 ms. Arc angles are in sixteenths of a degree and grow
        // counter-clockwise, so the minus sign turns the ring clockwise: after 350 ms the start is
        // -90 * 16.
        const int start = -static_cast<int>((_view->_clock.elapsed() * 360 / 1400) % 360) * 16;
        painter->drawArc(ring.adjusted(1, 1, -1, -1), start, 270 * 16);
    }

    void drawError(QPainter* painter, const QRectF& rect, Slot& slot)
    {
        const material::Scheme& s = _view->_scheme;
        // Half a pixel inward, so the one-pixel outline stays inside the object's rectangle.
        const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(QPen(color(s.outlineVariant, 0.5), 1));
        painter->setBrush(color(s.errorContainer, 0.35));
        painter->drawRoundedRect(box, kCornerRadius, kCornerRadius);

        double y = rect.y() + kPadding;
        const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(QPointF(rect.center().x() - kIconSize / 2, y),
                            assets::iconPixmap(QStringLiteral("broken_image"), color(s.error), int(kIconSize), dpr));
        y += kIconSize;
        if (!slot.alt.isEmpty()) {
            y += 6;
            const QRectF text = altRect(slot, rect.width());
            painter->setFont(altFont());
            painter->setPen(color(s.onErrorContainer));
            painter->drawText(QRectF(rect.x() + kPadding, y, rect.width() - 2 * kPadding, text.height()),
                              Qt::AlignHCenter | Qt::TextWordWrap, slot.alt);
            y += text.height();
        }
        y += 8;
        const QFontMetricsF metrics(buttonFont());
        // Left padding, icon, gap, text and right padding; the icon and text offsets further down
        // use the same numbers.
        const double buttonWidth = 12 + 16 + 8 + metrics.horizontalAdvance(_view->_retryText) + 16;
        const QRectF button(rect.center().x() - buttonWidth / 2, y, buttonWidth, kButtonHeight);
        // Kept in document coordinates for the mouse handlers, which is why the slot is not const
        // here. The rectangle exists once the error box has been painted.
        slot.retryRect = button;
        painter->drawPixmap(QPointF(button.x() + 12, button.center().y() - 8),
                            assets::iconPixmap(QStringLiteral("refresh"), color(s.primary), 16, dpr));
        painter->setFont(buttonFont());
        painter->setPen(color(s.primary));
        painter->drawText(button.adjusted(12 + 16 + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, _view->_retryText);
    }

    RichHtmlView* _view; // owner
};

RichHtmlView::RichHtmlView(ImageCache& cache, QString userAgent, QWidget* parent)
    : SealedTextBrowser(parent), _cache(cache), _userAgent(std::move(userAgent)), _objects(new ImageObjects(this))
{
    assets::init();
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    document()->setDocumentMargin(0);
    connect(this, &QTextBrowser::anchorClicked, this, &RichHtmlView::linkTapped);
    connect(&_cache, &ImageCache::finished, this, &RichHtmlView::onImageFinished);
    _animation.setInterval(16);
    connect(&_animation, &QTimer::timeout, this, &RichHtmlView::tick);
    _clock.start();
    // Stands last because it renders, which needs the clock, the signal connections and the image
    // handler in place.
    applyLook();
}

RichHtmlView::~RichHtmlView() = default;

void RichHtmlView::setContent(const QString& raw)
{
    _content = raw;
    render();
}

void RichHtmlView::setPageTitle(const QString& title)
{
    _pageTitle = title;
    render();
}

void RichHtmlView::changeEvent(QEvent* event)
{
    SealedTextBrowser::changeEvent(event);
    // Font and palette changes are left out on purpose of order: applyLook sets both itself, and
    // reacting to them would call it again from within.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::LanguageChange) {
        applyLook();
    }
}

void RichHtmlView::applyLook()
{
    const ui::Theme& theme = ui::Theme::of(this);
    // A new parent can bring another theme. The old one is disconnected first, so its changes no
    // longer restyle this view.
    if (_themeSource != &theme) {
        if (_themeSource) {
            disconnect(_themeSource, nullptr, this, nullptr);
        }
        _themeSource = &theme;
        connect(&theme, &ui::Theme::changed, this, &RichHtmlView::applyLook);
        // Clears the pointer when the theme goes, so a later call does not disconnect from a
        // destroyed object.
        connect(&theme, &QObject::destroyed, this, [this] { _themeSource = nullptr; });
    }
    _scheme = theme.scheme();
    const auto px = [&](ui::TextRole role) { return double(theme.font(role).pixelSize()); };
    _fonts = {.headlineSmall = px(ui::TextRole::headlineSmall),
              .titleLarge = px(ui::TextRole::titleLarge),
              .titleMedium = px(ui::TextRole::titleMedium),
              .titleSmall = px(ui::TextRole::titleSmall)};
    setFont(theme.font(ui::TextRole::bodyMedium));
    const l10n::AppLocalizations* texts = l10n::AppLocalizations::maybeOf(this);
    // Falls back to an English word when no localizations are found for this widget.
    _retryText = texts ? texts->retry() : QStringLiteral("Retry");
    render();
}

void RichHtmlView::render()
{
    _fragment = withoutRepeatedTitle(resolveRichHtmlData(_content), _pageTitle);
    const QHash<QString, QString> alts = imageAlts(_fragment);
    // Slots are rebuilt from the addresses in the new fragment. An address that was there before
    // keeps its picture, key and retry counter, so a change of theme does not start its load anew;
    // addresses no longer used are dropped.
    QHash<QString, Slot> kept;
    for (auto it = alts.constBegin(); it != alts.constEnd(); ++it) {
        Slot slot = _slots.value(it.key());
        slot.alt = it.value();
        kept.insert(it.key(), slot);
    }
    _slots = kept;

    QPalette p = palette();
    p.setColor(QPalette::Base, color(_scheme.surface));
    // The sides beside the centred column on a wide window.
    p.setColor(QPalette::Window, color(_scheme.surface));
    p.setColor(QPalette::Text, color(_scheme.onSurface));
    p.setColor(QPalette::Link, color(_scheme.primary));
    setPalette(p);
    // The default sheet is applied while HTML is being read, so it has to be set before setHtml.
    document()->setDefaultStyleSheet(
        richHtmlStyleSheet(opaqueOn(buildRichHtmlStyles(_scheme, _fonts), _scheme.surface)));
    setHtml(blockBoxes(_fragment, _scheme));
    // Works on the loaded document, as setHtml builds a new one from the fragment and discards
    // earlier edits.
    givePicturesTheirOwnBlocks(*document());
    findBanners();
    // Registered after every load of the text: the layout object may be new.
    document()->documentLayout()->registerHandler(QTextFormat::ImageObject, _objects);
    relayout();
}

void RichHtmlView::findBanners()
{
    _banners.clear();
    // Opaque here as in the cell's style, so the colours can be compared for equality.
    const QColor fill = color(oneClickLook(_scheme).fill);
    QList<QTextFrame*> frames{document()->rootFrame()};
    while (!frames.isEmpty()) {
        // Walks the frame tree from the root, adding each frame's children to the queue, so a
        // banner nested in another table is found too.
        QTextFrame* frame = frames.takeFirst();
        frames << frame->childFrames();
        auto* table = qobject_cast<QTextTable*>(frame);
        if (table && table->rows() == 1 && table->columns() == 1
            && table->cellAt(0, 0).format().background().color() == fill) {
            _banners << table;
        }
    }
}

void RichHtmlView::paintEvent(QPaintEvent* event)
{
    // The browser paints first; what follows goes over its square corners.
    SealedTextBrowser::paintEvent(event);
    if (_banners.isEmpty()) {
        return;
    }
    // The browser draws the banner's cell square; its corners are given back to the page and its edge drawn round
    // over them, so the banner is one rounded card like the button in it.
    constexpr qreal kRadius = 12;
    constexpr qreal kEdge = 1.5;
    const BannerLook look = oneClickLook(_scheme);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // The layout works in document coordinates and the painter in the viewport's, so the scroll
    // offset is taken off below.
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (const QPointer<QTextTable>& table : std::as_const(_banners)) {
        // The list holds guarded pointers, which turn null when the document deletes a table.
        if (!table) {
            continue;
        }
        const QTextTableFormat format = table->format();
        const QTextTableCellFormat cell = table->cellAt(0, 0).format().toTableCellFormat();
        const auto padding = [&](QTextFormat::Property side) {
            // The cell's own padding wins where it is set; otherwise the table's common padding
            // applies.
            return cell.hasProperty(side) ? cell.doubleProperty(side) : format.cellPadding();
        };
        // The layout gives a table's box from where its first cell's text starts; back to the table's own corner,
        // then in from its margins.
        const QRectF bounds = layout->frameBoundingRect(table);
        // With a padding of 16, a top margin of 16 and neither border nor left margin, the table's
        // corner lies 16 to the left and 32 above the reported point.
        const QPointF toText(format.leftMargin() + format.border() + padding(QTextFormat::TableCellLeftPadding),
                             format.topMargin() + format.border() + padding(QTextFormat::TableCellTopPadding));
        const QRectF box =
            QRectF(bounds.topLeft() - toText, bounds.size())
                .adjusted(format.leftMargin(), format.topMargin(), -format.rightMargin(), -format.bottomMargin())
                .translated(-scroll);
        if (!box.intersects(event->rect())) {
            continue;
        }
        QPainterPath card;
        // Inset by half the pen's width, so the whole 1.5 px edge falls within the box.
        card.addRoundedRect(box.adjusted(kEdge / 2, kEdge / 2, -kEdge / 2, -kEdge / 2), kRadius, kRadius);
        QPainterPath corners;
        corners.addRect(box.adjusted(-1, -1, 1, 1));
        // Fills what lies between the slightly enlarged box and the rounded card, which is the
        // corners and a thin rim, in the page's colour.
        painter.fillPath(corners.subtracted(card), color(_scheme.surface));
        painter.setPen(QPen(color(look.edge), kEdge));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(card);
    }
}

double RichHtmlView::availableWidth() const
{
    const double width = document()->textWidth() - 2 * document()->documentMargin();
    // The text width is -1 while none has been set. The screen's width then stands in, so a size
    // and a decode width can still be given.
    if (std::isfinite(width) && width > 0) {
        return width;
    }
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->size().width() : 1024;
}

// The pointer leads into the hash and holds until the next insertion, so callers use it at once
// and do not keep it. An empty address has no slot.
RichHtmlView::Slot* RichHtmlView::slotFor(const QString& url)
{
    if (url.isEmpty()) {
        return nullptr;
    }
    auto it = _slots.find(url);
    if (it == _slots.end()) {
        // An image the importer found that the attribute scan did not (an odd spelling): no alt text.
        it = _slots.insert(url, Slot{});
    }
    return &*it;
}

void RichHtmlView::request(const QString& url, Slot& slot, double width)
{
    const QString key = imageCacheKey(url, slot.retry, imageDecodeWidth(width, devicePixelRatioF()));
    // Layout asks again and again; with address, retry counter and decode width unchanged there is
    // nothing to do. A new width makes a new key, and the old picture stays in the slot until the
    // new one arrives.
    if (key == slot.key) {
        return;
    }
    slot.key = key;
    if (std::optional<QImage> image = _cache.image(key)) {
        slot.image = *image;
        slot.failed = false;
        return;
    }
    // The cache remembers a failure by its key, so it is not tried again until the retry counter
    // changes the key.
    if (_cache.state(key) == ImageCache::State::failed) {
        slot.failed = true;
        return;
    }
    const QUrl address(url);
    _cache.load(key, address, httpHeadersForRichHtmlImage(address, _userAgent),
                imageDecodeWidth(width, devicePixelRatioF()));
    // A load can fail before load returns; then there is nothing to animate.
    if (_cache.state(key) == ImageCache::State::failed) {
        slot.failed = true;
        return;
    }
    if (!_animation.isActive()) {
        _animation.start();
    }
}

void RichHtmlView::onImageFinished(const QString& key, bool ok)
{
    for (Slot& slot : _slots) {
        // Results are matched by the current key, so a late one for an earlier width or retry
        // changes nothing.
        if (slot.key != key) {
            continue;
        }
        if (ok) {
            slot.image = _cache.image(key).value_or(QImage());
            // A load reported as good whose picture the cache no longer holds, or holds empty,
            // counts as failed.
            slot.failed = slot.image.isNull();
            slot.shownAtMs = _clock.elapsed();
        } else if (slot.image.isNull()) {
            // A picture already on show stays when a load for another width fails.
            slot.failed = true;
        }
    }
    relayout();
}

void RichHtmlView::relayout()
{
    // A repaint alone would keep the old object sizes. Marking the whole text dirty makes the
    // layout call intrinsicSize again, which also starts loads that are due.
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

void RichHtmlView::tick()
{
    bool busy = false;
    for (const Slot& slot : std::as_const(_slots)) {
        // A slot without a key has not been asked for yet, so it does not keep the timer running.
        const bool loading = slot.image.isNull() && !slot.failed && !slot.key.isEmpty();
        const bool fading = slot.shownAtMs >= 0 && _clock.elapsed() - slot.shownAtMs < kImageFadeMs;
        busy = busy || loading || fading;
    }
    if (!busy) {
        _animation.stop();
    }
    // Also runs after the timer has stopped, so the last frame shows a faded-in picture at full
    // opacity.
    viewport()->update();
}

RichHtmlView::ImageState RichHtmlView::imageState(const QString& src) const
{
    const auto it = _slots.constFind(normalizeRichHtmlImageUrl(src));
    if (it == _slots.constEnd() || it->key.isEmpty()) {
        return ImageState::none;
    }
    // The picture is tested before the failure flag, in the same order as the drawing, so the
    // answer agrees with what is on screen.
    if (!it->image.isNull()) {
        return ImageState::loaded;
    }
    return it->failed ? ImageState::failed : ImageState::loading;
}

// An unknown address gives a default slot and with it that slot's counter; none is inserted.
int RichHtmlView::retryCount(const QString& src) const { return _slots.value(normalizeRichHtmlImageUrl(src)).retry; }

QRect RichHtmlView::retryButtonRect(const QString& src) const
{
    const auto it = _slots.constFind(normalizeRichHtmlImageUrl(src));
    if (it == _slots.constEnd() || !it->failed || it->retryRect.isEmpty()) {
        return {};
    }
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // From document to viewport coordinates, the ones mouse events carry.
    return it->retryRect.translated(-scroll).toAlignedRect();
}

void RichHtmlView::retryImage(const QString& src)
{
    const QString url = normalizeRichHtmlImageUrl(src);
    auto it = _slots.find(url);
    if (it == _slots.end()) {
        return;
    }
    // The raised counter gives a new cache key, which steps round the remembered failure. The load
    // itself starts when relayout leads to intrinsicSize and request.
    ++it->retry;
    it->failed = false;
    it->image = QImage();
    // Emptied so that a click on the old place finds no button before an error box is painted
    // again.
    it->retryRect = QRectF();
    it->key.clear();
    it->shownAtMs = -1;
    relayout();
}

void RichHtmlView::resizeEvent(QResizeEvent* event)
{
    // Lines longer than a reading measure tire the eye and let a picture fill the window. The viewport's resizes
    // come here too: the sides follow the view's own width, and change only when it does.
    const int measure = kReadingMeasure + 2 * qRound(document()->documentMargin());
    // Half of what the measure leaves free: with a measure of 700, a width of 1000 gives 150 on
    // each side. A narrower view gets no sides.
    const int side = std::max(0, (width() - measure) / 2);
    // Setting margins resizes the viewport, which comes back to this method; the comparison ends
    // that circle.
    if (viewportMargins() != QMargins(side, 0, side, 0)) {
        setViewportMargins(side, 0, side, 0);
    }
    SealedTextBrowser::resizeEvent(event);
}

void RichHtmlView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        for (auto it = _slots.cbegin(); it != _slots.cend(); ++it) {
            if (retryButtonRect(it.key()).contains(event->position().toPoint())) {
                // The loop is left right after the retry, and the base class does not see the
                // release, so a click on the button is not also handled as one on the text.
                retryImage(it.key());
                event->accept();
                return;
            }
        }
    }
    SealedTextBrowser::mouseReleaseEvent(event);
}

void RichHtmlView::mouseMoveEvent(QMouseEvent* event)
{
    // The base class sets the cursor for links and plain text, so it goes first and the hand over
    // a retry button is set after it.
    SealedTextBrowser::mouseMoveEvent(event);
    for (auto it = _slots.cbegin(); it != _slots.cend(); ++it) {
        if (retryButtonRect(it.key()).contains(event->position().toPoint())) {
            viewport()->setCursor(Qt::PointingHandCursor);
            return;
        }
    }
}

} // namespace korvel::richtext

#include "rich_html_view.moc"
