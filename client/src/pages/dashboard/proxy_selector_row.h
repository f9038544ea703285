#pragma once

// The node selection row: a globe badge, the caption over the node's name, the delay chip and an arrow.

#include <QAbstractButton>
#include <QColor>

namespace korvel::ui {
class Theme;
}

namespace korvel::dashboard {

class ProxySelectorController;
enum class DelayTone;

// The delay chip's text on the row of accent in the floating card: the tone's fixed colour, moved in tone where
// it would not read there; invalid for no tone.
QColor delayToneInk(DelayTone tone, const ui::Theme& theme, const QColor& accent);

class ProxySelectorRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProxySelectorRow(ProxySelectorController* controller, QWidget* parent = nullptr);
    // The window is narrower than 400.
    void setCompact(bool compact);
    void setAccent(const QColor& accent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The lines a muted row's text takes at its width (none while the row is available).
    QStringList mutedLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // The display text's lines at a width; font becomes the one they are drawn in.
    QStringList displayLines(const QString& text, bool available, QFont& font, double width) const;
    // Lines of the display text beyond two, each making the row a line higher.
    int extraLines() const;
    void followHeight();

    ProxySelectorController* _controller;
    bool _compact = false;
    QColor _accent;
    int _extraLines = 0;
};

} // namespace korvel::dashboard
