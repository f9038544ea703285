/*
 * Turns an account's subscription info and the current moment into a plain view struct, then lays
 * out and paints it as a card with action buttons. A change of the info or the loader runs
 * refresh, which rebuilds the view, matches the child buttons to its actions and asks for a new
 * height and a repaint. The layout function is shared by button placement, height calculation and
 * painting, so the buttons, the box behind them and the tiles below agree. Loading and error
 * states replace the data view and take its buttons away. Presses go out as a signal and then to
 * the actions object, if one is set.
 */
#include "pages/dashboard/subscription_card.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/dashboard/card_surface.h"
#include "pages/dashboard/subscription_card_actions.h"
#include "pages/dashboard/subscription_card_loader.h"
#include "pages/screen/readable_colour.h"
#include "panel/checkout_runner.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "ui/color_ext.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "util/format.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvel::dashboard {

namespace {

constexpr qint64 kDayMs = 86'400'000;
// Inclusive, and compared with whole days: with 7 days and 23 hours left the count is 7, so the
// subscription already counts as expiring soon.
constexpr qint64 kSoonDays = 7;
constexpr double kButtonHeight = 38;
constexpr double kCompactHeight = 36;
constexpr double kButtonGap = 6;
constexpr double kBoxPadding = 6;
// Between the actions and the tiles under them.
constexpr double kSectionGap = 12;

using l10n::texts;

} // namespace

