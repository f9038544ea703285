/*
 * Lays out the dashboard page and keeps its look in step with the controllers behind it. The
 * constructor creates the controllers, hands them to the widgets that show them, and passes the
 * hooks on to the subscription card's actions and loader. Changes come back as signals that
 * refresh the mode section, the status message and the accent colour shared by the card, the node
 * row and the subscription card. Resizes and a new content width all end in relayout, which picks
 * the wide or narrow form. The background is painted from a cached pixmap that is rebuilt when the
 * size, pixel ratio or colours differ.
 */
#include "pages/dashboard/dashboard_view.h"

#include "l10n/app_localizations.h"
#include "pages/dashboard/connect_button.h"
#include "pages/dashboard/connect_controller.h"
#include "pages/dashboard/connection_pill.h"
#include "pages/dashboard/mode_controller.h"
#include "pages/dashboard/mode_switch.h"
#include "pages/dashboard/proxy_selector.h"
#include "pages/dashboard/proxy_selector_row.h"
#include "pages/dashboard/card_surface.h"
#include "pages/dashboard/subscription_card.h"
#include "pages/dashboard/subscription_card_actions.h"
#include "pages/dashboard/subscription_card_loader.h"
#include "pages/dashboard/top_row.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "ui/color_ext.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "util/format.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>

namespace korvel::dashboard {

namespace {
// The divider spacing: ap(8) within 8..10.
double dividerSpacing() { return std::clamp(num_ext::ap(8, ui::Theme::app().textScale()), 8.0, 10.0); }
} // namespace

// Zero or less means "not known yet". With content width 0 and a window of 1024 the result is
// 1024; with both at 0 it is 800, which isWideDashboard still takes as narrow.
double dashboardWidth(double contentWidth, double windowWidth)
{
    if (contentWidth > 0) {
        return contentWidth;
    }
    return windowWidth > 0 ? windowWidth : 800;
}

bool isWideDashboard(double width) { return width > 800; }

// The rounded panel at the bottom of the page.
class FloatingCard : public QWidget {
public:
    explicit FloatingCard(QWidget* parent) : QWidget(parent) {}
    void setAccent(const QColor& accent)
    {
        _accent = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ui::Theme& theme = ui::Theme::of(this);
        // The panel is inset to leave room for its shadow. The largest shadow layer reaches 2 px
        // past the panel on each side and 4 px below it, so it ends at the widget's side edges and
        // 1 px above its bottom.
        const QRectF panel = QRectF(rect()).adjusted(2, 1, -2, -5);
        // A soft shadow under the panel.
        for (int i = 1; i <= 4; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, theme.isDark() ? 14 : 7));
            p.drawRoundedRect(panel.adjusted(-i / 2.0, i, i / 2.0, i), 24 + i / 2.0, 24 + i / 2.0);
        }
        p.setBrush(floatingCardSurface(theme));
        // Until setAccent has been given a valid colour, the border uses the theme's primary one.
        const QColor accent = _accent.isValid() ? _accent : theme.primary();
        p.setPen(QPen(ui::color_ext::scaleAlpha(accent, theme.isDark() ? 0.28 : 0.18), 1));
        // A 1 px pen is centred on its path, so the half-pixel inset makes the border fill whole
        // pixels instead of blurring over two.
        p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }

private:
    QColor _accent;
};

namespace {

// A thin line with its spacing built into the widget's own height, which is why the layouts around
// it use spacing 0. The height is 9 to 11 px: a spacing of 9.6 is cut to 9 and gives 10.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent)
    {
        const int spacing = static_cast<int>(dividerSpacing());
        setFixedHeight(1 + spacing);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, height() / 2.0, width(), 1),
                   ui::color_ext::scaleAlpha(ui::Theme::of(this).outlineVariant(), 0.6));
    }
};

// Below the floating card: its shadow and rounded corners need air above the window's edge.
constexpr int kCardBottom = 24;

} // namespace

