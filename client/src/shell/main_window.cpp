#include "shell/main_window.h"

#include "platform/process_memory.h"
#include "shell/window_header.h"
#include "util/common_print.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QBackingStore>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtMath>

#ifdef Q_OS_WIN
#include "platform/win32/win32_window.h"

#include <windows.h>
#endif

namespace korvel::shell {

namespace {

constexpr int kReleaseAfterHideMs = 3000;

} // namespace

Qt::Edges resizeEdgesAt(QPoint pos, QSize size, int border)
{
    Qt::Edges edges;
    if (pos.x() < border) {
        edges |= Qt::LeftEdge;
    } else if (pos.x() >= size.width() - border) {
        edges |= Qt::RightEdge;
    }
    if (pos.y() < border) {
        edges |= Qt::TopEdge;
    } else if (pos.y() >= size.height() - border) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
        return Qt::SizeFDiagCursor;
    }
    if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
        return Qt::SizeBDiagCursor;
    }
    if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
        return Qt::SizeHorCursor;
    }
    return Qt::SizeVerCursor;
}

// A widget a press on acts on: scroll bars and sliders, buttons, fields, and the client's own chips and links
// (plain widgets showing the pointing hand). A read-only text view is content, but its links show the hand.
bool takesPresses(const QWidget& widget)
{
    if (!widget.isEnabled()) {
        return false;
    }
    if (qobject_cast<const QAbstractSlider*>(&widget) || qobject_cast<const QAbstractButton*>(&widget)
        || qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QComboBox*>(&widget)
        || qobject_cast<const QAbstractSpinBox*>(&widget) || qobject_cast<const QTabBar*>(&widget)) {
        return true;
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(&widget)) {
        return !text->isReadOnly();
    }
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(&widget)) {
        return !text->isReadOnly();
    }
    return widget.testAttribute(Qt::WA_SetCursor) && widget.cursor().shape() == Qt::PointingHandCursor;
}

#ifdef Q_OS_WIN
// The hit-test code of the border the edges make: the system resizes by it, with its own cursor and snapping.
LRESULT borderHit(Qt::Edges edges)
{
    const bool left = edges.testFlag(Qt::LeftEdge);
    const bool right = edges.testFlag(Qt::RightEdge);
    if (edges.testFlag(Qt::TopEdge)) {
        return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    }
    if (edges.testFlag(Qt::BottomEdge)) {
        return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    }
    return left ? HTLEFT : HTRIGHT;
}
#endif

} // namespace

MainWindow::MainWindow(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      _content(content),
      _systemResize([this](Qt::Edges edges) { return windowHandle() && windowHandle()->startSystemResize(edges); })
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("KOR"));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(750, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(windowHeaderContainer(content, &_header));
    _header->syncFromWindow();
#ifdef Q_OS_WIN
    _cornerPreference = [this](bool round) {
        // Refused before Windows 11, whose windows have square corners anyway.
        platform::win32::setRoundCorners(reinterpret_cast<void*>(winId()), round);
    };
#endif
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (_preventClose) {
        event->ignore();
        emit windowEvent(WindowEvent::close);
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        const Qt::WindowStates now = windowState();
        if (now.testFlag(Qt::WindowMinimized) && !old.testFlag(Qt::WindowMinimized)) {
            emit windowEvent(WindowEvent::minimize);
        } else if (old.testFlag(Qt::WindowMinimized) && !now.testFlag(Qt::WindowMinimized)) {
            emit windowEvent(WindowEvent::restore);
        }
        if (now.testFlag(Qt::WindowMaximized) != old.testFlag(Qt::WindowMaximized)) {
            emit windowEvent(now.testFlag(Qt::WindowMaximized) ? WindowEvent::maximize : WindowEvent::unmaximize);
        }
        const Qt::WindowStates filling = Qt::WindowMaximized | Qt::WindowFullScreen;
        // A hidden window is asked when it is shown (asking now would create its native window early).
        if (isVisible() && now.testAnyFlags(filling) != old.testAnyFlags(filling)) {
            preferCorners();
        }
        _header->syncFromWindow();
    }
    QWidget::changeEvent(event);
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        emit windowEvent(WindowEvent::focus);
    } else if (event->type() == QEvent::WindowDeactivate) {
        emit windowEvent(WindowEvent::blur);
    }
    return QWidget::event(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit windowEvent(WindowEvent::resized);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    emit windowEvent(WindowEvent::moved);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    preferCorners();
#ifndef Q_OS_WIN
    // Windows resizes from the window's answer to its hit test (nativeEvent); elsewhere the window starts the
    // resize from the presses it sees.
    if (!_edgesWatched && windowHandle()) {
        windowHandle()->installEventFilter(this);
        _edgesWatched = true;
    }
#endif
}

void MainWindow::preferCorners()
{
    if (_cornerPreference) {
        _cornerPreference(!fillsScreen());
    }
}

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
#ifdef Q_OS_WIN
    // The band answers as a border: the system then resizes as for a framed window, and the widgets under it never
    // see the press. Anywhere else Qt answers (the client area of a frameless window).
    const auto* msg = static_cast<const MSG*>(message);
    if (eventType == "windows_generic_MSG" && msg->message == WM_NCHITTEST) {
        // Screen coordinates in physical pixels, signed on a monitor left of or above the primary one.
        POINT point{static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam))};
        if (ScreenToClient(msg->hwnd, &point)) {
            // Rounded down: the window's last physical pixel is still inside it, over the child found there.
            const qreal ratio = devicePixelRatio();
            const QPoint pos(qFloor(point.x / ratio), qFloor(point.y / ratio));
            if (const Qt::Edges edges = resizeEdgesFor(pos)) {
                *result = borderHit(edges);
                return true;
            }
        }
    }
