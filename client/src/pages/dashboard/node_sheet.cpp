/*
 * Draws the node picker sheet: a header with three action buttons, a tab area and a message bar at
 * the bottom. NodeSheet builds this frame first, with a spinner in the tab area; buildTab() then
 * runs from a zero timer, swaps in the view made by the factory and, one timer later, hands it to
 * the opened callback. The update and latency buttons start the controller's coroutines and follow
 * its busyChanged signal, while closing is only asked for through closeRequested. The message bar
 * listens to the controller's notifier by itself and collapses when there is nothing to show.
 */
#include "pages/dashboard/node_sheet.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/dashboard/node_sheet_controller.h"
#include "ui/color_ext.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "util/detached.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace korvel::dashboard {

namespace {
// Height in pixels of the strip at the top, which the layout leaves free of children and
// mousePressEvent() treats as a close area.
constexpr int kHandleStrip = 20;
} // namespace

bool isCompactSheet(int windowWidth) { return windowWidth < 400; }

HeaderAction::HeaderAction(const QString& icon, const QString& label, bool neutral, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _neutral(neutral)
{
    setText(label);
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HeaderAction::setCompact(bool compact)
{
    if (_compact != compact) {
        _compact = compact;
        updateGeometry();
        update();
    }
}

// Fits a label on one line or, failing that, on two, widening the button only as needed. With
// baseWidth 64 and maxWidth 96, a 110 px text of two words, 36 and 70 px wide, breaks between them
// and gives a width of 70 + 4 = 74. A single long word cannot break; it widens the button up to
// maxWidth and is then elided. Empty text gives one empty line at baseWidth.
HeaderLabelLayout layoutHeaderLabel(const QString& text, const QFontMetrics& metrics, int baseWidth, int maxWidth)
{
    // A little room at the sides so neighbouring labels do not touch.
    constexpr int kGap = 4;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    HeaderLabelLayout best;
    best.lines = {words.join(QLatin1Char(' '))};
    int need = metrics.horizontalAdvance(best.lines.first());
    if (need + kGap > baseWidth) {
        // Of the breaks between words, the one whose wider line is narrowest needs the smallest button.
        for (int i = 1; i < words.size(); ++i) {
            const QString first = words.mid(0, i).join(QLatin1Char(' '));
            const QString second = words.mid(i).join(QLatin1Char(' '));
            const int wider = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
            if (wider < need) {
                need = wider;
                best.lines = {first, second};
            }
        }
    }
    // std::clamp needs its lower bound not above the upper one, hence the max() for a maxWidth
    // smaller than baseWidth.
    best.width = std::clamp(need + kGap, baseWidth, std::max(baseWidth, maxWidth));
    for (QString& line : best.lines) {
        line = metrics.elidedText(line, Qt::ElideRight, best.width);
    }
    return best;
}

QSize HeaderAction::sizeHint() const
{
    const QFontMetrics m(labelFont());
    const int circle = _compact ? 32 : 36;
    // Room for two lines is kept even for a one-line label, so buttons side by side have equal
    // heights. With a 36 px disc and a line spacing of 16, that is 36 + 4 + 32 = 72.
    return {labelLayout().width, circle + 4 + m.lineSpacing() * 2};
}

QFont HeaderAction::labelFont() const
{
    return ui::Theme::of(this).font(_compact ? ui::TextRole::labelSmall : ui::TextRole::labelMedium);
}

// Shapes the label once and keeps the result until the text, the font or the compact state
// changes, so repeated size hints and paints do not shape it again. The font is compared on every
// call, which is how a theme font change is noticed. The returned reference holds only until the
// next rebuild.
const HeaderAction::Label& HeaderAction::label() const
{
    const QFont font = labelFont();
    if (!_label || _label->text != text() || _label->compact != _compact || _label->font != font) {
        Label made{text(), font, _compact, {}, {}};
        made.layout = layoutHeaderLabel(made.text, QFontMetrics(font), _compact ? kCompactWidth : kWidth, kMaxWidth);
        for (const QString& line : std::as_const(made.layout.lines)) {
            QStaticText shaped(line);
            // Otherwise QStaticText guesses the format, and a label that looks like markup would
            // be read as rich text.
            shaped.setTextFormat(Qt::PlainText);
            shaped.prepare(QTransform(), font);
            made.lines.append(shaped);
        }
        _label = std::move(made);
    }
    return *_label;
}

HeaderLabelLayout HeaderAction::labelLayout() const { return label().layout; }

void HeaderAction::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const bool enabled = isEnabled();
    const QColor accent = _neutral ? theme.onSurfaceVariant() : theme.primary();
    const QColor tint = _neutral ? theme.surfaceContainerHighest() : ui::color_ext::scaleAlpha(theme.primary(), 0.12);
    const int circle = _compact ? 32 : 36;
    const QRectF disk((width() - circle) / 2.0, 0, circle, circle);
    p.setPen(Qt::NoPen);
    // A disabled button fades its disc only: its icon and label at 38 % and then at 55 % on top were too faint to
    // make out (about 1.5:1), and the 38 % alone already reads as disabled.
    p.setOpacity(enabled ? 1.0 : 0.55);
    p.setBrush(hasFocus() || underMouse() ? tint.darker(108) : tint);
    p.drawEllipse(disk);
    p.setOpacity(1.0);
    const QColor ink = enabled ? accent : ui::color_ext::scaleAlpha(accent, 0.38);
    const int icon = _compact ? 18 : 20;
    p.drawPixmap(QPointF(disk.center().x() - icon / 2.0, disk.center().y() - icon / 2.0),
                 assets::iconPixmap(_icon, ink, icon, devicePixelRatioF()));
    const Label& shown = label();
    p.setFont(shown.font);
    p.setPen(enabled ? theme.onSurface() : ui::color_ext::scaleAlpha(theme.onSurface(), 0.38));
    // Each line centred, one line spacing under the one before.
    const int spacing = QFontMetrics(shown.font).lineSpacing();
    for (qsizetype i = 0; i < shown.lines.size(); ++i) {
        const QStaticText& line = shown.lines.at(i);
        p.drawStaticText(QPointF((width() - line.size().width()) / 2.0, circle + 4 + spacing * static_cast<double>(i)),
                         line);
    }
}

// The notifier is held by reference and read again on each refresh and paint, so it must outlive
// the bar.
SheetMessageBar::SheetMessageBar(SafeMessageNotifier& messages, QWidget* parent)
    : QWidget(parent), _messages(messages), _spinner(new ui::CircularProgress(this))
{
    _spinner->setFixedSize(20, 20);
    _spinner->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&messages, &SafeMessageNotifier::changed, this, &SheetMessageBar::refresh);
    refresh();
}