DashboardView::DashboardView(state::Container& container, Debouncer& debouncer, DashboardHooks hooks, QWidget* parent)
    : QWidget(parent), _container(container)
{
    setObjectName(QStringLiteral("dashboardView"));
    // Its gradient covers every pixel, so nothing behind it is painted first on each frame of its animations.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The controllers come before the widgets, whose constructors take them. All are children of
    // the view and are deleted with it.
    _connect = new ConnectController(container, debouncer, hooks, this);
    _pill = new ConnectionPillController(container, this);
    _mode = new ModeController(container, hooks, this);
    _selector = new ProxySelectorController(container, hooks, this);

    const auto& texts = l10n::currentAppLocalizations();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top row.
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 8, 16, 6);
    top->setSpacing(8);
    top->addWidget(new CoreStatusPill(_connect, this));
    top->addWidget(new ConnectionPill(_pill, this), 1);
    auto* notices = new RoundIconButton(QStringLiteral("notifications"), true, this);
    notices->setToolTip(texts.noticeCenter());
    notices->setAccessibleName(texts.noticeCenter());
    connect(notices, &QAbstractButton::clicked, this, &DashboardView::noticeCenterRequested);
    auto* feature = new RoundIconButton(QStringLiteral("apps"), false, this);
    feature->setToolTip(texts.feature());
    feature->setAccessibleName(texts.feature());
    connect(feature, &QAbstractButton::clicked, this, &DashboardView::featureSheetRequested);
    top->addWidget(notices);
    top->addWidget(feature);
    column->addLayout(top);
    _topSlot = new QWidget(this);
    // Giving the slot to the constructor installs the layout on it. fillSlot and slotWidget use
    // that layout without a check, so each slot needs one from the start.
    new QVBoxLayout(_topSlot);
    _topSlot->layout()->setContentsMargins(16, 0, 16, 0);
    _topSlot->hide();
    column->addWidget(_topSlot);

    // Middle: the connect button and, when nothing can be connected, the reason under it.
    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(0, 12, 0, 12);
    middle->setSpacing(16);
    _button = new CircularConnectButton(_connect, false, this);
    // Centred with the message right under it; the button shrinks (scaling its drawing) when space is short.
    _button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    middle->addStretch(1);
    middle->addWidget(_button);
    _statusMessage = new QLabel(this);
    _statusMessage->setAlignment(Qt::AlignCenter);
    _statusMessage->setWordWrap(true);
    _statusMessage->setContentsMargins(32, 0, 32, 0);
    middle->addWidget(_statusMessage);
    middle->addStretch(1);
    // The middle is the only part with a stretch factor, so spare height goes to it and the card
    // stays at the bottom.
    column->addLayout(middle, 1);

    // Bottom: the floating card.
    _card = new FloatingCard(this);
    auto* cardColumn = new QVBoxLayout(_card);
    cardColumn->setContentsMargins(16, 13, 16, 17);
    cardColumn->setSpacing(0);
    _cardSlot = new QWidget(_card);
    new QVBoxLayout(_cardSlot);
    _cardSlot->layout()->setContentsMargins(0, 0, 0, 8);
    _cardSlot->hide();
    cardColumn->addWidget(_cardSlot);
    // Copied out of the hooks, since the lambdas below outlive this constructor and its parameter.
    auto now = hooks.now;
    auto store = hooks.storeSwitch;
    _subscription = new SubscriptionCard(
        container, [now] { return now ? now() : QDateTime::currentDateTime(); },
        [store] { return !store || store() != 0; }, _card);
    // Hooks set by the caller win; only the empty ones are filled in. Without toPage, toPlans
    // stays empty.
    CardActionHooks cardHooks = hooks.card;
    if (!cardHooks.canShowStore) {
        cardHooks.canShowStore = [store] { return !store || store() != 0; };
    }
    if (!cardHooks.toPlans && hooks.toPage) {
        cardHooks.toPlans = [toPage = hooks.toPage] { toPage(PageLabel::plans); };
    }
    _subscription->setActions(new SubscriptionCardActions(container, hooks.clock ? *hooks.clock : Clock::system(),
                                                          std::move(cardHooks), _subscription));
    CardRefreshHooks refresh;
    refresh.signedIn = hooks.signedIn;
    refresh.refresh = hooks.refreshPanelData;
    refresh.isSessionInvalid = hooks.isSessionInvalid;
    refresh.toLoginAfterSessionExpired = hooks.toLoginAfterSessionExpired;
    auto* loader = new SubscriptionCardLoader(container, refresh, _subscription);
    // The card receives its loader before the loader is started.
    _subscription->setLoader(loader);
    detached(loader->start(), loader);
    cardColumn->addWidget(_subscription);
    cardColumn->addWidget(new Divider(_card));
    _row = new ProxySelectorRow(_selector, _card);
    cardColumn->addWidget(_row);
    // Divider and strip share one widget, so hiding or dimming the section takes both together and
    // leaves no stray line under the node row.
    _modeSection = new QWidget(_card);
    auto* modeColumn = new QVBoxLayout(_modeSection);
    modeColumn->setContentsMargins(0, 0, 0, 0);
    modeColumn->setSpacing(0);
    modeColumn->addWidget(new Divider(_modeSection));
    _strip = new ModeToggleStrip(_mode, false, _modeSection);
    modeColumn->addWidget(_strip);
    cardColumn->addWidget(_modeSection);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 0, 16, kCardBottom);
    bottom->addWidget(_card);
    // This row has to stay the last item of the column: relayout finds it by that position and
    // casts it without a check.
    column->addLayout(bottom);

    connect(_selector, &ProxySelectorController::openSheet, this, &DashboardView::nodeSheetRequested);
    // Hides the section when the mode is not visible and dims it when it is not usable. Setting a
    // null effect deletes the old one, so a new effect is made each time the section becomes
    // unusable, while one already in place is kept.
    auto syncMode = [this] {
        _modeSection->setVisible(_mode->visible());
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_modeSection->graphicsEffect());
        if (_mode->usable()) {
            _modeSection->setGraphicsEffect(nullptr);
        } else if (!effect) {
            effect = new QGraphicsOpacityEffect(_modeSection);
            effect->setOpacity(ModeController::kDimmedOpacity);
            _modeSection->setGraphicsEffect(effect);
        }
    };
    connect(_mode, &ModeController::changed, this, syncMode);
    // The signal reports only later changes, so the starting state is applied by hand.
    syncMode();

    auto syncStatus = [this] {
        const auto message = _connect->statusMessage();
        _statusMessage->setVisible(message.has_value());
        if (message) {
            const ui::Theme& theme = ui::Theme::of(this);
            QPalette palette = _statusMessage->palette();
            palette.setColor(QPalette::WindowText, theme.error());
            _statusMessage->setPalette(palette);
            _statusMessage->setFont(theme.font(ui::TextRole::bodyMedium));
            // At most two lines.
            const QFontMetrics m(_statusMessage->font());
            // Longer text is cut off at this height. With a line spacing of 20 px the limit is 42
            // px.
            _statusMessage->setMaximumHeight(m.lineSpacing() * 2 + 2);
            _statusMessage->setText(*message);
        }
        // Outside the condition because the same signal also covers running state, which decides
        // the accent even when there is no message.
        refreshAccent();
    };
    connect(_connect, &ConnectController::changed, this, syncStatus);
    // The message's colour and font are copied from the theme, so they must be set again when it
    // changes. The update makes paintEvent compare the background colours and redraw the gradient.
    connect(&ui::Theme::app(), &ui::Theme::changed, this, [this, syncStatus] {
        syncStatus();
        update();
    });
    syncStatus();

    container.value(providers::dashboardStateProvider, this, [this](const DashboardState& state) {
        // Other fields of the state change too; only a new content width is worth a layout.
        if (state.contentWidth != _contentWidth) {
            _contentWidth = state.contentWidth;
            relayout();
        }
    });
    // The first layout is requested directly, because the callback above does nothing while the
    // width equals its initial 0.
    relayout();
}

