/*
 * Paints the widgets of the dashboard's top row: the core status button, the pill with run time
 * and traffic, and round icon buttons, all on the background from paintOverlayPill(). The
 * controllers hold the data, and their changed signals lead to a refresh or a repaint.
 * CoreStatusPill draws only the frame and the highlight; its content is a CoreStatusContent child
 * that is replaced when status, text or version changes and that reads the spinner step back from
 * the pill. Colours come from the theme at paint time, apart from what ConnectionPill caches in
 * _common and _frame.
 */
#include "pages/dashboard/top_row.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/dashboard/connect_controller.h"
#include "pages/dashboard/connection_pill.h"
#include "pages/screen/readable_colour.h"
#include "richtext/common_theme.h"
#include "ui/color_ext.h"
#include "ui/theme.h"
#include "widgets/effects.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvel::dashboard {

namespace {

QColor statusPillColor(const ui::Theme& theme)
{
    return ui::color_ext::scaleAlpha(theme.surfaceContainerHighest(), theme.isDark() ? 0.9 : 0.95);
}

QColor connectionPillColor(const ui::Theme& theme)
{
    return ui::color_ext::scaleAlpha(theme.surfaceContainerHigh(), theme.isDark() ? 0.9 : 0.95);
}

constexpr int kMark = 14;
constexpr int kPillPadding = 6 + 8; // the pill's own padding, then the tap area's

// One status as the pill shows it: the mark, the status text when not connected, and the version.
class CoreStatusContent : public QWidget {
public:
    // Status, text and version are fixed for the widget's life, so an instance goes on showing
    // what it was built with and a change needs a new one.
    CoreStatusContent(const CoreStatusPill* pill, CoreStatus status, std::optional<QString> text, QString version)
        : _pill(pill), _status(status), _text(std::move(text)), _version(std::move(version))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("coreStatus_") + enumName(status));
    }

    CoreStatus status() const { return _status; }

    QSize sizeHint() const override
    {
        const QFontMetrics m(ui::Theme::of(this).font(ui::TextRole::labelSmall));
        // These widths mirror the steps of x in paintEvent() and must change with them. A text 50
        // wide and a version 30 wide give 14 + 3 + 30 + 50 + 3 = 100.
        int w = kMark + 3 + m.horizontalAdvance(_version);
        if (_text) {
            w += m.horizontalAdvance(*_text) + 3;
        }
        return {w, std::max(kMark, m.height())};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ui::Theme& theme = ui::Theme::of(this);
        const QFont font = theme.font(ui::TextRole::labelSmall);
        const QFontMetrics m(font);
        p.setFont(font);
        double x = 0;
        const double cy = height() / 2.0;
        switch (_status) {
        case CoreStatus::disconnected:
            p.drawPixmap(QPointF(x, cy - kMark / 2.0),
                         assets::iconPixmap(QStringLiteral("refresh"), theme.error(), kMark, devicePixelRatioF()));
            break;
        case CoreStatus::connected:
            p.drawPixmap(QPointF(x, cy - kMark / 2.0),
                         assets::iconPixmap(QStringLiteral("check"), theme.primary(), kMark, devicePixelRatioF()));
            break;
        case CoreStatus::connecting: {
            p.setPen(QPen(theme.onSurfaceVariant(), 2, Qt::SolidLine, Qt::RoundCap));
            // Inset by 2 on each side, the arc's box is 10 wide, which leaves room for the 2 wide
            // pen inside the 14 wide mark.
            const QRectF arc(x + 2, cy - kMark / 2.0 + 2, kMark - 4, kMark - 4);
            // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes
            // the spinner turn clockwise. Step 3 starts at -90 degrees, and the 270 degree span
            // leaves a quarter open. Without a pill the arc stays at step 0.
            p.drawArc(arc, -(_pill ? _pill->spinStep() : 0) * 30 * 16, 270 * 16);
            break;
        }
        }
        x += kMark + 3;
        // Centres the font's height on cy: with ascent 11 and descent 3 the baseline is cy + 4,
        // and the text reaches from cy - 7 to cy + 7.
        const double baseline = cy + (m.ascent() - m.descent()) / 2.0;
        if (_text) {
            p.setPen(_status == CoreStatus::disconnected ? theme.error() : theme.onSurfaceVariant());
            p.drawText(QPointF(x, baseline), *_text);
            x += m.horizontalAdvance(*_text) + 3;
        }
        QFont version = font;
        version.setWeight(QFont::Medium);
        p.setFont(version);
        p.setPen(theme.onSurfaceVariant());
        p.drawText(QPointF(x, baseline), _version);
    }

private:
    // Becomes null if the pill goes first; paintEvent() tests it.
    QPointer<const CoreStatusPill> _pill;
    const CoreStatus _status;
    const std::optional<QString> _text;
    const QString _version;
};

} // namespace