QSize SheetMessageBar::sizeHint() const
{
    if (!_messages.value()) {
        return {0, 0};
    }
    // Room for one line of text and the bottom inset plus 12.
    return {200, 12 + 22 + 12};
}

// Runs on every change of the message. The fixed height goes to 0 without one, so the bar takes no
// space, and to 12 + 22 + 12 = 46 with one.
void SheetMessageBar::refresh()
{
    const auto& message = _messages.value();
    const bool spin = message && messageStyleFor(message->kind).spinner;
    _spinner->setVisible(spin);
    // The same 20 px spot where paintEvent() draws the icon; the style decides which of the two is
    // shown.
    _spinner->move(16, 12 + 1);
    setFixedHeight(sizeHint().height());
    updateGeometry();
    update();
}

void SheetMessageBar::paintEvent(QPaintEvent*)
{
    const auto& message = _messages.value();
    if (!message) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ProxyMessageStyle style = messageStyleFor(message->kind);
    const QColor foreground = ui::Theme::of(this).color(style.foreground);
    p.fillRect(rect(), ui::color_ext::scaleAlpha(foreground, kMessageTint));
    p.fillRect(QRectF(0, 0, width(), 1), ui::color_ext::scaleAlpha(foreground, 0.3));
    if (!style.spinner) {
        p.drawPixmap(QPointF(16, 13), assets::iconPixmap(style.icon, foreground, 20, devicePixelRatioF()));
    }
    QFont font = ui::Theme::of(this).font(ui::TextRole::bodyMedium);
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(foreground);
    const QRectF textRect(16 + 20 + 10, 12, width() - 46 - 16, 22);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(message->text, Qt::ElideRight, static_cast<int>(textRect.width())));
}

