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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ProxySelectorController* _controller;
    bool _compact = false;
    QColor _accent;
};

} // namespace korvel::dashboard