// Leaves the painter's pen and brush changed, so callers set their own afterwards.
void paintOverlayPill(QPainter& p, const QRectF& rect, const QColor& background, const QColor& border)
{
    // A 40 high pill gets radius 20 and a 30 high one 15, so the ends are full half circles up to
    // a height of 40.
    const double radius = std::min(20.0, rect.height() / 2);
    // A soft shadow: two faint rounded layers below the pill.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 6));
    p.drawRoundedRect(rect.adjusted(-1, 1, 1, 3), radius + 1, radius + 1);
    p.setBrush(QColor(0, 0, 0, 5));
    p.drawRoundedRect(rect.adjusted(0, 1, 0, 2), radius, radius);
    p.setBrush(background);
    p.setPen(QPen(border, 1));
    // The half pixel inset puts the 1 wide border wholly inside rect.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// ---- core status -----------------------------------------------------------------------------------------------

CoreStatusPill::CoreStatusPill(ConnectController* controller, QWidget* parent)
    : QAbstractButton(parent),
      _controller(controller),
      _spin(new QTimer(this)),
      _content(new widgets::FadeScaleBox(this))
{
    // Lets presses on the content reach the button beneath it.
    _content->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(l10n::currentAppLocalizations().coreStatus());
    _spin->setInterval(80);
    connect(_spin, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make a full turn, at 80 ms each 960 ms, so the wrap to 0 does
        // not show.
        _spinStep = (_spinStep + 1) % 12;
        if (QWidget* shown = _content->child()) {
            shown->update();
        }
    });
    connect(this, &QAbstractButton::clicked, controller, &ConnectController::restart);
    connect(controller, &ConnectController::changed, this, &CoreStatusPill::refresh);
    connect(&ui::Theme::app(), &ui::Theme::changed, this, &CoreStatusPill::refresh);
    // Builds the first content, so it has to come after _spin and _content are set up.
    refresh();
}

std::optional<CoreStatus> CoreStatusPill::statusOf(const QWidget* content)
{
    // CoreStatusContent has no Q_OBJECT macro, which rules out qobject_cast. Null or another kind
    // of widget gives nullopt.
    const auto* shown = dynamic_cast<const CoreStatusContent*>(content);
    return shown ? std::optional(shown->status()) : std::nullopt;
}

void CoreStatusPill::refresh()
{
    // The spinner turns only while it is shown and the dashboard is active.
    const bool spin = _controller->coreStatus() == CoreStatus::connecting && _controller->animating();
    // Calling start() on a running QTimer begins its interval anew, so frequent refreshes would
    // hold the spinner back without this test.
    if (spin && !_spin->isActive()) {
        _spin->start();
    } else if (!spin) {
        _spin->stop();
    }
    const auto text = _controller->coreStatusText();
    setAccessibleName(text ? *text + QLatin1Char(' ') + _controller->versionText() : _controller->versionText());
    // A new status (or its text in another language) switches the content; the same one only repaints.
    const QString key = enumName(_controller->coreStatus()) + QLatin1Char('|') + text.value_or(QString())
                        + QLatin1Char('|') + _controller->versionText();
    // The key joins status, text and version, with an absent text left empty, so a new version
    // number also replaces the content.
    if (key != _shownKey) {
        _shownKey = key;
        _content->setChild(new CoreStatusContent(this, _controller->coreStatus(), text, _controller->versionText()));
    } else if (QWidget* shown = _content->child()) {
        shown->update();
    }
    // The new content may have another width, so the layout has to ask for sizeHint() again.
    updateGeometry();
    update();
}

QSize CoreStatusPill::sizeHint() const
{
    const QWidget* shown = _content->child();
    // Content 60 wide gives 60 + 2 * 14 = 88.
    return {(shown ? shown->sizeHint().width() : 0) + 2 * kPillPadding, 40};
}

void CoreStatusPill::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // The lower bound of 0 matters when the pill is narrower than its 28 of padding.
    _content->setGeometry(kPillPadding, 0, std::max(0, width() - 2 * kPillPadding), height());
}

void CoreStatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    paintOverlayPill(p, QRectF(rect()), statusPillColor(theme),
                     ui::color_ext::scaleAlpha(theme.outlineVariant(), 0.18));
    // The highlight is stronger while pressed than on hover or focus. Child widgets paint after
    // their parent, so the content stays on top of it.
    if (isDown() || underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::color_ext::scaleAlpha(theme.onSurface(), isDown() ? 0.1 : 0.06));
        p.drawRoundedRect(QRectF(rect()).adjusted(6, 4, -6, -4), 14, 14);
    }
}

// ---- connection --------------------------------------------------------------------------------------------------

ConnectionPill::ConnectionPill(ConnectionPillController* controller, QWidget* parent)
    : QWidget(parent), _controller(controller)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(controller, &ConnectionPillController::changed, this, qOverload<>(&QWidget::update));
    connect(&ui::Theme::app(), &ui::Theme::changed, this, [this] {
        // The derived colours belong to the old theme; the next paint that needs them builds them
        // again.
        _common.reset();
        update();
    });
}

ConnectionPill::~ConnectionPill() = default;

QSize ConnectionPill::sizeHint() const { return {220, 40}; }
// A minimum width of 0 lets the row squeeze the pill, and paintEvent() then scales the content
// down.
QSize ConnectionPill::minimumSizeHint() const { return {0, 40}; }

