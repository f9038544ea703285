#include "pages/dashboard/subscription_card.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/dashboard/subscription_card_loader.h"
#include "panel/checkout_runner.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "ui/theme.h"
#include "util/format.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvel::dashboard {

namespace {

constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kSoonDays = 7;

const l10n::AppLocalizations& texts() { return l10n::currentAppLocalizations(); }

QColor alpha(QColor c, double a)
{
    c.setAlphaF(a * c.alphaF());
    return c;
}

} // namespace

QString formatGigabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

bool stackActions(int count, double width) { return count > 2 || width < 360; }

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
    v.ratio = v.quota >= 1 ? std::clamp(static_cast<double>(v.used) / static_cast<double>(v.quota), 0.0, 1.0) : 0.0;
    if (expiry) {
        // Whole days, truncated toward zero.
        v.daysLeft = now.msecsTo(*expiry) / kDayMs;
        v.expiringSoon = v.daysLeft >= 0 && v.daysLeft <= kSoonDays;
        v.expired = v.daysLeft < 0;
    }
    v.urgent = v.expiringSoon || v.expired;
    const CardTone status = v.urgent ? CardTone::error : CardTone::accent;

    if (!expiry) {
        v.expiryText = texts().noExpired();
    } else if (now > *expiry) {
        v.expiryText = texts().expired();
    } else {
        v.expiryText = expiry->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    v.expiryTone = !info || !expiry || v.expiringSoon ? CardTone::error : status;
    v.usageTone = v.ratio > 0.9 ? CardTone::error : v.ratio > 0.7 ? CardTone::warning : status;
    v.usageText = formatGigabytes(v.used) + QStringLiteral(" / ") + formatGigabytes(v.quota);
    v.percentText = QString::number(std::lround(v.ratio * 100)) + QLatin1Char('%');
    if (expiry && info->resetDay && !v.expiringSoon && v.daysLeft >= 0) {
        v.resetText = texts().trafficResetDate(QString::number(*info->resetDay));
    }

    const bool noPlan = v.planId == 0;
    const bool expiryGiven = info && info->expiredAt && *info->expiredAt != 0;
    if (canShowStore && (noPlan || (expiryGiven && v.urgent))) {
        if (noPlan) {
            v.actions.append(
                {SubscriptionActionKind::renewOrBuy, texts().buyPlan(), QStringLiteral("shopping_cart"), false});
        } else {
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
    connect(&ui::Theme::app(), &ui::Theme::changed, this, qOverload<>(&QWidget::update));
}

void SubscriptionCard::setLoader(SubscriptionCardLoader* loader)
{
    _loader = loader;
    if (loader) {
        connect(loader, &SubscriptionCardLoader::changed, this, &SubscriptionCard::refresh);
    }
    refresh();
}

SubscriptionCard::Shown SubscriptionCard::shown() const
{
    if (_loader && _loader->loading()) {
        return Shown::loading;
    }
    if (_loader && _loader->failed()) {
        return Shown::error;
    }
    return Shown::data;
}

QRectF SubscriptionCard::retryRect() const
{
    const QFontMetricsF m(ui::Theme::of(this).font(ui::TextRole::labelLarge));
    const double w = m.horizontalAdvance(texts().retry()) + 18 + 6 + 24;
    return {width() - w, (52 - 34) / 2.0, w, 34};
}

void SubscriptionCard::setAccent(const QColor& accent)
{
    _accent = accent;
    update();
}

void SubscriptionCard::refresh()
{
    const QDateTime now = _now ? _now() : QDateTime::currentDateTime();
    const bool store = _canShowStore ? _canShowStore() : true;
    _view = subscriptionCardView(_info, now, store, panel::shouldShowResetTrafficButton(_info, now));
    // Only the renewal or purchase is offered here; the other actions belong to the commerce screens.
    _view.actions.erase(
        std::remove_if(_view.actions.begin(), _view.actions.end(),
                       [](const SubscriptionAction& a) { return a.kind != SubscriptionActionKind::renewOrBuy; }),
        _view.actions.end());
    setCursor(_view.actions.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (shown() == Shown::loading) {
        if (!_spin->isActive()) {
            _spin->start();
        }
    } else {
        _spin->stop();
    }
    updateGeometry();
    update();
}

QSize SubscriptionCard::sizeHint() const
{
    if (shown() != Shown::data) {
        return {320, 52};
    }
    int h = 44 + 22;
    if (_view.resetText) {
        h += 20;
    }
    if (!_view.actions.isEmpty()) {
        h += 44;
    }
    return {320, h};
}

QRectF SubscriptionCard::actionRect() const { return {0, 0, static_cast<double>(width()), 38}; }

void SubscriptionCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (shown() == Shown::error) {
        if (event->button() == Qt::LeftButton && retryRect().contains(event->position())) {
            _loader->retry();
        }
        return;
    }
    if (shown() == Shown::loading) {
        return;
    }
    if (!_view.actions.isEmpty() && event->button() == Qt::LeftButton && actionRect().contains(event->position())) {
        emit actionTriggered(_view.actions.first().kind);
    }
}

void SubscriptionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor accent = _accent.isValid() ? _accent : theme.primary();
    auto colour = [&](CardTone tone) {
        switch (tone) {
        case CardTone::error:
            return theme.error();
        case CardTone::warning:
            return QColor(0xFB, 0x8C, 0x00);
        case CardTone::accent:
            break;
        }
        return accent;
    };
    const double dpr = devicePixelRatioF();
    if (shown() == Shown::loading) {
        // A small spinner and "Loading..." centred in a box of 52.
        const QFont font = theme.font(ui::TextRole::bodyMedium);
        const QFontMetricsF m(font);
        const QString text = texts().loading();
        const double total = 16 + 8 + m.horizontalAdvance(text);
        const QPointF centre(width() / 2.0 - total / 2 + 8, 26);
        for (int i = 0; i < 12; ++i) {
            const double angle = (i * 30.0) * M_PI / 180.0;
            const int age = (_spinStep - i + 12) % 12;
            p.setPen(QPen(alpha(theme.primary(), 1.0 - age / 13.0), 1.6, Qt::SolidLine, Qt::RoundCap));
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
        p.drawText(QRectF(28, 0, retry.left() - 36, 52), Qt::AlignVCenter | Qt::AlignLeft,
                   m.elidedText(texts().loadUserInfoFailed(), Qt::ElideRight, retry.left() - 36));
        p.setPen(QPen(alpha(theme.outline(), 0.6), 1));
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
        const SubscriptionAction& action = _view.actions.first();
        const QRectF r = actionRect().adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fg = action.emphasised ? theme.onErrorContainer() : accent;
        p.setPen(QPen(action.emphasised ? alpha(fg, 0.55) : alpha(theme.outline(), 0.6), 1));
        p.setBrush(action.emphasised ? theme.errorContainer() : QColor(Qt::transparent));
        p.drawRoundedRect(r, 19, 19);
        QFont font = theme.font(ui::TextRole::labelLarge);
        const QFontMetricsF m(font);
        const int icon = 18;
        const QString label = m.elidedText(action.label, Qt::ElideRight, r.width() - icon - 40);
        const double total = icon + 8 + m.horizontalAdvance(label);
        double x = r.center().x() - total / 2;
        p.drawPixmap(QPointF(x, r.center().y() - icon / 2.0), assets::iconPixmap(action.icon, fg, icon, dpr));
        p.setFont(font);
        p.setPen(fg);
        p.drawText(QRectF(x + icon + 8, r.top(), total, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
        y += 44;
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
    const double usedWidth = std::min(cm.horizontalAdvance(used), half - icon - 8);
    p.drawPixmap(QPointF(width() - usedWidth - icon - 4, y + 2),
                 assets::iconPixmap(QStringLiteral("data_usage"), theme.onSurfaceVariant(), icon, dpr));
    p.drawText(QRectF(width() - usedWidth, y, usedWidth, cm.height()), Qt::AlignRight | Qt::AlignVCenter,
               cm.elidedText(used, Qt::ElideRight, usedWidth));
    y += cm.height() + 2;
    p.setFont(value);
    p.setPen(colour(_view.expiryTone));
    p.drawText(QRectF(0, y, half - 4, vm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               vm.elidedText(_view.expiryText, Qt::ElideRight, half - 4));
    p.setPen(colour(_view.usageTone));
    p.drawText(QRectF(half + 4, y, half - 4, vm.height()), Qt::AlignRight | Qt::AlignVCenter,
               vm.elidedText(_view.usageText, Qt::ElideLeft, half - 4));
    y = std::max(y + vm.height() + 6, 44.0 + (_view.actions.isEmpty() ? 0 : 44));

    // Usage: the percentage and a bar of 6.
    p.setFont(caption);
    const QColor usage = colour(_view.usageTone);
    p.setPen(usage);
    const double percentWidth = cm.horizontalAdvance(QStringLiteral("100%")) + 6;
    p.drawText(QRectF(0, y, percentWidth, 14), Qt::AlignLeft | Qt::AlignVCenter, _view.percentText);
    const QRectF track(percentWidth + 4, y + 4, width() - percentWidth - 4, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(usage, 0.16));
    p.drawRoundedRect(track, 3, 3);
    if (_view.ratio > 0) {
        p.setBrush(usage);
        p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(6.0, track.width() * _view.ratio), 6), 3, 3);
    }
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
