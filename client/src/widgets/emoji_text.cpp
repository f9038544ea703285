#include "widgets/emoji_text.h"

#include "assets/assets.h"
#include "ui/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace korvel::widgets {

namespace {

// Zero-ended sequences of code points.
constexpr char32_t kSequences[] = {
#include "widgets/emoji_sequences.inc"
};

// A trie of the sequences in flat arrays: a node's edges lie side by side, sorted by code point. A map per node
// and a vector of nodes took about 700 KB for the 5,400 nodes; these take about 70 KB.
class EmojiTrie {
public:
    EmojiTrie()
    {
        // The sequences in code point order: a sequence's new nodes are then the ones past its common prefix with
        // the one before, and each node's edges come out sorted.
        struct Sequence {
            const char32_t* begin;
            const char32_t* end;
        };
        std::vector<Sequence> sequences;
        for (const char32_t* at = std::begin(kSequences); at != std::end(kSequences);) {
            const char32_t* stop = std::find(at, std::end(kSequences), char32_t(0));
            sequences.push_back({at, stop});
            at = stop == std::end(kSequences) ? stop : stop + 1;
        }
        std::sort(sequences.begin(), sequences.end(), [](const Sequence& a, const Sequence& b) {
            return std::lexicographical_compare(a.begin, a.end, b.begin, b.end);
        });

        struct Edge {
            std::uint32_t parent;
            char32_t cp;
        };
        std::vector<Edge> edges;            // edges[i] leads to node i + 1
        std::vector<std::uint32_t> path{0}; // the nodes along the sequence before
        std::vector<bool> terminal{false};
        const Sequence* previous = nullptr;
        for (const Sequence& s : sequences) {
            std::size_t common = 0;
            if (previous) {
                const auto [a, b] = std::mismatch(s.begin, s.end, previous->begin, previous->end);
                common = static_cast<std::size_t>(a - s.begin);
            }
            path.resize(common + 1);
            for (const char32_t* cp = s.begin + common; cp != s.end; ++cp) {
                edges.push_back({path.back(), *cp});
                path.push_back(static_cast<std::uint32_t>(edges.size()));
                terminal.push_back(false);
            }
            terminal[path.back()] = true;
            previous = &s;
        }

        // Grouped by parent, stably, so each node's edges stay in code point order.
        const std::size_t nodes = edges.size() + 1;
        _first.assign(nodes + 1, 0);
        for (const Edge& e : edges) {
            ++_first[e.parent + 1];
        }
        for (std::size_t n = 0; n < nodes; ++n) {
            _first[n + 1] += _first[n];
        }
        _cps.resize(edges.size());
        _children.resize(edges.size());
        std::vector<std::uint32_t> fill(_first.begin(), _first.end() - 1);
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const std::uint32_t at = fill[edges[i].parent]++;
            _cps[at] = edges[i].cp;
            _children[at] = static_cast<std::uint32_t>(i + 1);
        }
        _terminal = std::move(terminal);
    }

    // The length in code units of the longest sequence at start, 0 when none.
    qsizetype longestAt(const QString& text, qsizetype start) const
    {
        std::uint32_t node = 0;
        qsizetype pos = start;
        qsizetype best = 0;
        while (pos < text.size()) {
            char32_t cp = text.at(pos).unicode();
            qsizetype units = 1;
            if (QChar::isHighSurrogate(cp) && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(text.at(pos), text.at(pos + 1));
                units = 2;
            }
            const auto begin = _cps.begin() + _first[node];
            const auto end = _cps.begin() + _first[node + 1];
            const auto it = std::lower_bound(begin, end, cp);
            if (it == end || *it != cp) {
                break;
            }
            node = _children[static_cast<std::size_t>(it - _cps.begin())];
            pos += units;
            if (_terminal[node]) {
                best = pos - start;
            }
        }
        return best;
    }

private:
    std::vector<std::uint32_t> _first; // a node's edges: [_first[n], _first[n + 1])
    std::vector<char32_t> _cps;
    std::vector<std::uint32_t> _children;
    std::vector<bool> _terminal;
};

const EmojiTrie& trie()
{
    static const EmojiTrie instance;
    return instance;
}

} // namespace

QString shapingText(const QString& emoji)
{
    // The colour emoji fonts here have no glyph for the emoji presentation selector: a fallback font would take it
    // and cut the sequence into two runs (a keycap drawn as a digit beside an empty key, a rainbow flag as a white
    // flag beside a rainbow). The span is set in the emoji font anyway, so the selector has nothing left to say.
    QString shaped = emoji;
    shaped.remove(QChar(0xFE0F));
    return shaped.isEmpty() ? emoji : shaped;
}

QList<EmojiMatch> findEmoji(const QString& text)
{
    QList<EmojiMatch> matches;
    const EmojiTrie& t = trie();
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype length = t.longestAt(text, pos);
        if (length > 0) {
            matches.append({pos, length});
            pos += length;
        } else {
            pos += text.at(pos).isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate() ? 2 : 1;
        }
    }
    return matches;
}