DashboardView::~DashboardView() = default;

namespace {
// Replaces whatever the slot holds. Old widgets are deleted at once, before the new one is added,
// so the widget passed in must not be the one already there. Taking an item out of a layout passes
// on its ownership, hence the separate deletes for widget and item.
void fillSlot(QWidget* slot, QWidget* widget)
{
    QLayout* layout = slot->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (widget) {
        widget->setParent(slot);
        layout->addWidget(widget);
    }
    // A hidden slot takes no space in the layout, so its margins vanish with it.
    slot->setVisible(widget != nullptr);
}

QWidget* slotWidget(QWidget* slot)
{
    QLayoutItem* item = slot->layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}
} // namespace

void DashboardView::setTopBanner(QWidget* widget) { fillSlot(_topSlot, widget); }

void DashboardView::setCardBanner(QWidget* widget) { fillSlot(_cardSlot, widget); }

QWidget* DashboardView::topBanner() const { return slotWidget(_topSlot); }

QWidget* DashboardView::cardBanner() const { return slotWidget(_cardSlot); }

void DashboardView::refreshAccent()
{
    const ui::Theme& theme = ui::Theme::of(this);
    // The tertiary colour needs both a running core and something to connect to; any other
    // combination falls back to the primary one.
    const QColor accent = _connect->running() && _connect->canConnect() ? theme.tertiary() : theme.primary();
    _card->setAccent(accent);
    _row->setAccent(accent);
    _subscription->setAccent(accent);
}

void DashboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Safe to repeat with the same sizes, as each branch sets everything the other one changes. The
// wide form follows the content width when it is known, while the compact row depends on the
// window alone, below 400 px.
void DashboardView::relayout()
{
    const QWidget* w = window();
    const double width = dashboardWidth(_contentWidth, w ? w->width() : 0);
    _wide = isWideDashboard(width);
    _button->setWide(_wide);
    _strip->setWide(_wide);
    _row->setCompact((w ? w->width() : this->width()) < 400);
    auto* bottom = static_cast<QHBoxLayout*>(layout()->itemAt(layout()->count() - 1)->layout());
    if (_wide) {
        // The 40 px are the two side margins of 20 set below. A view 1000 px wide gets a card of
        // 480, one 500 px wide a card of 460.
        _card->setFixedWidth(std::min(480, this->width() - 40));
        bottom->setContentsMargins(20, 0, 20, kCardBottom);
        bottom->setAlignment(_card, Qt::AlignHCenter);
    } else {
        // setFixedWidth pins both the minimum and the maximum, so both have to be released for the
        // card to fill the row again.
        _card->setMinimumWidth(0);
        _card->setMaximumWidth(QWIDGETSIZE_MAX);
        bottom->setContentsMargins(16, 0, 16, kCardBottom);
        bottom->setAlignment(_card, Qt::Alignment());
    }
}

// Drops the cached gradient while the page is hidden. The empty pixmap no longer matches the size
// test in paintEvent, so the next paint builds it anew.
void DashboardView::hideEvent(QHideEvent* event)
{
    // A window in the tray keeps no picture it can draw again.
    _background = QPixmap();
    QWidget::hideEvent(event);
}

void DashboardView::paintEvent(QPaintEvent* event)
{
    // The page's animations repaint small squares of it many times a second: the gradient is drawn once per size
    // and look, then copied.
    const ui::Theme& theme = ui::Theme::of(this);
    const qreal ratio = devicePixelRatioF();
    const QColor top = theme.surface();
    const QColor bottom = theme.surfaceContainerLow();
    // The pixmap is measured in device pixels: a view of 400 x 300 at ratio 1.5 needs 600 x 450.
    // The ratio is compared as well, since it decides how large the pixmap is drawn.
    if (_background.size() != size() * ratio || _background.devicePixelRatio() != ratio || _backgroundTop != top
        || _backgroundBottom != bottom) {
        _background = QPixmap(size() * ratio);
        // Set before the painter opens, so that the gradient and the filled rectangle can be given
        // in the widget's own coordinates.
        _background.setDevicePixelRatio(ratio);
        QPainter layer(&_background);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        layer.fillRect(rect(), g);
        // Remembered for the test above; otherwise a theme change at the same size would keep the
        // old colours.
        _backgroundTop = top;
        _backgroundBottom = bottom;
    }
    QPainter p(this);
    // One rectangle at a time: under a clip of several (the aura and the marquee repaint together) the raster
    // engine leaves its plain copy for a span fill that it hands to its thread pool, a wake-up of every pool thread
    // per frame.
    for (const QRect& r : event->region()) {
        p.setClipRect(r);
        p.drawPixmap(0, 0, _background);
    }
}

} // namespace korvel::dashboard
