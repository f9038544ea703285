/*
 * Draws the window's own title bar and the application icon tile, and stacks the bar above a
 * content widget. The buttons and mouse handlers act on window(), the top-level widget the header
 * currently sits in, while _maximized and _pinned cache its state for choosing icons. A drag goes
 * to the window system where that works and is otherwise done by hand through _dragOffset, from
 * press through move to release. Closing is merely signalled.
 */
#include "shell/window_header.h"

#include "assets/assets.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace korvel::shell {
namespace {

QToolButton* headerButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(20, 20));
    // Reached with Tab, but a click does not take the keyboard focus from the content.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

WindowHeader::WindowHeader(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setObjectName(QStringLiteral("windowHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);
    row->addStretch(1);
    _pin = headerButton(this);
    _pin->setObjectName(QStringLiteral("pin"));
    _minimize = headerButton(this);
    _minimize->setObjectName(QStringLiteral("minimize"));
    _maximize = headerButton(this);
    _maximize->setObjectName(QStringLiteral("maximize"));
    _close = headerButton(this);
    _close->setObjectName(QStringLiteral("close"));
    for (QToolButton* button : {_pin, _minimize, _maximize, _close}) {
        row->addWidget(button);
    }
    connect(_pin, &QToolButton::clicked, this, &WindowHeader::togglePin);
    connect(_minimize, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    connect(_maximize, &QToolButton::clicked, this, &WindowHeader::toggleMaximized);
    connect(_close, &QToolButton::clicked, this, &WindowHeader::closeRequested);
    // window() here is the topmost parent so far. Under windowHeaderContainer that is the still
    // parentless container, so the state of the final window needs another sync once the container
    // is placed in it.
    syncFromWindow();
}

void WindowHeader::syncFromWindow()
{
    QWidget* top = window();
    _maximized = top->isMaximized();
    _pinned = top->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    updateIcons();
}

void WindowHeader::toggleMaximized()
{
    // Decided from the window, not from _maximized, which may lag behind a change made elsewhere.
    QWidget* top = window();
    if (top->isMaximized()) {
        top->showNormal();
    } else {
        top->showMaximized();
    }
    _maximized = top->isMaximized() || top->windowState().testFlag(Qt::WindowMaximized);
    updateIcons();
}

void WindowHeader::togglePin()
{
    QWidget* top = window();
    const bool pin = !top->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // Read before the flag changes, so that a hidden window stays hidden.
    const bool visible = top->isVisible();
    top->setWindowFlag(Qt::WindowStaysOnTopHint, pin);
    // Changing a flag hides a top-level widget.
    if (visible) {
        top->show();
    }
    _pinned = top->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    updateIcons();
}

void WindowHeader::updateIcons()
{
    // The icons are made in a fixed colour, so changeEvent calls this again when the palette or
    // style changes.
    const QColor color = ui::Theme::of(this).color(ui::ColorRole::onSurfaceVariant);
    _pin->setIcon(assets::icon(QStringLiteral("push_pin"), color,
                               _pinned ? assets::IconStyle::filled : assets::IconStyle::outlined));
    _minimize->setIcon(assets::icon(QStringLiteral("remove"), color));
    if (_maximized) {
        _maximize->setIcon(assets::icon(QStringLiteral("filter_none"), color));
        _maximize->setIconSize(QSize(20, 20));
    } else {
        _maximize->setIcon(assets::icon(QStringLiteral("crop_square"), color));
        _maximize->setIconSize(QSize(24, 24));
    }
    _close->setIcon(assets::icon(QStringLiteral("close"), color));
    _pin->setChecked(_pinned);
}

void WindowHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QWindow* handle = window()->windowHandle();
    if (handle && handle->startSystemMove()) {
        return;
    }
    // The pointer's distance from the frame's corner: pressed at 500, 300 with the frame at 400,
    // 290 it is 100, 10, and a move to 520, 330 puts the window at 420, 320.
    _dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void WindowHeader::mouseMoveEvent(QMouseEvent* event)
{
    if (_dragOffset && event->buttons().testFlag(Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - *_dragOffset);
    }
}

void WindowHeader::mouseReleaseEvent(QMouseEvent* event)
{
    _dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

void WindowHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Otherwise a move with the button still down could drag the window just toggled.
        _dragOffset.reset();
        toggleMaximized();
    }
}

void WindowHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::Theme::of(this).color(ui::ColorRole::surface));
}

void WindowHeader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        updateIcons();
    }
    QWidget::changeEvent(event);
}

AppIcon::AppIcon(QWidget* parent) : QWidget(parent) { setFixedSize(50, 50); }

void AppIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(tile, ui::Theme::of(this).color(ui::ColorRole::surfaceContainerHighest));
    const QRect place(8, 8, 34, 34);
    const qreal ratio = devicePixelRatioF();
    // Scaled once and kept until the pixel ratio changes, as on another screen. A failed read
    // leaves it null, so the next paint tries again.
    if (_picture.isNull() || _picture.devicePixelRatio() != ratio) {
        // Named and not sniffed: sniffing loads every image format plug-in to ask it, and none is needed here.
        QImageReader reader(QStringLiteral(":/assets/images/icon.png"), "png");
        reader.setAutoDetectImageFormat(false);
        // In device pixels: at a ratio of 1.5 the 34 becomes 51, which fills the 34 wide place
        // without rescaling.
        reader.setScaledSize(place.size() * ratio);
        _picture = QPixmap::fromImage(reader.read());
        _picture.setDevicePixelRatio(ratio);
    }
    painter.drawPixmap(place, _picture);
}

// The container has no parent, so the caller takes ownership of it; it owns the strip and also the
// child, which the layout reparents. The pointer given back through header is valid as long as the
// strip lives.
QWidget* windowHeaderContainer(QWidget* child, WindowHeader** header)
{
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("windowHeaderContainer"));
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* strip = new WindowHeader(container);
    column->addWidget(strip);
    column->addWidget(child, 1);
    if (header) {
        *header = strip;
    }
    return container;
}

} // namespace korvel::shell
