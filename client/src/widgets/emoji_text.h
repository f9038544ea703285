#pragma once

// A text in which every emoji is set in the colour emoji font, so node names with flags draw as flags. Emoji are
// the sequences of Unicode Emoji 15.0 (keycaps, single emoji with or without the presentation selector, skin
// tones, joined sequences, flags of existing regions, the three subdivision flags); a longer sequence of a later
// version matches only in its first emoji.

#include "ui/color_ext.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <QWidget>

namespace korvel::widgets {

// One emoji found in a text: its start and length in UTF-16 code units.
struct EmojiMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const EmojiMatch&) const = default;
};

// Every emoji of the text, left to right, each the longest sequence that starts there.
QList<EmojiMatch> findEmoji(const QString& text);

struct EmojiSpan {
    QString text;
    bool emoji = false;
    bool operator==(const EmojiSpan&) const = default;
};

// The text cut into runs of plain text and single emoji; an empty text gives no span.
QList<EmojiSpan> buildTextSpans(const QString& text);

// An emoji as it is laid out in the emoji font: without its presentation selectors, which that font cannot draw
// and which would otherwise split the sequence (keycaps, flags with a selector) into pieces.
QString shapingText(const QString& emoji);

enum class TextOverflow { clip, ellipsis };

class EmojiText : public QWidget {
    Q_OBJECT

public:
    // style: none follows the theme's body-medium font and the widget's text colour.
    explicit EmojiText(const QString& text = {}, std::optional<ui::TextStyle> style = {}, int maxLines = 0,
                       TextOverflow overflow = TextOverflow::clip, QWidget* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);
    const QList<EmojiSpan>& spans() const { return _spans; }
    // The font an emoji span is drawn in.
    QFont emojiFont() const;
    // The glyph runs of the first line as the text is drawn, laid out without a width limit.
    QList<QGlyphRun> glyphRuns() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont textFont() const;
    // Lays the text out in width; gives the height of the lines shown.
    double layoutHeight(double width) const;

    QString _text;
    QList<EmojiSpan> _spans;
    std::optional<ui::TextStyle> _style;
    int _maxLines;
    TextOverflow _overflow;
};

} // namespace korvel::widgets
