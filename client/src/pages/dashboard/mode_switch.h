#pragma once

// The outbound-mode toggle strip: a rounded track with a sliding thumb under two segments, Smart and Global.

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace korvel::ui {
class Theme;
}

namespace korvel::dashboard {

class ModeController;

// The strip's colours: the translucent track, the thumb under the chosen segment, and the icon and label of the
// chosen and of the other segment.
struct ModeStripColours {
    QColor track;
    QColor thumb;
    QColor chosen;
    QColor other;
};
ModeStripColours modeStripColours(const ui::Theme& theme);

class ModeToggleStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 240;

    ModeToggleStrip(ModeController* controller, bool wide, QWidget* parent = nullptr);
    void setWide(bool wide);
    // 0 on the Smart side, 1 on the Global side.
    double thumbPosition() const { return _thumb; }
    QSize sizeHint() const override { return {280, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refresh();
    int segmentAt(const QPointF& pos) const;
    void activate(int segment);

    ModeController* _controller;
    bool _wide;
    double _thumb = 0;
    int _pressed = -1;
    int _hovered = -1;
    // The segment the keyboard is on.
    int _focusSegment = 0;
    QVariantAnimation* _slide;
};

} // namespace korvel::dashboard