#endif
    return QWidget::nativeEvent(eventType, message, result);
}

Qt::Edges MainWindow::resizeEdgesFor(QPoint pos) const
{
    if (isMaximized() || isFullScreen()) {
        return {};
    }
    const Qt::Edges edges = resizeEdgesAt(pos, size(), kResizeBorder);
    // Along a side the band gives way to a control under it: a page's scroll bar lies against the right edge and
    // half of it would resize instead of scrolling. A corner stays a corner: it is the one handle for resizing both
    // ways, a user aims for it, and the control keeps all but a few pixels of itself.
    const bool corner =
        edges.testAnyFlags(Qt::LeftEdge | Qt::RightEdge) && edges.testAnyFlags(Qt::TopEdge | Qt::BottomEdge);
    if (!edges || corner) {
        return edges;
    }
    for (const QWidget* widget = childAt(pos); widget && widget != this; widget = widget->parentWidget()) {
        if (takesPresses(*widget)) {
            return {};
        }
    }
    return edges;
}

void MainWindow::showEdgeCursor(QWindow& native, Qt::Edges edges)
{
    if (edges) {
        // As the window's own cursor it stays when the move also enters a widget without one (Qt gives the window
        // the entered widget's cursor after this filter); set on the native window too, for a widget with one.
        const QCursor edgeCursor(cursorFor(edges));
        setCursor(edgeCursor);
        native.setCursor(edgeCursor);
        _edgeCursorShown = true;
    } else if (_edgeCursorShown) {
        // Only the cursor set here is taken back: otherwise the window shows the one Qt gave it for the widget
        // entered last (a link's hand, a field's I-beam), and gives again only on the next enter. Unsetting the
        // window's own cursor brings that widget's back.
        unsetCursor();
        _edgeCursorShown = false;
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    QWindow* native = windowHandle();
    if (watched != native || (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonPress)) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    const Qt::Edges edges = resizeEdgesFor(pos);
    if (event->type() == QEvent::MouseMove) {
        if (mouse->buttons() == Qt::NoButton) {
            showEdgeCursor(*native, edges);
        }
        return QWidget::eventFilter(watched, event);
    }
    if (edges && mouse->button() == Qt::LeftButton && _systemResize(edges)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QList<DisplayInfo> systemDisplays()
{
    QList<DisplayInfo> displays;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        DisplayInfo display;
        display.visiblePosition = QPointF(screen->availableGeometry().topLeft());
        display.visibleSize = QSizeF(screen->availableGeometry().size());
        display.size = QSizeF(screen->geometry().size());
        display.scaleFactor = screen->devicePixelRatio();
        display.primary = screen == primary;
        displays << display;
    }
    return displays;
}

Window::Window(MainWindow& window, FocusSink onFocus) : _window(&window), _onFocus(std::move(onFocus)) {}

QCoro::Task<> Window::init(WindowProps props, QList<DisplayInfo> displays, QPoint cursor)
{
    if (_window) {
        const QSizeF size = props.size();
        // Centring uses the size the window has now; the remembered size follows.
        _window->move(windowPosition(props, displays, cursor, _window->size()));
        _window->setWindowState(Qt::WindowNoState);
        _window->resize(qMax(MainWindow::kMinWidth, qRound(size.width())),
                        qMax(MainWindow::kMinHeight, qRound(size.height())));
        _window->setPreventClose(true);
    }
    markOsSecondLaunchHandlingReady();
    co_return;
}

void releaseHiddenWindowMemory(QWidget& window)
{
    if (window.isVisible()) {
        return;
    }
    if (QBackingStore* store = window.backingStore()) {
        store->resize(QSize(1, 1));
    }
    // The pictures drawn for the pages (icons, shadows, the style's pieces) are drawn again when they show.
    QPixmapCache::clear();
    platform::releaseFreedMemory();
}

QCoro::Task<> Window::show()
{
    if (_onFocus) {
        _onFocus(true);
    }
    if (_window) {
        _window->show();
        _window->raise();
        _window->activateWindow();
    }
    co_return;
}

QCoro::Task<> Window::hide()
{
    if (_onFocus) {
        _onFocus(false);
    }
    if (_window) {
        _window->hide();
        // Once the hidden pages' teardown has run.
        QTimer::singleShot(kReleaseAfterHideMs, _window.data(),
                           [window = _window] { releaseHiddenWindowMemory(*window); });
    }
    co_return;
}

void Window::enqueueOsSecondInstance(const QStringList& arguments)
{
    _pending = arguments;
    if (_ready) {
        flush();
    }
}

void Window::markOsSecondLaunchHandlingReady()
{
    _ready = true;
    flush();
}

void Window::flush()
{
    if (!_ready || !_pending) {
        return;
    }
    _pending.reset();
    if (!_window) {
        return;
    }
    if (_window->isMinimized()) {
        _window->showNormal();
    }
    CommonPrint::log(QStringLiteral("brought forward for a second launch"));
    // show() completes at once; nothing waits on it.
    QCoro::Task<> shown = show();
    Q_UNUSED(shown);
}

} // namespace korvel::shell
