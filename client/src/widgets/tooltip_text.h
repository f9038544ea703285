#pragma once

// A one-line label that shows its full text as a tooltip (above the text) only while the text does not fit its
// width; measured with the theme's text measure at the current text scale, again on every width change. With more
// than one line allowed it wraps at word boundaries, lines set as close as the font allows and the block centred
// on its height, and only the last allowed line is cut.

#include <QLabel>

#include <optional>

namespace korvel::widgets {

class TooltipText : public QLabel {
    Q_OBJECT

public:
    explicit TooltipText(const QString& text, QWidget* parent = nullptr);
    // The width the text needs in the label's font.
    double measuredWidth() const;
    bool hasTooltip() const { return _cut; }
    // Lines the text may wrap to before it is cut (1: one line), and the font it takes once it wraps (a smaller
    // size of the type scale, so that two lines keep near the height of one; none: the label's own).
    void setMaxLines(int lines, const QFont& wrapped = {});
    int maxLines() const { return _maxLines; }
    // The lines shown at a width of the text (contents margins excluded), the last one cut when the text needs more.
    QStringList linesAt(double width) const;
    // The font the text is drawn in at that width.
    QFont fontAt(double width) const;

    bool hasHeightForWidth() const override { return _maxLines > 1; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void check();

    int linePitch(const QFont& font) const;

    bool _cut = false;
    int _maxLines = 1;
    std::optional<QFont> _wrapFont;
};

} // namespace korvel::widgets
