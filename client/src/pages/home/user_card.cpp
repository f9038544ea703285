/*
 * Turns account and subscription data into display values and draws them as a card of child
 * widgets. The work has two halves. userCardValues is a plain calculation over its input,
 * including the current time, and settles every amount, tone, text and button flag. UserCard
 * stores that result in setValues and rebuilds its children from it, reading no account data of
 * its own. Presses leave as signals, so the card changes only when the owner calls setValues
 * again. Each rebuild replaces the widgets, so pointers taken from parts() earlier must be fetched
 * anew.
 */
#include "pages/home/user_card.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "pages/home/elided_line.h"
#include "pages/home/tone_button.h"
#include "pages/screen/readable_colour.h"
#include "ui/button.h"
#include "ui/color_ext.h"
#include "ui/theme.h"
#include "util/format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvel::home {

namespace {

// Milliseconds in a day, the divisor that turns the time until expiry into whole days.
constexpr qint64 kDayMs = 86'400'000;
// Inclusive limit on truncated days: with 7 days and 20 hours left the count is 7 and the warning
// shows, with 8 full days it does not.
constexpr qint64 kWarningDays = 7;
constexpr QRgb kDeepOrange = 0xFFE65100;
constexpr int kRadius = 28;
// The header band's tint of the accent at its strongest, a chip's own tint over it, and the usage bar's track.
constexpr double kBandTint = 0.22;
// Used twice in chip, for the painted background and for the colour its text is measured against,
// so the two stay in step.
constexpr double kChipTint = 0.14;
constexpr double kTrackTint = 0.15;

using l10n::texts;

// The primary case leaves the switch and shares the final return, so there is no default and a
// compiler can point out a tone added later without a case. The warning orange is fixed, while the
// other two follow the theme.
QColor toneColor(UserCardTone tone, const ui::Theme& theme)
{
    switch (tone) {
    case UserCardTone::error:
        return theme.color(ui::ColorRole::error);
    case UserCardTone::warning:
        return QColor::fromRgba(kDeepOrange);
    case UserCardTone::primary:
        break;
    }
    return theme.color(ui::ColorRole::primary);
}

// The parent must not be null, since the font comes from its theme. The plain text format keeps an
// e-mail or plan name that contains tags from being rendered as markup.
QLabel* text(const QString& value, ui::TextRole role, const QColor& color, QWidget* parent, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(value);
    QFont font = ui::Theme::of(parent).font(role);
    if (bold) {
        font.setBold(true);
    }
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The parent is dereferenced for its pixel ratio, so it must exist. The pixmap is made for that
// ratio while the label's fixed size stays in logical pixels.
QLabel* icon(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(assets::iconPixmap(name, color, size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// The header band: a diagonal gradient of the accent colour behind the avatar, e-mail, plan and expiry.
class HeaderBand : public QWidget {
public:
    HeaderBand(QColor accent, QWidget* parent) : QWidget(parent), _accent(std::move(accent)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The tint runs from the top left corner at 22% down to 6% at the bottom right, following
        // the widget's current size on each paint.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, ui::color_ext::withAlphaF(_accent, kBandTint));
        gradient.setColorAt(1, ui::color_ext::withAlphaF(_accent, 0.06));
        // Rounded at the top to follow the card's corners.
        const QRectF area = rect();
        // The card's layout leaves a one-pixel margin, so the band lies one pixel inside the
        // outline and needs a radius of 27 to stay concentric with the card's 28.
        const double r = kRadius - 1;
        QPainterPath path;
        path.moveTo(area.left(), area.bottom());
        path.lineTo(area.left(), area.top() + r);
        // Qt counts angles anticlockwise from three o'clock, so starting at 180 and sweeping -90
        // goes from the left edge up to the top. The second arc goes on from 90 down to 0 at the
        // right edge. The bottom corners stay square because the next strip or panel joins there.
        path.arcTo(QRectF(area.left(), area.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(area.right() - r, area.top());
        path.arcTo(QRectF(area.right() - 2 * r, area.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(area.right(), area.bottom());
        path.closeSubpath();
        painter.fillPath(path, gradient);
    }

private:
    QColor _accent;
};

// A small rounded chip of the accent on the header band; its text reads on the band's strongest tint.
QLabel* chip(const QString& value, const QColor& accent, const QColor& card, QWidget* parent)
{
    // Contrast has to be judged against an opaque colour, so the layers are flattened first: the
    // card, then the band's 22% of accent, then the chip's own 14%.
    const QColor under = ui::color_ext::blend(ui::color_ext::blend(card, accent, kBandTint), accent, kChipTint);
    auto* label = text(value, ui::TextRole::labelMedium, screen::readableOn(accent, under), parent, true);
    label->setContentsMargins(8, 2, 8, 2);
    label->setAutoFillBackground(false);
    // The HexArgb form carries the alpha into the style sheet. The default name() drops it and
    // would give a chip of solid accent, on which text chosen for the pale tint would not read.
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 9px; }")
                             .arg(ui::color_ext::withAlphaF(accent, kChipTint).name(QColor::HexArgb)));
    return label;
}

// The 13-pixel bar with the percentage inside it at the right end.
class UsageBar : public QWidget {
public:
    // The ratio is expected within 0 to 1, as userCardValues clamps it; the painting does not
    // limit it at the upper end. onBar says whether the percentage is coloured for the fill or for
    // the pale track.
    UsageBar(double ratio, QColor color, QString percent, bool onBar, QWidget* parent)
        : QWidget(parent), _ratio(ratio), _color(std::move(color)), _percent(std::move(percent)), _onBar(onBar)
    {
        setFixedHeight(13);
        setMinimumWidth(60);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = rect();
        const double radius = track.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::color_ext::withAlphaF(_color, kTrackTint));
        painter.drawRoundedRect(track, radius, radius);
        if (_ratio > 0) {
            QRectF fill = track;
            // The fill is at least as wide as it is high, so its ends remain round. On a 200-pixel
            // bar a ratio of 0.01 would be 2 pixels wide and is drawn as a 13-pixel dot. A ratio
            // of 0 skips the fill altogether.
            fill.setWidth(std::max(track.height(), track.width() * _ratio));
            painter.setBrush(_color);
            painter.drawRoundedRect(fill, radius, radius);
        }
        QFont font = ui::Theme::of(this).font(ui::TextRole::labelSmall);
        // A fixed pixel size overrides the theme's own, because the text has to fit the bar's
        // fixed height of 13 pixels.
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        // The inset of 10 pixels keeps the last character clear of the rounded end.
        const QRectF textRect = track.adjusted(0, 0, -10, 0);
        if (_onBar) {
            // White with a shadow on a deep fill; the dark theme's light fills take dark text.
            const QColor white(Qt::white);
            const QColor black(Qt::black);
            // The better of black and white is picked by contrast with the fill, and a tie goes to
            // white. The shadow is drawn before the white text so that the text lands on top of
            // it.
            if (ui::color_ext::contrastRatio(white, _color) >= ui::color_ext::contrastRatio(black, _color)) {
                painter.setPen(QColor(0, 0, 0, 90));
                painter.drawText(textRect.translated(0.5, 0.8), Qt::AlignRight | Qt::AlignVCenter, _percent);
                painter.setPen(white);
            } else {
                painter.setPen(black);
            }
        } else {
            painter.setPen(_color);
        }
        painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, _percent);
    }

private:
    double _ratio;
    QColor _color;
    QString _percent;
    bool _onBar;
};

// The row takes over trailing, which may be null, by making it its own child. The widget itself is
// unchanged, so a pointer to it kept in Parts still refers to what is on screen.
QWidget* infoRow(const QString& iconName, const QString& title, QWidget* trailing, QWidget* parent)
{
    const ui::Theme& theme = ui::Theme::of(parent);
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(icon(iconName, theme.color(ui::ColorRole::onSurfaceVariant), 18, row));
    layout->addWidget(text(title, ui::TextRole::bodyMedium, theme.color(ui::ColorRole::onSurfaceVariant), row));
    // The stretch takes the spare width and so pushes the trailing value to the right edge.
    layout->addStretch(1);
    if (trailing) {
        trailing->setParent(row);
        layout->addWidget(trailing);
    }
    return row;
}

// The line is the frame's own background: one pixel high, filled from the Window colour. Without
// autoFillBackground the palette colour would not be painted.
QFrame* hairline(const QColor& color, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    return line;
}

} // namespace

ToneColors renewColors(const ui::Theme& theme)
{
    const screen::ToneBlock block = screen::errorBlock(theme);
    return {block.fill, block.ink, ui::color_ext::withAlphaF(theme.color(ui::ColorRole::error), 0.5)};
}

// A local part abc with the domain labels xyz, co and uk gives "a****z.co.uk". The mask is four
// stars whatever the length, so it does not tell how long the address is. A domain without a dot
// adds nothing after the stars, and text that does not split into exactly two parts at the @ is
// returned unchanged.
QString maskEmail(const QString& email)
{
    if (email.isEmpty()) {
        return {};
    }
    const QStringList parts = email.split(QLatin1Char('@'));
    if (parts.size() != 2) {
        return email;
    }
    const QString first = parts[0].isEmpty() ? QString() : parts[0].left(1);
    const QStringList labels = parts[1].split(QLatin1Char('.'));
    QString last;
    QString suffix;
    if (labels.size() >= 2) {
        if (!labels[0].isEmpty()) {
            last = labels[0].right(1);
        }
        suffix = QLatin1Char('.') + labels.mid(1).join(QLatin1Char('.'));
    }
    return first + QStringLiteral("****") + last + suffix;
}

QString formatTraffic(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

// No expiry at all is its own case, apart from a past one. The comparison is strict, so at the
// exact moment of expiry the date is still shown.
QString formatExpiredAt(const std::optional<qint64>& expiredAt, const QDateTime& now)
{
    if (!expiredAt) {
        return texts().noExpired();
    }
    const QDateTime expiry = dateTimeFromUnixEpoch(*expiredAt);
    if (now > expiry) {
        return texts().expired();
    }
    // Converted to local time before the date is taken, since near midnight the calendar day can
    // differ between zones.
    return expiry.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// 1999 cents with the symbol "$" give "$19.99". The symbol goes in front of the whole number, sign
// included, so -500 gives "$-5.00".
QString formatMoney(const QString& symbol, qint64 cents)
{
    return symbol + QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}

// Needs neither a widget nor a clock, as the time comes in with the input. A missing user or
// subscription is allowed and leaves the matching fields at their defaults or fallback texts.
UserCardValues userCardValues(const UserCardInput& input)
{
    UserCardValues v;
    const std::optional<SubscribeInfo>& info = input.subscription;
    if (info) {
        v.used = info->u + info->d;
        v.quota = info->transferEnable;
        v.planId = info->plan.id;
    }
    // The plan id decides, not the presence of a subscription: one whose plan id is 0 counts as
    // having no plan.
    v.hasPlan = v.planId != 0;
    // A quota below 1 would divide by zero or turn negative, so it gives 0. Use above the quota is
    // capped: 120 GB of 100 GB gives a ratio of 1 and "100%", while usageText still shows the real
    // 120.00 GB.
    v.ratio = v.quota < 1 ? 0.0 : std::clamp(static_cast<double>(v.used) / static_cast<double>(v.quota), 0.0, 1.0);
    // Both limits are strict, so exactly 0.9 is still a warning and exactly 0.7 still primary. The
    // tone uses the unrounded ratio: 0.904 reads "90%" but already takes the error tone.
    v.usageTone = v.ratio > 0.9 ? UserCardTone::error : v.ratio > 0.7 ? UserCardTone::warning : UserCardTone::primary;
    // Halves away from zero.
    v.percentText = QString::number(std::lround(v.ratio * 100)) + QLatin1Char('%');
    v.percentOnBar = v.ratio > 0.85;

    // Without an expiry daysLeft stays 0, which would look like expiring today, so later tests ask
    // hasExpiry as well. Because the fraction is cut toward zero, 12 hours ahead and 12 hours past
    // both give 0; the count turns negative only a full day after expiry.
    const bool hasExpiry = info && info->expiredAt;
    if (hasExpiry) {
        // Whole days, the fraction cut off toward zero.
        v.daysLeft = input.now.msecsTo(dateTimeFromUnixEpoch(*info->expiredAt)) / kDayMs;
    }
    // An expiry already past has 0 or fewer days and so falls under the warning too.
    v.expiryWarning = hasExpiry && v.daysLeft <= kWarningDays;
    v.accent = v.expiryWarning ? UserCardTone::error : UserCardTone::primary;

    const QString email = input.user ? input.user->email : QString();
    // The letter comes from the unmasked address and stays the same when the e-mail is hidden.
    v.avatarLetter = email.isEmpty() ? QStringLiteral("?") : email.left(1).toUpper();
    v.email = input.emailVisible ? email : maskEmail(email);
    v.emailVisible = input.emailVisible;
    v.planText = info && !info->plan.name.isEmpty() ? info->plan.name : texts().noSubscription();
    v.expiryText = formatExpiredAt(info ? info->expiredAt : std::nullopt, input.now);
    v.usageText = formatTraffic(v.used) + QStringLiteral(" / ") + formatTraffic(v.quota);
    // A missing limit and a limit of 0 differ: the first leaves the devices row out, the second
    // reads as unlimited. A missing count of addresses in use is shown as 0.
    if (info && info->deviceLimit) {
        const QString limit = *info->deviceLimit == 0 ? texts().unlimited() : QString::number(*info->deviceLimit);
        v.devicesText = QString::number(info->aliveIp.value_or(0)) + QStringLiteral(" / ") + limit;
    }
    // Within the last seven days, or after expiry, the reset date is withheld, so this line and
    // the expiry warning do not appear together.
    if (hasExpiry && info->resetDay && v.daysLeft > kWarningDays) {
        v.resetText = texts().trafficResetDate(QString::number(*info->resetDay));
    }
    if (input.user) {
        v.balanceText = formatMoney(input.currencySymbol, input.user->balance);
    }

    const bool resetOffered = input.resetOffered && v.hasPlan;
    // Without the store no button is offered, whatever the plan's state. With it, renew and reset
    // both require a plan and may appear together, while buy appears only when there is none.
    if (input.canShowStore && (!v.hasPlan || v.expiryWarning || resetOffered)) {
        // With 5 and a half days left daysLeft is 5 and the label counts the days; 0 reads as
        // today, and a negative count as already expired.
        if (v.hasPlan && v.expiryWarning) {
            v.renewText = v.daysLeft < 0    ? texts().alreadyExpired()
                          : v.daysLeft == 0 ? texts().todayExpired()
                                            : texts().remainingDaysPrefix(QString::number(v.daysLeft));
        }
        v.showReset = resetOffered;
        v.showBuy = !v.hasPlan;
    }
    return v;
}

// The one-pixel margins leave the outline drawn by paintEvent uncovered by the children. The first
// rebuild uses default values, so the e-mail line, the eye and the plan chip exist before
// setValues is called.
UserCard::UserCard(QWidget* parent) : QWidget(parent), _layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("userCard"));
    _layout->setContentsMargins(1, 1, 1, 1);
    _layout->setSpacing(0);
    rebuild();
}

void UserCard::setValues(const UserCardValues& values)
{
    _values = values;
    rebuild();
}

void UserCard::paintEvent(QPaintEvent*)
{
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset places the outline on whole
    // pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme.color(ui::ColorRole::outlineVariant), 1));
    painter.setBrush(theme.color(ui::ColorRole::surfaceContainerLow));
    painter.drawRoundedRect(box, kRadius, kRadius);
}

void UserCard::rebuild()
{
    // Later: a press on one of these widgets may be what asked for the rebuild.
    while (QLayoutItem* item = _layout->takeAt(0)) {
        // Hiding and detaching take the old widget off the card at once, while deleteLater keeps
        // it alive until control returns to the event loop. Its inner rows and buttons are its
        // children and go with it.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands the item to the caller. Deleting it frees only the layout's entry, not the
        // widget, which is dealt with above.
        delete item;
    }
    // Cleared before building, so no pointer to a discarded widget remains and the parts skipped
    // below read as null.
    _parts = {};
    const ui::Theme& theme = ui::Theme::of(this);
    const UserCardValues& v = _values;
    const QColor accent = toneColor(v.accent, theme);
    const QColor muted = theme.color(ui::ColorRole::onSurfaceVariant);
    const QColor onSurface = theme.color(ui::ColorRole::onSurface);
    // This must be the role paintEvent fills the card with, because the chips and the usage
    // figures choose readable colours against it.
    const QColor card = theme.color(ui::ColorRole::surfaceContainerLow);

    // Header band, clipped to the card's top corners by its own margins.
    auto* header = new HeaderBand(accent, this);
    header->setObjectName(QStringLiteral("userCardHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(18, 18, 18, 16);
    headerLayout->setSpacing(12);
    auto* avatar = text(v.avatarLetter, ui::TextRole::titleMedium, theme.color(ui::ColorRole::onPrimary), header, true);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(40, 40);
    // A radius of 20 is half the fixed size of 40, which makes the avatar a circle.
    avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 20px; }").arg(accent.name()));
    headerLayout->addWidget(avatar, 0, Qt::AlignTop);

    auto* who = new QVBoxLayout;
    who->setSpacing(6);
    auto* emailRow = new QHBoxLayout;
    emailRow->setSpacing(2);
    auto* email = new ElidedLine(v.email, header);
    QFont emailFont = theme.font(ui::TextRole::titleSmall);
    emailFont.setBold(true);
    email->setFont(emailFont);
    QPalette emailPalette = email->palette();
    emailPalette.setColor(QPalette::WindowText, onSurface);
    email->setPalette(emailPalette);
    email->setObjectName(QStringLiteral("userCardEmail"));
    _parts.email = email;
    emailRow->addWidget(email);
    // The icon shows the present state, an open eye while the address is readable. A press only
    // asks for the change; the owner flips emailVisible and passes new values in.
    auto* eye = new ui::IconButton(
        ui::IconButtonKind::standard,
        assets::icon(v.emailVisible ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), muted), header);
    eye->setObjectName(QStringLiteral("userCardEye"));
    _parts.eye = eye;
    eye->setIconSize(QSize(16, 16));
    eye->setFixedSize(28, 28);
    connect(eye, &QToolButton::clicked, this, &UserCard::emailToggleRequested);
    emailRow->addWidget(eye);
    // The eye follows the address; the room left over stays after both.
    emailRow->addStretch(1);
    who->addLayout(emailRow);
    auto* planRow = new QHBoxLayout;
    planRow->setSpacing(0);
    // The verified mark only beside a plan's name, not beside "No subscription".
    auto* plan = chip(v.hasPlan ? QStringLiteral("✓ ") + v.planText : v.planText, accent, card, header);
    plan->setObjectName(QStringLiteral("userCardPlan"));
    _parts.plan = plan;
    planRow->addWidget(plan);
    planRow->addStretch(1);
    who->addLayout(planRow);
    // The stretch factor gives this column the spare width and keeps the expiry column at the
    // right edge.
    headerLayout->addLayout(who, 1);

    // Without a plan the expiry and the usage have nothing to tell ("Infinite" beside "No subscription"): the card
    // offers the plans instead.
    if (v.hasPlan) {
        auto* expiry = new QVBoxLayout;
        expiry->setSpacing(6);
        auto* expiryTitle = text(texts().expirationTime(), ui::TextRole::labelSmall, muted, header);
        expiryTitle->setAlignment(Qt::AlignRight);
        expiry->addWidget(expiryTitle, 0, Qt::AlignRight);
        auto* expiryChip = chip(v.expiryText, accent, card, header);
        expiryChip->setObjectName(QStringLiteral("userCardExpiry"));
        _parts.expiry = expiryChip;
        expiry->addWidget(expiryChip, 0, Qt::AlignRight);
        headerLayout->addLayout(expiry);
    }
    _layout->addWidget(header);

    // Wallet strip.
    if (v.balanceText) {
        // The strip depends only on the balance, so a user without a plan still gets it, together
        // with the recharge button. It brings its own line above and below.
        _layout->addWidget(hairline(theme.color(ui::ColorRole::outlineVariant), this));
        auto* strip = new QWidget(this);
        strip->setObjectName(QStringLiteral("walletStrip"));
        strip->setAutoFillBackground(true);
        QPalette palette = strip->palette();
        // A translucent window colour lets the card's surface show through, so the strip is a
        // light tint of it.
        palette.setColor(QPalette::Window, ui::color_ext::withAlphaF(theme.color(ui::ColorRole::primary), 0.05));
        strip->setPalette(palette);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(18, 8, 14, 8);
        row->setSpacing(8);
        row->addWidget(icon(QStringLiteral("account_balance_wallet"), theme.color(ui::ColorRole::primary), 18, strip));
        row->addWidget(text(texts().balance(), ui::TextRole::labelMedium, muted, strip));
        auto* amount = text(*v.balanceText, ui::TextRole::titleSmall, theme.color(ui::ColorRole::primary), strip, true);
        amount->setObjectName(QStringLiteral("walletBalance"));
        _parts.balance = amount;
        row->addWidget(amount);
        row->addStretch(1);
        auto* recharge = new ui::Button(ui::ButtonKind::tonal, texts().balanceRecharge(), strip);
        recharge->setObjectName(QStringLiteral("balanceRecharge"));
        _parts.recharge = recharge;
        connect(recharge, &QPushButton::clicked, this, &UserCard::rechargeRequested);
        row->addWidget(recharge);
        _layout->addWidget(strip);
        _layout->addWidget(hairline(theme.color(ui::ColorRole::outlineVariant), this));
    }

    // Usage panel.
    auto* usage = new QWidget(this);
    auto* usageLayout = new QVBoxLayout(usage);
    usageLayout->setContentsMargins(18, 14, 18, 16);
    usageLayout->setSpacing(10);
    // The percentage stands on the bar's pale track of the same colour.
    const QColor usageColor = screen::readableOnTint(toneColor(v.usageTone, theme), card, kTrackTint);
    // One colour serves the figures, the bar's fill and its track, adjusted beforehand so that
    // text in it reads on the 15% tint.
    if (v.hasPlan) {
        auto* usageText = text(v.usageText, ui::TextRole::labelLarge, usageColor, usage, true);
        usageText->setObjectName(QStringLiteral("userCardUsage"));
        _parts.usage = usageText;
        usageLayout->addWidget(infoRow(QStringLiteral("data_usage"), texts().alreadyTraffic(), usageText, usage));
        auto* bar = new UsageBar(v.ratio, usageColor, v.percentText, v.percentOnBar, usage);
        bar->setObjectName(QStringLiteral("userCardBar"));
        _parts.usageBar = bar;
        usageLayout->addWidget(bar);
    }
    // The plan is tested again because userCardValues fills the devices and reset texts from the
    // subscription alone, even when its plan id is 0.
    if (v.hasPlan && v.devicesText) {
        usageLayout->addWidget(hairline(theme.color(ui::ColorRole::outlineVariant), usage));
        auto* devices = text(*v.devicesText, ui::TextRole::labelLarge, onSurface, usage, true);
        devices->setObjectName(QStringLiteral("userCardDevices"));
        _parts.devices = devices;
        usageLayout->addWidget(infoRow(QStringLiteral("devices"), texts().Onlinedevices(), devices, usage));
    }
    if (v.hasPlan && v.resetText) {
        auto* reset = new QWidget(usage);
        reset->setObjectName(QStringLiteral("userCardResetDay"));
        _parts.resetDay = reset;
        auto* row = new QHBoxLayout(reset);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(icon(QStringLiteral("schedule"), muted, 14, reset));
        row->addWidget(text(*v.resetText, ui::TextRole::bodySmall, muted, reset));
        row->addStretch(1);
        usageLayout->addWidget(reset);
    }

    // Renew, reset and buy.
    if (v.renewText) {
        const QColor onContainer = theme.color(ui::ColorRole::onErrorContainer);
        auto* renew = new ToneButton(ui::ButtonKind::outlined, assets::icon(QStringLiteral("autorenew"), onContainer),
                                     *v.renewText, renewColors(theme), usage);
        renew->setObjectName(QStringLiteral("renewButton"));
        _parts.renew = renew;
        // Forwarding the signal is all the card does here; what renewing means is up to the
        // receiver, as with reset and buy below.
        connect(renew, &QPushButton::clicked, this, &UserCard::renewRequested);
        usageLayout->addWidget(renew);
    }
    if (v.showReset) {
        auto* reset = new ui::Button(ui::ButtonKind::outlined,
                                     assets::icon(QStringLiteral("refresh"), theme.color(ui::ColorRole::primary)),
                                     texts().resetTraffic(), usage);
        reset->setObjectName(QStringLiteral("resetTrafficButton"));
        _parts.resetTraffic = reset;
        connect(reset, &QPushButton::clicked, this, &UserCard::resetRequested);
        usageLayout->addWidget(reset);
    }
    if (v.showBuy) {
        auto* buy = new ui::Button(ui::ButtonKind::filled,
                                   assets::icon(QStringLiteral("shopping_cart"), theme.color(ui::ColorRole::onPrimary)),
                                   texts().buyPlan(), usage);
        buy->setObjectName(QStringLiteral("buyPlanButton"));
        _parts.buy = buy;
        connect(buy, &QPushButton::clicked, this, &UserCard::buyRequested);
        usageLayout->addWidget(buy);
    }
    // The panel is added even when there is neither a plan nor a button, in which case only its
    // margins show below the header or wallet strip.
    _layout->addWidget(usage);
}

} // namespace korvel::home