void ConnectionPill::paintEvent(QPaintEvent*)
{
    const auto& texts = _controller->texts();
    if (!texts) {
        // Empty while no run is active; the row keeps its place.
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    QFont font = theme.font(ui::TextRole::labelMedium);
    font.setWeight(QFont::Medium);
    const QFontMetricsF m(font);
    const int icon = 14;
    const double dpr = devicePixelRatioF();

    // Width of the three pieces at full size, 58 plus the texts; its gaps must match those passed
    // to piece() below. Texts of 50, 60 and 60 give 228.
    const double natural = icon + 2 + m.horizontalAdvance(texts->runTime) + 6 + icon + 2
                           + m.horizontalAdvance(texts->down) + 4 + icon + 2 + m.horizontalAdvance(texts->up);
    const double pillWidth = width();
    const double inner = pillWidth - 12 - 8;
    // Content only shrinks, never grows. At width 220 the inner width is 200, so a natural width
    // of 228 gives a scale of about 0.88. Without inner space the scale is 0.
    const double scale = inner > 0 ? std::min(1.0, inner / natural) : 0.0;
    const QColor background = connectionPillColor(theme);
    const QColor border = ui::color_ext::scaleAlpha(theme.outlineVariant(), 0.18);
    // Sized in device pixels and rounded up so no edge is cut: 220 by 40 at ratio 1.5 gives 330 by
    // 60.
    const QSize pixels(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr)));
    // New texts alone reuse the cached frame. A change of size, pixel ratio or either colour draws
    // it again, which also covers a theme change.
    if (_frame.size() != pixels || _frame.devicePixelRatio() != dpr || _frameBackground != background
        || _frameBorder != border) {
        _frame = QPixmap(pixels);
        _frame.setDevicePixelRatio(dpr);
        _frame.fill(Qt::transparent);
        QPainter frame(&_frame);
        frame.setRenderHint(QPainter::Antialiasing);
        paintOverlayPill(frame, QRectF(rect()), background, border);
        _frameBackground = background;
        _frameBorder = border;
    }
    p.drawPixmap(0, 0, _frame);
    // At this scale or below only the empty pill shows. With a natural width of 228 that happens
    // at a pill width of 88 or less.
    if (scale <= 0.3) {
        return;
    }
    // With the origin in the centre, running x from -natural / 2 keeps the content centred at any
    // scale, and the rest is drawn in unscaled units.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    double x = -natural / 2;
    const double base = (m.ascent() - m.descent()) / 2.0;
    p.setFont(font);
    // The pill over the page, as the icons' colours are measured against it: pale tones move until they read. The
    // icons are as small as the text beside them and are held to the text's ratio (the page under the
    // translucent pill is not quite the surface).
    const QColor under = ui::color_ext::blend(theme.surface(), QColor(background.rgb()), background.alphaF());
    // Each call moves the shared x on, so the order of the calls is the order on screen. The
    // painter shrinks the icon by scale, so the pixmap is requested for dpr * scale: ratio 2 at
    // scale 0.5 asks for ratio 1.
    auto piece = [&](const QString& iconName, const QColor& iconColour, const QString& text, double gapAfter) {
        const QColor ink = screen::readableOn(iconColour, under, screen::kTextContrast);
        p.drawPixmap(QPointF(x, -icon / 2.0), assets::iconPixmap(iconName, ink, icon, dpr * scale));
        x += icon + 2;
        p.setPen(theme.onSurface());
        p.drawText(QPointF(x, base), text);
        x += m.horizontalAdvance(text) + gapAfter;
    };
    piece(QStringLiteral("bolt"), theme.primary(), texts->runTime, 6);
    if (!_common) {
        _common = std::make_unique<richtext::CommonTheme>(theme);
    }
    piece(QStringLiteral("arrow_downward"), _common->darken2SecondaryContainer(), texts->down, 4);
    piece(QStringLiteral("arrow_upward"), _common->darken3PrimaryContainer(), texts->up, 0);
}

// ---- round buttons -----------------------------------------------------------------------------------------------

RoundIconButton::RoundIconButton(const QString& icon, bool outlined, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _outlined(outlined)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // At 40 by 40 paintOverlayPill() uses radius 20, which makes the pill a circle.
    setFixedSize(40, 40);
    connect(&ui::Theme::app(), &ui::Theme::changed, this, qOverload<>(&QWidget::update));
}

void RoundIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    paintOverlayPill(p, QRectF(rect()), statusPillColor(theme),
                     ui::color_ext::scaleAlpha(theme.outlineVariant(), 0.18));
    if (isDown() || underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::color_ext::scaleAlpha(theme.onSurface(), isDown() ? 0.1 : 0.06));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    const int size = 20;
    // A 20 wide icon in the 40 wide button starts at 10.
    p.drawPixmap(QPointF((width() - size) / 2.0, (height() - size) / 2.0),
                 assets::iconPixmap(_icon, theme.onSurfaceVariant(), size, devicePixelRatioF(),
                                    _outlined ? assets::IconStyle::outlined : assets::IconStyle::filled));
}

} // namespace korvel::dashboard
