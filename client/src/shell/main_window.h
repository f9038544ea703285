#pragma once

// The client's one desktop window, frameless under our own header: at least 380 x 400, 750 x 600 when no size is
// remembered. A close request does not close it: it arrives as the "close" event and the shell decides. Window
// events (close, minimise, restore, focus, blur, resized, moved) are reported as they happen.
//
// Window is the controller the rest of the client uses: first placement from the remembered geometry, showing and
// hiding (with the focus state and low-power mode that go with it) and bringing the window forward for a second
// launch, held back until the placement has finished.

#include "app/desktop_hosts.h"
#include "models/config.h"
#include "shell/window_position.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvel::shell {

class WindowHeader;

enum class WindowEvent { close, minimize, restore, focus, blur, resized, moved, maximize, unmaximize };

// The edges a press at pos resizes a window of that size by: those within border pixels (corners give two).
Qt::Edges resizeEdgesAt(QPoint pos, QSize size, int border);

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 380;
    static constexpr int kMinHeight = 400;
    // Without a system frame, a press this close to an edge resizes the window.
    static constexpr int kResizeBorder = 5;

    // Starts the platform's interactive resize by those edges; false when it cannot.
    using SystemResize = std::function<bool(Qt::Edges edges)>;
    // Asks the system for round corners, or square ones when the window fills the screen.
    using CornerPreference = std::function<void(bool round)>;

    // content: the screen tree below the header; the window owns it.
    explicit MainWindow(QWidget* content, QWidget* parent = nullptr);

    WindowHeader* header() const { return _header; }
    QWidget* content() const { return _content; }
    // While set, closing the window only reports "close".
    void setPreventClose(bool prevent) { _preventClose = prevent; }

    // The edges a press at pos (in the window) resizes by: none when maximised or full screen, and none along a
    // side where a control under the point takes the press. The one rule for every path a press can take: on
    // Windows the window's answer to the system's hit test, elsewhere the presses the window sees.
    Qt::Edges resizeEdgesFor(QPoint pos) const;
    // Replaces QWindow::startSystemResize (tests watch the resizes started; not used on Windows).
    void setSystemResize(SystemResize resize) { _systemResize = std::move(resize); }
    // Replaces the corner request, made when the window is shown and when it is maximised or restored: Windows 11's
    // corner preference on Windows, nothing elsewhere (tests watch the requests).
    void setCornerPreference(CornerPreference prefer) { _cornerPreference = std::move(prefer); }

signals:
    void windowEvent(korvel::shell::WindowEvent event);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    // Presses and hovers at the edges, seen by the native window before any child widget.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showEdgeCursor(QWindow& native, Qt::Edges edges);
    bool fillsScreen() const { return isMaximized() || isFullScreen(); }
    void preferCorners();

    bool _edgesWatched = false;
    // The window shows a resize cursor set here, to be taken back off the band.
    bool _edgeCursorShown = false;
    WindowHeader* _header = nullptr;
    QWidget* _content = nullptr;
    bool _preventClose = false;
    SystemResize _systemResize;
    CornerPreference _cornerPreference;
};

// What a window hidden to the tray gives back: the picture of itself it keeps for painting (shown again, it is
// painted anew at its size) and the allocator's freed pages. Nothing while it is visible.
void releaseHiddenWindowMemory(QWidget& window);

// The displays Qt knows of, as the position rule reads them.
QList<DisplayInfo> systemDisplays();

class Window : public QObject, public app::WindowControl {
    Q_OBJECT
public:
    // Told of focus changes: the focus state and low-power mode follow (set by the shell).
    using FocusSink = std::function<void(bool focused)>;

    explicit Window(MainWindow& window, FocusSink onFocus = {});

    // Places and sizes the window (not shown); then second launches are handled.
    QCoro::Task<> init(WindowProps props, QList<DisplayInfo> displays, QPoint cursor);
    QCoro::Task<> show() override;
    QCoro::Task<> hide() override;

    // A later launch reported itself; the window comes forward once init has finished (once for several).
    void enqueueOsSecondInstance(const QStringList& arguments);
    void markOsSecondLaunchHandlingReady();
    bool isReady() const { return _ready; }

    MainWindow* window() const { return _window; }

private:
    void flush();

    QPointer<MainWindow> _window;
    const FocusSink _onFocus;
    bool _ready = false;
    std::optional<QStringList> _pending;
};

} // namespace korvel::shell