NodeSheet::NodeSheet(NodeSheetController* controller, std::function<QWidget*(QWidget*)> tabView,
                     std::function<void(QWidget*)> opened, QWidget* parent)
    : QWidget(parent), _controller(controller), _tabFactory(std::move(tabView)), _opened(std::move(opened))
{
    setObjectName(QStringLiteral("nodeSheet"));
    const auto& texts = l10n::currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kHandleStrip, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 4, 12, 10);
    header->setSpacing(6);
    auto* badge = new QLabel(this);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(assets::iconPixmap(QStringLiteral("public"), theme.primary(), 22, devicePixelRatioF()));
    header->addWidget(badge, 0, Qt::AlignVCenter);
    header->addSpacing(4);
    _title = new QLabel(texts.nodeSelection(), this);
    _title->setWordWrap(true);
    _title->setFont(theme.font(ui::TextRole::titleMedium));
    header->addWidget(_title, 1, Qt::AlignVCenter);
    _update = new HeaderAction(QStringLiteral("download"), texts.renewSubscription(), false, this);
    _latency = new HeaderAction(QStringLiteral("network_ping"), texts.latencyTest(), false, this);
    // "Close": the key of the same words elsewhere ("Turn off" is a switch's word, not a sheet's).
    _close = new HeaderAction(QStringLiteral("close"), texts.checkinClose(), true, this);
    header->addWidget(_update, 0, Qt::AlignTop);
    header->addWidget(_latency, 0, Qt::AlignTop);
    header->addWidget(_close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, theme.outlineVariant());
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    _tabArea = new QWidget(this);
    _tabLayout = new QVBoxLayout(_tabArea);
    _tabLayout->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new ui::CircularProgress(_tabArea);
    _loading = spinner;
    _tabLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // The stretch gives the tab area the spare height; when the message bar appears, its height
    // comes out of this area.
    column->addWidget(_tabArea, 1);
    column->addWidget(new SheetMessageBar(controller->messages(), this));

    // The QPointer turns null if the controller is destroyed, so a late click does nothing.
    const QPointer<NodeSheetController> c(controller);
    connect(_update, &QAbstractButton::clicked, this, [c] {
        if (c) {
            detached(c->updateNodes(), c.data());
        }
    });
    connect(_latency, &QAbstractButton::clicked, this, [c] {
        if (c) {
            detached(c->latencyTest(), c.data());
        }
    });
    connect(_close, &QAbstractButton::clicked, this, &NodeSheet::closeRequested);
    connect(controller, &NodeSheetController::busyChanged, this, &NodeSheet::syncButtons);
    // busyChanged reports only later changes, so the state at opening is applied here.
    syncButtons();

    // The tab view after the first frame, the opened callback after the next.
    QTimer::singleShot(0, this, &NodeSheet::buildTab);
}

// Close is left out, so the sheet can be dismissed while the other two are disabled.
void NodeSheet::syncButtons()
{
    const bool enabled = _controller->actionsEnabled();
    _update->setEnabled(enabled);
    _latency->setEnabled(enabled);
}

void NodeSheet::buildTab()
{
    if (_view) {
        return;
    }
    // Deleting the spinner also takes it out of the layout, so the view does not share the space
    // with it.
    delete _loading;
    _loading = nullptr;
    _view = _tabFactory ? _tabFactory(_tabArea) : nullptr;
    if (!_view) {
        // A missing factory or a null view still leaves a widget here, so the opened callback does
        // not receive null.
        _view = new QWidget(_tabArea);
    }
    _tabLayout->addWidget(_view, 1);
    // With the sheet as context object, the timer's call is dropped if the sheet is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        if (_opened) {
            _opened(_view);
        }
    });
}

void NodeSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QWidget* w = window();
    // The whole window's width decides, not the sheet's. Acting only on a change matters, because
    // the new fonts and sizes can trigger another layout and resize.
    const bool compact = isCompactSheet(w ? w->width() : width());
    if (compact != _compact) {
        _compact = compact;
        for (HeaderAction* action : {_update, _latency, _close}) {
            action->setCompact(compact);
        }
        _title->setFont(ui::Theme::of(this).font(compact ? ui::TextRole::titleSmall : ui::TextRole::titleMedium));
    }
}

void NodeSheet::mousePressEvent(QMouseEvent* event)
{
    // The strip around the drag handle closes the sheet.
    if (event->position().y() < kHandleStrip) {
        emit closeRequested();
        return;
    }
    QWidget::mousePressEvent(event);
}

void NodeSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    QPainterPath surface;
    // The path reaches 20 px below the widget, so the lower rounded corners are clipped away and
    // only the top ones show.
    surface.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 20, 20);
    p.fillPath(surface, theme.surfaceContainerLow());
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color_ext::scaleAlpha(theme.onSurfaceVariant(), 0.4));
    p.drawRoundedRect(QRectF((width() - 52) / 2.0, 8, 52, 4), 2, 2);
}

} // namespace korvel::dashboard
