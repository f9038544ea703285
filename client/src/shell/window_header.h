#pragma once

// The client-drawn title bar of the frameless window: a 40 px strip that moves the window when dragged and
// toggles maximise on a double click, with pin (always on top), minimise, maximise and close at its right end;
// and the application icon tile the navigation rail shows.

#include <QLabel>
#include <QWidget>

#include <optional>

class QToolButton;

namespace korvel::shell {

class WindowHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    explicit WindowHeader(QWidget* parent = nullptr);

    bool isMaximized() const { return _maximized; }
    bool isPinned() const { return _pinned; }
    QToolButton* pinButton() const { return _pin; }
    QToolButton* minimizeButton() const { return _minimize; }
    QToolButton* maximizeButton() const { return _maximize; }
    QToolButton* closeButton() const { return _close; }

    void toggleMaximized();
    void togglePin();
    // Reads the window's state again (after a change the header did not make).
    void syncFromWindow();

signals:
    // The close button; the shell decides between hiding and exiting.
    void closeRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateIcons();

    QToolButton* _pin = nullptr;
    QToolButton* _minimize = nullptr;
    QToolButton* _maximize = nullptr;
    QToolButton* _close = nullptr;
    bool _maximized = false;
    bool _pinned = false;
    // Where a manual drag started, when the system could not move the window itself.
    std::optional<QPoint> _dragOffset;
};

// The application icon, 34 x 34, in a filled tile with 8 of padding and corners of radius 14.
class AppIcon : public QWidget {
    Q_OBJECT
public:
    explicit AppIcon(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {50, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The application picture at the size it is drawn, not the large one it is read from.
    QPixmap _picture;
};

// The header above the child, which fills the rest.
QWidget* windowHeaderContainer(QWidget* child, WindowHeader** header = nullptr);

} // namespace korvel::shell