QString formatGigabytes(qint64 bytes)
{
    // A gigabyte here is 1024 cubed bytes: 1610612736 gives "1.50 GB".
    return QString::number(static_cast<double>(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

// Two actions at exactly 360 may still stand side by side, if the labels fit.
bool stackActions(int count, double width) { return count > 2 || width < 360; }

// An empty list gives 0, which leaves the choice between row and column to stackActions.
double compactButtonNeed(const QList<SubscriptionAction>& actions, const QFont& compactFont)
{
    const QFontMetricsF m(compactFont);
    double need = 0;
    for (const SubscriptionAction& action : actions) {
        // The compact button's icon (16) and the room its painter keeps beside the label (32).
        need = std::max(need, std::ceil(m.horizontalAdvance(action.label)) + 16 + 32);
    }
    return need;
}

// For example, two actions at width 400 leave 388 inside the padding and 191 for each button, so
// they share a row in a box 48 high, unless compactNeed is above 191. Three at any width stack to
// 6 + 3 * 38 + 2 * 6 + 6 = 138. The returned list holds exactly count rectangles, which
// placeButtons relies on when it indexes them.
ActionLayout actionLayout(int count, double width, double compactNeed)
{
    ActionLayout layout;
    if (count <= 0) {
        return layout;
    }
    // A lone action returns before the box is set; the card's painter takes the empty box as the
    // sign to draw no frame.
    if (count == 1) {
        layout.buttons << QRectF(0, 0, width, kButtonHeight);
        layout.height = kButtonHeight;
        return layout;
    }
    const double inner = width - 2 * kBoxPadding;
    const double each = (inner - (count - 1) * kButtonGap) / count;
    if (stackActions(count, width) || each < compactNeed) {
        double y = kBoxPadding;
        for (int i = 0; i < count; ++i) {
            layout.buttons << QRectF(kBoxPadding, y, inner, kButtonHeight);
            y += kButtonHeight + kButtonGap;
        }
        // The loop leaves y one gap beyond the last button, so that gap comes off before the
        // bottom padding goes on.
        layout.height = y - kButtonGap + kBoxPadding;
    } else {
        layout.compact = true;
        for (int i = 0; i < count; ++i) {
            layout.buttons << QRectF(kBoxPadding + i * (each + kButtonGap), kBoxPadding, each, kCompactHeight);
        }
        layout.height = kCompactHeight + 2 * kBoxPadding;
    }
    layout.box = QRectF(0, 0, width, layout.height);
    return layout;
}

CardActionButton::CardActionButton(const SubscriptionAction& action, QWidget* parent)
    : QAbstractButton(parent), _action(action)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setText(action.label);
    // The painter may cut the label with an ellipsis; the tooltip still gives it whole.
    setToolTip(action.label);
    _spin = new QTimer(this);
    _spin->setInterval(80);
    connect(_spin, &QTimer::timeout, this, [this] {
        // One step per spoke: twelve steps of 80 ms make a turn in just under a second. The timer
        // runs only between setBusy(true) and setBusy(false).
        _spinStep = (_spinStep + 1) % 12;
        update();
    });
}

void CardActionButton::setAction(const SubscriptionAction& action)
{
    _action = action;
    setText(action.label);
    setToolTip(action.label);
    update();
}

void CardActionButton::setAccent(const QColor& accent)
{
    _accent = accent;
    update();
}

void CardActionButton::setCompact(bool compact)
{
    if (_compact != compact) {
        _compact = compact;
        // sizeHint depends on the compact flag, so a parent layout has to be told.
        updateGeometry();
        update();
    }
}

void CardActionButton::setBusy(bool busy)
{
    // syncButtons calls this for each button at each pass; without the early return a busy
    // button's timer would be restarted every time and its spinner would stall.
    if (_busy == busy) {
        return;
    }
    _busy = busy;
    // A disabled button takes no clicks, so the action can't be started again from here while it
    // runs.
    setEnabled(!busy);
    if (busy) {
        _spin->start();
    } else {
        _spin->stop();
    }
    update();
}

void CardActionButton::keyPressEvent(QKeyEvent* event)
{
    // QAbstractButton itself reacts to Space, not to these keys. Accepting the event keeps it from
    // travelling on to the parent, where it could set off something else.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize CardActionButton::sizeHint() const { return {160, static_cast<int>(_compact ? kCompactHeight : kButtonHeight)}; }

void CardActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor accent = _accent.isValid() ? _accent : theme.primary();
    // Half a pixel in on each side, so that the one-pixel outline falls within the widget instead
    // of being cut in half at its edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The urgent renewal's error container, toned down in dark like the other error blocks.
    const screen::ToneBlock urgent = screen::errorBlock(theme);
    QColor fg = _action.emphasised ? urgent.ink : accent;
    // A busy button is disabled too, but keeps its full colour so that the spinner stays visible;
    // the grey is for the other disabled cases.
    if (!isEnabled() && !_busy) {
        fg = ui::color_ext::scaleAlpha(theme.onSurface(), 0.38);
    }
    // Buying a plan is the one way forward for a user without one: its outline takes the accent, not the grey.
    const bool leads = _action.kind == SubscriptionActionKind::renewOrBuy && isEnabled();
    const QColor edge = _action.emphasised ? ui::color_ext::scaleAlpha(fg, 0.55)
                        : leads            ? ui::color_ext::scaleAlpha(accent, 0.8)
                                           : ui::color_ext::scaleAlpha(theme.outline(), 0.6);
    p.setPen(QPen(edge, leads && !_action.emphasised ? 1.5 : 1));
    p.setBrush(_action.emphasised ? urgent.fill : QColor(Qt::transparent));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // A translucent layer of the text colour over the shape marks hover, and a stronger one the
    // press.
    if (isDown() || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::color_ext::scaleAlpha(fg, isDown() ? 0.12 : 0.08));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    if (hasFocus()) {
        p.setPen(QPen(theme.primary(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
    }
    const QFont font = theme.font(_compact ? ui::TextRole::labelMedium : ui::TextRole::labelLarge);
    const QFontMetricsF m(font);
    const int icon = _compact ? 16 : 18;
    // The 32 is 12 of margin at each end plus 8 between icon and label. On a very narrow button
    // the room would turn negative, hence the floor of 0.
    const QString label = m.elidedText(_action.label, Qt::ElideRight, std::max(0.0, r.width() - icon - 32));
    const double total = icon + 8 + m.horizontalAdvance(label);
    // Centres icon and label as one group, but keeps at least 12 from the left edge when the label
    // fills the button.
    const double x = std::max(r.left() + 12, r.center().x() - total / 2);
    if (_busy) {
        const QPointF centre(x + icon / 2.0, r.center().y());
        for (int i = 0; i < 12; ++i) {
            const double angle = (i * 30.0) * M_PI / 180.0;
            // How many steps ago the spinner's head stood on this spoke. At step 3, spoke 3 has
            // age 0 and is opaque, spoke 2 has age 1, and spoke 4 has age 11 and is the faintest
            // at 2/13. Adding 12 keeps the left side of the modulo from going negative. With sine
            // for x and minus cosine for y, spoke 0 points up and the head runs clockwise.
            const int age = (_spinStep - i + 12) % 12;
            p.setPen(QPen(ui::color_ext::scaleAlpha(fg, 1.0 - age / 13.0), 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(centre + QPointF(std::sin(angle) * 3.5, -std::cos(angle) * 3.5),
                       centre + QPointF(std::sin(angle) * 7, -std::cos(angle) * 7));
        }
    } else {
        p.drawPixmap(QPointF(x, r.center().y() - icon / 2.0),
                     assets::iconPixmap(_action.icon, fg, icon, devicePixelRatioF()));
    }
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QRectF(x + icon + 8, r.top(), m.horizontalAdvance(label) + 2, r.height()),
               Qt::AlignVCenter | Qt::AlignLeft, label);
}

QColor cardToneColour(CardTone tone, const QColor& accent, const ui::Theme& theme)
{
    switch (tone) {
    case CardTone::error:
        return theme.error();
    case CardTone::warning:
        return screen::readableOn(QColor(0xFB, 0x8C, 0x00), floatingCardSurface(theme));
    // Leaves the switch for the return at the end, so that every path yields a colour.
    case CardTone::accent:
        break;
    }
    return accent;
}

// Depends on nothing but its arguments and the current language and time zone. Without info the
// figures stay at zero and the plan id at 0, which is treated as having no plan: the one possible
// action is then buying, and only with the store shown.
SubscriptionCardView subscriptionCardView(const std::optional<SubscribeInfo>& info, const QDateTime& now,
                                          bool canShowStore, bool resetOffered)
{
    SubscriptionCardView v;
    std::optional<QDateTime> expiry;
    if (info) {
        v.used = info->u + info->d;
        v.quota = info->transferEnable;
        v.planId = info->plan.id;
        if (info->expiredAt) {
            expiry = dateTimeFromUnixEpoch(*info->expiredAt);
        }
    }
    // A quota below 1 gives 0 and so avoids a division by zero; use beyond the quota is held at 1,
    // so the bar can't outgrow its track.
    v.ratio = v.quota >= 1 ? std::clamp(static_cast<double>(v.used) / static_cast<double>(v.quota), 0.0, 1.0) : 0.0;
    if (expiry) {
        // Whole days, truncated toward zero.
        v.daysLeft = now.msecsTo(*expiry) / kDayMs;
        // Because of the truncation, an expiry 12 hours ago still gives 0 and counts as expiring
        // soon; expired starts a full day after the moment, at -1. The two flags therefore exclude
        // each other.
        v.expiringSoon = v.daysLeft >= 0 && v.daysLeft <= kSoonDays;
        v.expired = v.daysLeft < 0;
    }
    v.urgent = v.expiringSoon || v.expired;
    const CardTone status = v.urgent ? CardTone::error : CardTone::accent;

    if (!expiry) {
        // The text goes by the exact moment, not by whole days, so it changes as soon as the
        // expiry passes, while the expired flag still waits for the day to be full.
        v.expiryText = texts().noExpired();
    } else if (now > *expiry) {
        v.expiryText = texts().expired();
    } else {
        v.expiryText = expiry->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    v.expiryTone = !info || !expiry || v.expiringSoon ? CardTone::error : status;
    // The limits are exclusive: 0.9 exactly is still a warning. At 0.7 or less the tone follows
    // the status, so a lightly used plan about to run out is shown in the error colour as well.
    v.usageTone = v.ratio > 0.9 ? CardTone::error : v.ratio > 0.7 ? CardTone::warning : status;
    v.usageText = formatGigabytes(v.used) + QStringLiteral(" / ") + formatGigabytes(v.quota);
    v.percentText = QString::number(std::lround(v.ratio * 100)) + QLatin1Char('%');
    // Together these conditions mean at least 8 whole days left: nearer to the end, or past it, no
    // reset date is promised.
    if (expiry && info->resetDay && !v.expiringSoon && v.daysLeft >= 0) {
        v.resetText = texts().trafficResetDate(QString::number(*info->resetDay));
    }

    const bool noPlan = v.planId == 0;
    v.figures = !noPlan;
    // An expiry stored as 0 still goes through the date arithmetic above, but doesn't count as
    // given here, so it can't bring up a renewal.
    const bool expiryGiven = info && info->expiredAt && *info->expiredAt != 0;
    // The order in which actions are appended is the order in which the buttons stand.
    if (canShowStore && (noPlan || (expiryGiven && v.urgent))) {
        if (noPlan) {
            v.actions.append(
                {SubscriptionActionKind::renewOrBuy, texts().buyPlan(), QStringLiteral("shopping_cart"), false});
        } else {
            // This branch is reached only when urgent, so the count lies between 1 and 7 in the
            // middle case, and the last case is a count of 0.
            const QString label = v.expired         ? texts().alreadyExpired()
                                  : v.daysLeft >= 1 ? texts().remainingDaysPrefix(QString::number(v.daysLeft))
                                                    : texts().todayExpired();
            v.actions.append({SubscriptionActionKind::renewOrBuy, label, QStringLiteral("autorenew"), true});
        }
    }
    if (resetOffered && !noPlan) {
        v.actions.append(
            {SubscriptionActionKind::resetTraffic, texts().resetTraffic(), QStringLiteral("refresh"), false});
    }
    // These conditions include those of the traffic reset above, so this action is never the only
    // one and always follows the reset.
    if (info && info->allowNewPeriod && canShowStore && !noPlan && resetOffered) {
        v.actions.append({SubscriptionActionKind::advanceNextPeriod, texts().advanceNextPeriod(),
                          QStringLiteral("event_repeat"), false});
    }
    return v;
}

SubscriptionCard::SubscriptionCard(state::Container& container, std::function<QDateTime()> now,
                                   std::function<bool()> canShowStore, QWidget* parent)
    : QWidget(parent), _container(container), _now(std::move(now)), _canShowStore(std::move(canShowStore))
{
    // The height is fixed to what the size hints report, so each change of content has to call
    // updateGeometry or the card keeps its old height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _spin = new QTimer(this);
    _spin->setInterval(80);
    connect(_spin, &QTimer::timeout, this, [this] {
        _spinStep = (_spinStep + 1) % 12;
        update();
    });
    container.value(providers::subscribeInfoProvider, this, [this](const std::optional<SubscribeInfo>& info) {
        _info = info;
        refresh();
    });
    // update is overloaded, so the version without arguments has to be picked by hand for the
    // connection.
    connect(&ui::Theme::app(), &ui::Theme::changed, this, qOverload<>(&QWidget::update));
}

// The card keeps a plain pointer and takes no ownership, so the loader has to live as long as the
// card may use it. Null is allowed and leaves the data view showing.
void SubscriptionCard::setLoader(SubscriptionCardLoader* loader)
{
    _loader = loader;
    if (loader) {
        connect(loader, &SubscriptionCardLoader::changed, this, &SubscriptionCard::refresh);
    }
    refresh();
}

void SubscriptionCard::setActions(SubscriptionCardActions* actions)
{
    _actions = actions;
    if (actions) {
        // The card reads nothing but the busy state from this object, so syncing the buttons is
        // enough and the view needn't be rebuilt.
        connect(actions, &SubscriptionCardActions::changed, this, &SubscriptionCard::syncButtons);
    }
    syncButtons();
}

void SubscriptionCard::press(SubscriptionActionKind kind)
{
    // The signal goes out before the action starts, and also when no actions object is set.
    emit actionTriggered(kind);
    if (_actions) {
        detached(_actions->trigger(kind), _actions);
    }
}

SubscriptionCard::Shown SubscriptionCard::shown() const
{
    // Loading is tested before failure, so the spinner wins if the loader reports both.
    if (_loader && _loader->loading()) {
        return Shown::loading;
    }
    if (_loader && _loader->failed()) {
        return Shown::error;
    }
    return Shown::data;
}

// Used both to paint the button and to test clicks, so the visible shape and the clickable one
// can't drift apart.
QRectF SubscriptionCard::retryRect() const
{
    const ui::Theme& theme = ui::Theme::of(this);
    const QFontMetricsF m(theme.font(ui::TextRole::labelLarge));
    // Label, 18 of icon, 6 between them and 12 of padding at each end.
    const double w = m.horizontalAdvance(texts().retry()) + 18 + 6 + 24;
    // Beside the message, not at the far edge of a wide block where it no longer reads as the message's.
    const double message =
        QFontMetricsF(theme.font(ui::TextRole::bodyMedium)).horizontalAdvance(texts().loadUserInfoFailed());
    // The message starts at 28, after the error icon, and 16 separates it from the button. With a
    // message 200 wide and a button of 88, the button starts at 244 in a card of 400, but at 212
    // in a card of 300, where the right edge limits it and the painter shortens the message.
    const double left = std::min(std::ceil(28 + message + 16), width() - w);
    return {left, (52 - 34) / 2.0, w, 34};
}

void SubscriptionCard::setAccent(const QColor& accent)
{
    // Kept as well as passed on, because syncButtons gives it to buttons created later.
    _accent = accent;
    for (CardActionButton* button : _buttons) {
        button->setAccent(accent);
    }
    update();
}

// Reuses buttons by position instead of building them anew, so that keyboard focus and hover
// survive a refresh. Outside the data view the wanted list is empty and all buttons go.
void SubscriptionCard::syncButtons()
{
    const QList<SubscriptionAction> wanted = shown() == Shown::data ? _view.actions : QList<SubscriptionAction>();
    while (_buttons.size() > wanted.size()) {
        delete _buttons.takeLast();
    }
    for (int i = 0; i < wanted.size(); ++i) {
        if (i < _buttons.size()) {
            if (!(_buttons[i]->action() == wanted[i])) {
                _buttons[i]->setAction(wanted[i]);
            }
            continue;
        }
        auto* button = new CardActionButton(wanted[i], this);
        button->setAccent(_accent);
        // The kind is read at the moment of the click, not captured, because setAction may since
        // have given this button another action.
        connect(button, &QAbstractButton::clicked, this, [this, button] { press(button->action().kind); });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        button->show();
        _buttons << button;
    }
    // Runs over all buttons, the reused ones too, so a button that has changed from the running
    // action to another loses its spinner.
    for (CardActionButton* button : _buttons) {
        button->setBusy(_actions && _actions->advancing()
                        && button->action().kind == SubscriptionActionKind::advanceNextPeriod);
    }
    placeButtons();
}

void SubscriptionCard::placeButtons()
{
    // Needs the view to be current, since the compact width comes from its labels; hence refresh
    // replaces the view before it syncs the buttons.
    const ActionLayout layout = actionLayout(static_cast<int>(_buttons.size()), width(), compactNeed());
    for (int i = 0; i < _buttons.size(); ++i) {
        _buttons[i]->setCompact(layout.compact);
        _buttons[i]->setGeometry(layout.buttons.at(i).toRect());
    }
}

void SubscriptionCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
    // Only a change of width asks for a new height. The height change that follows doesn't ask
    // again, which would set off another round of layout.
    if (!_buttons.isEmpty() && event->oldSize().width() != event->size().width()) {
        // Two actions stack below 360, which changes the block's height.
        updateGeometry();
    }
}

void SubscriptionCard::refresh()
{
    const QDateTime now = _now ? _now() : QDateTime::currentDateTime();
    const bool store = _canShowStore ? _canShowStore() : true;
    // Has to come first: syncing the buttons and working out the height both read the view.
    _view = subscriptionCardView(_info, now, store, panel::shouldShowResetTrafficButton(_info, now));
    syncButtons();
    if (shown() == Shown::loading) {
        // Starting a running QTimer restarts its interval, so frequent refreshes would hold the
        // spinner back.
        if (!_spin->isActive()) {
            _spin->start();
        }
    } else {
        _spin->stop();
    }
    updateGeometry();
    update();
}

double SubscriptionCard::compactNeed() const
{
    // The font has to be the one the compact button paints with, or the measured need would not
    // match the label.
    return compactButtonNeed(_view.actions, ui::Theme::of(this).font(ui::TextRole::labelMedium));
}

// Mirrors the vertical steps of paintEvent, so the two must be changed together. For example,
// figures with a reset line and two actions side by side take 66 + 20 + 48 + 12 = 146.
int SubscriptionCard::heightForWidth(int width) const
{
    if (shown() != Shown::data) {
        return 52;
    }
    double h = 0;
    if (_view.figures) {
        h = 44 + 22;
        if (_view.resetText) {
            h += 20;
        }
    }
    if (!_view.actions.isEmpty()) {
        // The gap separates the actions from the tiles, so it falls away when no figures follow.
        h += actionLayout(static_cast<int>(_view.actions.size()), width, compactNeed()).height
             + (_view.figures ? kSectionGap : 0);
    }
    return static_cast<int>(std::ceil(h));
}

QSize SubscriptionCard::sizeHint() const { return {320, heightForWidth(width() > 0 ? width() : 320)}; }

void SubscriptionCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (shown() == Shown::error) {
        if (event->button() == Qt::LeftButton && retryRect().contains(event->position())) {
            // The error view is shown only when a loader is set, so the pointer can't be null
            // here.
            _loader->retry();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Paints one of three views and returns early from the first two. The action buttons are child
// widgets that paint themselves over the shared box drawn here.
void SubscriptionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor accent = _accent.isValid() ? _accent : theme.primary();
    auto colour = [&](CardTone tone) { return cardToneColour(tone, accent, theme); };
    const double dpr = devicePixelRatioF();
    if (shown() == Shown::loading) {
        // A small spinner and "Loading..." centred in a box of 52.
        const QFont font = theme.font(ui::TextRole::bodyMedium);
        const QFontMetricsF m(font);
        const QString text = texts().loading();
        const double total = 16 + 8 + m.horizontalAdvance(text);
        // The spinner takes 16, so its centre lies 8 inside the group's left end; the text starts
        // 16 to the right of the centre, which leaves a gap of 8.
        const QPointF centre(width() / 2.0 - total / 2 + 8, 26);
        for (int i = 0; i < 12; ++i) {
            const double angle = (i * 30.0) * M_PI / 180.0;
            const int age = (_spinStep - i + 12) % 12;
            p.setPen(
                QPen(ui::color_ext::scaleAlpha(theme.primary(), 1.0 - age / 13.0), 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(centre + QPointF(std::sin(angle) * 4, -std::cos(angle) * 4),
                       centre + QPointF(std::sin(angle) * 7.5, -std::cos(angle) * 7.5));
        }
        p.setFont(font);
        p.setPen(theme.onSurfaceVariant());
        p.drawText(QRectF(centre.x() + 16, 0, m.horizontalAdvance(text) + 2, 52), Qt::AlignVCenter | Qt::AlignLeft,
                   text);
        return;
    }
    if (shown() == Shown::error) {
        const QRectF retry = retryRect();
        p.drawPixmap(QPointF(0, 26 - 10), assets::iconPixmap(QStringLiteral("error"), theme.error(), 20, dpr));
        const QFont font = theme.font(ui::TextRole::bodyMedium);
        p.setFont(font);
        p.setPen(theme.onSurface());
        const QFontMetricsF m(font);
        // The message starts at 28 and stops 8 short of the button, which makes 36 to take off.
        p.drawText(QRectF(28, 0, retry.left() - 36, 52), Qt::AlignVCenter | Qt::AlignLeft,
                   m.elidedText(texts().loadUserInfoFailed(), Qt::ElideRight, retry.left() - 36));
        p.setPen(QPen(ui::color_ext::scaleAlpha(theme.outline(), 0.6), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(retry.adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
        p.drawPixmap(QPointF(retry.left() + 12, retry.center().y() - 9),
                     assets::iconPixmap(QStringLiteral("refresh"), accent, 18, dpr));
        const QFont label = theme.font(ui::TextRole::labelLarge);
        p.setFont(label);
        p.setPen(accent);
        p.drawText(retry.adjusted(12 + 18 + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, texts().retry());
        return;
    }
    double y = 0;
    if (!_view.actions.isEmpty()) {
        const ActionLayout layout = actionLayout(static_cast<int>(_view.actions.size()), width(), compactNeed());
        if (!layout.box.isEmpty()) {
            // The buttons' shared box.
            p.setPen(QPen(ui::color_ext::scaleAlpha(theme.outlineVariant(), 0.8), 1));
            p.setBrush(ui::color_ext::scaleAlpha(theme.surfaceContainerHighest(), theme.isDark() ? 0.45 : 0.6));
            p.drawRoundedRect(layout.box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        }
        y += layout.height + kSectionGap;
    }
    // Without a plan the card ends with its actions, and heightForWidth counts no tiles either.
    if (!_view.figures) {
        return;
    }

    // Two tiles: expiry on the left, traffic used on the right.
    const QFont caption = theme.font(ui::TextRole::labelSmall);
    QFont value = theme.font(ui::TextRole::titleSmall);
    value.setWeight(QFont::DemiBold);
    const QFontMetricsF cm(caption);
    const QFontMetricsF vm(value);
    const double half = width() / 2.0;
    const int icon = 14;
    p.setFont(caption);
    p.setPen(theme.onSurfaceVariant());
    p.drawPixmap(QPointF(0, y + 2),
                 assets::iconPixmap(QStringLiteral("calendar_today"), theme.onSurfaceVariant(), icon, dpr));
    p.drawText(QRectF(icon + 4, y, half - icon - 8, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               cm.elidedText(texts().expirationTime(), Qt::ElideRight, half - icon - 8));
    const QString used = texts().alreadyTraffic();
    // Capped so that the right caption and its icon begin no further left than half + 4, while the
    // left caption ends at half - 4: the two can't overlap.
    const double usedWidth = std::min(cm.horizontalAdvance(used), half - icon - 8);
    p.drawPixmap(QPointF(width() - usedWidth - icon - 4, y + 2),
                 assets::iconPixmap(QStringLiteral("pie_chart"), theme.onSurfaceVariant(), icon, dpr));
    p.drawText(QRectF(width() - usedWidth, y, usedWidth, cm.height()), Qt::AlignRight | Qt::AlignVCenter,
               cm.elidedText(used, Qt::ElideRight, usedWidth));
    y += cm.height() + 2;
    p.setFont(value);
    p.setPen(colour(_view.expiryTone));
    p.drawText(QRectF(0, y, half - 4, vm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               vm.elidedText(_view.expiryText, Qt::ElideRight, half - 4));
    p.setPen(colour(_view.usageTone));
    // Cut from the left, so the quota at the end of the text stays readable longest.
    p.drawText(QRectF(half + 4, y, half - 4, vm.height()), Qt::AlignRight | Qt::AlignVCenter,
               vm.elidedText(_view.usageText, Qt::ElideLeft, half - 4));
    const double actionsHeight =
        _view.actions.isEmpty()
            ? 0.0
            : actionLayout(static_cast<int>(_view.actions.size()), width(), compactNeed()).height + kSectionGap;
    // The bar starts 44 below the actions, as heightForWidth assumes; a taller font pushes it
    // further down instead of letting the values run into it.
    y = std::max(y + vm.height() + 6, 44.0 + actionsHeight);

    // Usage: the percentage and a bar of 6.
    p.setFont(caption);
    const QColor usage = colour(_view.usageTone);
    p.setPen(usage);
    // Measured for the widest usual text, not the current one, so the bar's left end stays put as
    // the percentage grows from one digit to three.
    const double percentWidth = cm.horizontalAdvance(QStringLiteral("100%")) + 6;
    p.drawText(QRectF(0, y, percentWidth, 14), Qt::AlignLeft | Qt::AlignVCenter, _view.percentText);
    const QRectF track(percentWidth + 4, y + 4, width() - percentWidth - 4, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color_ext::scaleAlpha(usage, 0.16));
    p.drawRoundedRect(track, 3, 3);
    if (_view.ratio > 0) {
        p.setBrush(usage);
        // At least as wide as the bar is high, so the rounded ends stay round: 1% of a track of
        // 300 would be 3, and 6 is drawn. A ratio of 0 draws no fill at all.
        p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(6.0, track.width() * _view.ratio), 6), 3, 3);
    }
    // The same 20 that heightForWidth adds for the reset line.
    y += 20;
    if (_view.resetText) {
        p.drawPixmap(QPointF(0, y + 1),
                     assets::iconPixmap(QStringLiteral("schedule"), theme.onSurfaceVariant(), 12, dpr));
        p.setPen(theme.onSurfaceVariant());
        p.drawText(QRectF(16, y, width() - 16, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   cm.elidedText(*_view.resetText, Qt::ElideRight, width() - 16));
    }
}

} // namespace korvel::dashboard