QList<EmojiSpan> buildTextSpans(const QString& text)
{
    QList<EmojiSpan> spans;
    qsizetype pos = 0;
    for (const EmojiMatch& match : findEmoji(text)) {
        if (pos < match.start) {
            spans.append({text.mid(pos, match.start - pos), false});
        }
        spans.append({text.mid(match.start, match.length), true});
        pos = match.start + match.length;
    }
    if (pos < text.size()) {
        spans.append({text.mid(pos), false});
    }
    return spans;
}

EmojiText::EmojiText(const QString& text, std::optional<ui::TextStyle> style, int maxLines, TextOverflow overflow,
                     QWidget* parent)
    : QWidget(parent), _style(std::move(style)), _maxLines(maxLines), _overflow(overflow)
{
    // The pointer goes to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void EmojiText::setText(const QString& text)
{
    _text = text;
    _spans = buildTextSpans(text);
    updateGeometry();
    update();
}

QFont EmojiText::textFont() const { return _style ? _style->font : ui::Theme::of(this).font(ui::TextRole::bodyMedium); }

QFont EmojiText::emojiFont() const
{
    QFont font = textFont();
    font.setFamilies({assets::emojiFamily()});
    return font;
}

namespace {

struct Laid {
    std::unique_ptr<QTextLayout> layout;
    int lines = 0;
    bool cut = false; // text left over beyond the lines shown
};

Laid layOut(const QList<EmojiSpan>& spans, const QFont& font, const QFont& emoji, double width, int maxLines)
{
    Laid laid;
    QString shaped;
    QList<QTextLayout::FormatRange> formats;
    for (const EmojiSpan& span : spans) {
        if (span.emoji) {
            const QString text = shapingText(span.text);
            QTextCharFormat format;
            format.setFont(emoji);
            formats.append({static_cast<int>(shaped.size()), static_cast<int>(text.size()), format});
            shaped += text;
        } else {
            shaped += span.text;
        }
    }
    laid.layout = std::make_unique<QTextLayout>(shaped, font);
    laid.layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid()) {
            break;
        }
        if (maxLines > 0 && laid.lines == maxLines) {
            laid.cut = true;
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++laid.lines;
    }
    laid.layout->endLayout();
    return laid;
}

} // namespace

double EmojiText::layoutHeight(double width) const
{
    if (_text.isEmpty()) {
        return QFontMetricsF(textFont()).height();
    }
    const Laid laid = layOut(_spans, textFont(), emojiFont(), width, _maxLines);
    double height = 0;
    for (int i = 0; i < laid.lines; ++i) {
        height += laid.layout->lineAt(i).height();
    }
    return height;
}

QSize EmojiText::sizeHint() const
{
    const Laid laid = layOut(_spans, textFont(), emojiFont(), 1e6, 1);
    const double width = laid.lines > 0 ? laid.layout->lineAt(0).naturalTextWidth() : 0;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(layoutHeight(1e6)))};
}

QSize EmojiText::minimumSizeHint() const { return {0, static_cast<int>(std::ceil(layoutHeight(1e6)))}; }

QList<QGlyphRun> EmojiText::glyphRuns() const
{
    const Laid laid = layOut(_spans, textFont(), emojiFont(), 1e6, 1);
    return laid.lines > 0 ? laid.layout->lineAt(0).glyphRuns() : QList<QGlyphRun>{};
}

int EmojiText::heightForWidth(int width) const { return static_cast<int>(std::ceil(layoutHeight(width))); }

void EmojiText::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setPen(_style && _style->color ? *_style->color : palette().color(QPalette::WindowText));
    const double width = _overflow == TextOverflow::ellipsis ? std::max(0, this->width()) : this->width();
    const Laid laid = layOut(_spans, textFont(), emojiFont(), width, _maxLines);
    const int lastShown = laid.lines - 1;
    for (int i = 0; i < laid.lines; ++i) {
        QTextLine line = laid.layout->lineAt(i);
        const bool tooWide = line.naturalTextWidth() > this->width();
        if (_overflow == TextOverflow::ellipsis && i == lastShown && (laid.cut || tooWide)) {
            // The last line shown ends in an ellipsis drawn after the part that fits.
            const QFontMetricsF metrics(textFont());
            const double dots = metrics.horizontalAdvance(QChar(0x2026));
            painter.save();
            painter.setClipRect(QRectF(0, line.y(), std::max(0.0, this->width() - dots), line.height()));
            line.draw(&painter, QPointF(0, 0));
            painter.restore();
            const double end = std::min(line.naturalTextWidth(), this->width() - dots);
            painter.setFont(textFont());
            painter.drawText(QPointF(end, line.y() + line.ascent()), QString(QChar(0x2026)));
            continue;
        }
        line.draw(&painter, QPointF(0, 0));
    }
}

void EmojiText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace korvel::widgets
