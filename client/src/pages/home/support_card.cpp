/*
 * Turns the remote configuration and the user's counts into a list of row values, then draws that
 * list as a card of tappable rows. supportRows decides which entries appear and in what order
 * without touching a widget; SupportCard::setRows throws the previous widgets away and builds new
 * ones from the values. A tap or key press on a row comes out as entryTapped with the row's entry,
 * and supportLink separately turns a link kind into a URL or an error text. The gift card's
 * component is the one widget that outlives a redraw, so it is hidden and put back instead of
 * deleted.
 */
#include "pages/home/support_card.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "l10n/labelled.h"
#include "pages/home/elided_line.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace korvel::home {

namespace {

using l10n::texts;

// Where the rows' icon begins, from the card's edge: the card's 1 of border room, the row's 13 and the icon's 3
// inside its box for the dot. The chevron ends as far from the other edge.
constexpr int kRowIconLeft = 1 + 13 + 3;
// The gift card's panel, inside its 1 of outline, keeps 12 before its icon and after its arrow.
constexpr int kGiftCardInset = kRowIconLeft - 1 - 1 - 12;
// Space above and below the gift card's panel, which has no divider next to it.
constexpr int kGiftCardGap = 4;

// Nothing below 1, "99+" from 100.
std::optional<QString> badgeOf(int count)
{
    // SupportCardInput's counts start at -1, so a count not yet known and a count of 0 both leave
    // the row without a pill.
    if (count < 1) {
        return std::nullopt;
    }
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// A weight of 0 or less keeps the weight of the role's own font.
QLabel* label(const QString& value, ui::TextRole role, const QColor& color, QWidget* parent, int weight = -1)
{
    auto* out = new QLabel(parent);
    // With QLabel's default format, a value that looks like markup would be rendered as rich text.
    out->setTextFormat(Qt::PlainText);
    out->setText(value);
    QFont font = ui::Theme::of(parent).font(role);
    if (weight > 0) {
        font.setWeight(static_cast<QFont::Weight>(weight));
    }
    out->setFont(font);
    QPalette palette = out->palette();
    palette.setColor(QPalette::WindowText, color);
    out->setPalette(palette);
    return out;
}

// The icon with the unread dot 3 pixels outside its top-right corner.
class DottedIcon : public QWidget {
public:
    DottedIcon(QString name, bool dot, QWidget* parent) : QWidget(parent), _name(std::move(name)), _dot(dot)
    {
        // The icon covers 3 to 23 in both directions. The dot covers 18 to 26 across and 0 to 8
        // down, so it ends exactly at the widget's edge; a smaller box would clip it.
        setFixedSize(26, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ui::Theme& theme = ui::Theme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(QRect(3, 3, 20, 20), assets::iconPixmap(_name, theme.color(ui::ColorRole::onSurfaceVariant),
                                                                   20, devicePixelRatioF()));
        if (_dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.color(ui::ColorRole::error));
            painter.drawEllipse(QRectF(18, 0, 8, 8));
        }
    }

private:
    QString _name;
    bool _dot;
};

// One entry's row: icon, title, optional pill, optional trailing text and chevron. Its widgets are
// built once from the values and not updated afterwards; a change of values means a new row from
// SupportCard::setRows.
class SupportRow : public QWidget {
public:
    SupportRow(const SupportRowValues& values, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap))
    {
        const ui::Theme& theme = ui::Theme::of(parent);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(values.title);
        auto* row = new QHBoxLayout(this);
        // kRowIconLeft repeats the left 13, and the right 16 plus the card's margin of 1 makes the
        // same 17. Change these together, or the gift card's icon and arrow leave the columns.
        row->setContentsMargins(13, 10, 16, 10);
        row->setSpacing(0);
        // The pill wins over the dot: unread tickets with a count of 2 show "2" alone, with a
        // count of 0 the dot.
        row->addWidget(new DottedIcon(values.icon, values.dot && !values.badge, this));
        // 13 of margin, 26 of icon box and this 11 put the title at 50, the indent setRows gives
        // the dividers between rows.
        row->addSpacing(11);
        // A long title next to a trailing text ends in an ellipsis, not cut mid-letter.
        auto* title = new ElidedLine(values.title, this);
        QFont titleFont = theme.font(ui::TextRole::bodyLarge);
        titleFont.setWeight(QFont::Medium);
        title->setFont(titleFont);
        QPalette titlePalette = title->palette();
        titlePalette.setColor(QPalette::WindowText, theme.color(ui::ColorRole::onSurface));
        title->setPalette(titlePalette);
        // The title has the first claim on the row; a trailing text gives way to it (below).
        title->setSizePolicy(values.trailing ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Preferred);
        // An explicit minimum replaces the label's own minimum hint, so a long title can be
        // squeezed down to 40 instead of forcing the card wider.
        title->setMinimumWidth(40);
        // With a trailing text the stretch goes to that text, and the title takes the width it
        // asks for; without one the title fills the row and pushes the pill and chevron to the
        // right.
        row->addWidget(title, values.trailing ? 0 : 1);
        _parts.row = this;
        _parts.title = title;
        if (values.badge) {
            auto* pill = label(*values.badge, ui::TextRole::labelSmall, Qt::white, this, 700);
            // Starting from the label's current font keeps the weight of 700; only the size is
            // replaced.
            QFont font = pill->font();
            font.setPixelSize(11);
            pill->setFont(font);
            pill->setObjectName(QStringLiteral("badge"));
            _parts.badge = pill;
            pill->setAlignment(Qt::AlignCenter);
            pill->setMinimumWidth(20);
            pill->setContentsMargins(6, 1, 6, 1);
            // The dark theme's error colour is a light pink that white digits cannot be read on; its deep red
            // container keeps the white count legible.
            const QColor pillColor =
                theme.isDark() ? theme.color(ui::ColorRole::errorContainer) : theme.color(ui::ColorRole::error);
            pill->setStyleSheet(
                QStringLiteral("QLabel { color: white; background: %1; border-radius: 9px; }").arg(pillColor.name()));
            row->addWidget(pill);
            row->addSpacing(6);
        }
        if (values.trailing) {
            // Gives way before the title does: "Invite management" stays whole at 420 and the balance takes a
            // second line, ending in an ellipsis only when two are not enough.
            auto* trailing = new ElidedLine(*values.trailing, this, 2);
            trailing->setFont(theme.font(ui::TextRole::bodySmall));
            QPalette trailingPalette = trailing->palette();
            trailingPalette.setColor(QPalette::WindowText, theme.color(ui::ColorRole::onSurfaceVariant));
            trailing->setPalette(trailingPalette);
            trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Ignored means the text's own width makes no claim on the row: it gets what the
            // title, pill and chevron leave over.
            QSizePolicy trailingPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // Makes the layout ask for the height at the width actually given, so the row can grow
            // for a second line.
            trailingPolicy.setHeightForWidth(true);
            trailing->setSizePolicy(trailingPolicy);
            trailing->setObjectName(QStringLiteral("trailing"));
            _parts.trailing = trailing;
            row->addSpacing(8);
            row->addWidget(trailing, 1);
            row->addSpacing(4);
        }
        auto* chevron = new QLabel(this);
        chevron->setPixmap(assets::iconPixmap(QStringLiteral("chevron_right"),
                                              theme.color(ui::ColorRole::onSurfaceVariant), 20, devicePixelRatioF()));
        row->addWidget(chevron);
    }

    const SupportCard::Row& parts() const { return _parts; }

protected:
    // The tap counts on release and only inside the row, so sliding off before letting go cancels
    // it. Nothing here uses the row after the callback, which may lead to the rows being replaced.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
            _onTap();
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            && _onTap) {
            _onTap();
            return;
        }
        // Keys the row does not use, and the tap keys when there is no callback, go on to the
        // default handling.
        QWidget::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent*) override
    {
        _hover = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        _hover = false;
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        // The row has no background of its own; when idle, the card's surface shows through.
        if (!_hover && !hasFocus()) {
            return;
        }
        QPainter painter(this);
        QColor tint = ui::Theme::of(this).color(ui::ColorRole::onSurface);
        // Focus outranks hover: a row with both gets 0.10, one that is only hovered 0.06.
        tint.setAlphaF(hasFocus() ? 0.10 : 0.06);
        painter.fillRect(rect(), tint);
    }

private:
    std::function<void()> _onTap;
    bool _hover = false;
    SupportCard::Row _parts;
};

// A line one pixel high that starts indent pixels in. The holder spans the card's width, and its
// left margin makes the gap.
QFrame* divider(int indent, QWidget* parent)
{
    auto* holder = new QFrame(parent);
    holder->setFixedHeight(1);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(indent, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFixedHeight(1);
    // Without this the frame would not fill itself with the palette's window colour, and no line
    // would be seen.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ui::Theme::of(parent).color(ui::ColorRole::outlineVariant));
    line->setPalette(palette);
    layout->addWidget(line);
    return holder;
}

// Fills in the parts most entries share; trailing stays empty and is set by the caller where it is
// needed.
SupportRowValues row(SupportEntry entry, const QString& icon, const QString& title,
                     std::optional<QString> badge = std::nullopt, bool dot = false)
{
    SupportRowValues out;
    out.entry = entry;
    out.icon = icon;
    out.title = title;
    out.badge = std::move(badge);
    out.dot = dot;
    return out;
}

// Takes the switch as a member pointer, so one test serves several fields. Without a configuration
// the entry counts as on, and only an explicit 0 hides it.
bool shown(const std::optional<RemoteConfig>& config, qint64 RemoteConfig::*field)
{
    return !config || (*config).*field != 0;
}

} // namespace

// The order of the appends is the order on the card. Without a configuration a desktop layout gets
// six rows: orders, traffic detail, tickets, invite management, knowledge center and change
// password. The mobile layout adds tools as the last one.
QList<SupportRowValues> supportRows(const SupportCardInput& input)
{
    const std::optional<RemoteConfig>& config = input.config;
    QList<SupportRowValues> rows;
    rows.append(row(SupportEntry::orders, QStringLiteral("receipt"), texts().orders(), badgeOf(input.orderCount)));
    if (shown(config, &RemoteConfig::trafficDetailSwitch)) {
        rows.append(row(SupportEntry::trafficDetail, QStringLiteral("data_usage"), texts().trafficDetail()));
    }
    if (shown(config, &RemoteConfig::ticketSwitch)) {
        rows.append(row(SupportEntry::myTickets, QStringLiteral("support"), texts().myTickets(),
                        badgeOf(input.ticketCount), input.unreadTicket));
    }
    // This entry and the two after it need an address to open, so unlike the switches they stay
    // out until a configuration supplies one.
    if (config && !config->customerServiceEndpoint.isEmpty()) {
        rows.append(row(SupportEntry::customerService, QStringLiteral("headset_mic"), texts().onlineCustomerService()));
    }
    if (config && !config->websiteUrl.isEmpty()) {
        rows.append(row(SupportEntry::officialWebsite, QStringLiteral("language"), texts().officialWebsite()));
    }
    if (config && !config->groupUrl.isEmpty()) {
        rows.append(row(SupportEntry::joinGroup, QStringLiteral("send"), texts().joinGroup()));
    }
    SupportRowValues invite =
        row(SupportEntry::inviteManagement, QStringLiteral("people"), texts().inviteCodeManagement());
    invite.trailing = input.commissionText;
    rows.append(invite);
    if (shown(config, &RemoteConfig::knowledgeCenterSwitch)) {
        rows.append(row(SupportEntry::knowledgeCenter, QStringLiteral("menu_book"), texts().knowledgeCenter()));
    }
    // The opposite default to shown(): without a configuration the gift card is left out.
    if (config && config->giftCardSwitch != 0) {
        rows.append(row(SupportEntry::giftCard, QStringLiteral("card_giftcard"), texts().redeemGiftCard()));
    }
    rows.append(row(SupportEntry::changePassword, QStringLiteral("lock_reset"), texts().changePassword()));
    if (input.mobile) {
        rows.append(row(SupportEntry::tools, QStringLiteral("settings"), texts().tools() + texts().settings()));
    }
    return rows;
}

// The checks run from general to specific, and the first failure decides the text. Without a
// configuration even an unknown kind gives the configuration error.
std::variant<QUrl, QString> supportLink(const std::optional<RemoteConfig>& config, const QString& kind)
{
    if (!config) {
        return texts().cannotGetConfigError();
    }
    QString link;
    if (kind == QLatin1String("website")) {
        link = config->websiteUrl;
        if (link.isEmpty()) {
            return texts().cannotGetOfficialWebsiteUrl();
        }
    } else if (kind == QLatin1String("group")) {
        link = config->groupUrl;
        if (link.isEmpty()) {
            return texts().cannotGetGroupUrl();
        }
    } else {
        return texts().unknownLinkType();
    }
    // The configuration is remote: only web links are handed to the system.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Validity alone is not enough: a bare domain parses as a path without a scheme, and a web
    // scheme can stand without a host. Both are refused here rather than completed.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty()) {
        // Passes on the link as configured, before trimming, so the message shows what was
        // received.
        return l10n::labelled(texts().unableToOpenLink(), link);
    }
    return url;
}

SupportCard::SupportCard(QWidget* parent) : QWidget(parent), _layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("supportCard"));
    // The 1 on the left, top and right keeps the rows off the outline that paintEvent strokes
    // along the edge; a row's tint fills its whole rectangle and would cover it.
    _layout->setContentsMargins(1, 1, 1, 5);
    _layout->setSpacing(0);
}

// Replaces the builder and discards the component the old one made, including its input. With an
// empty function, a gift-card entry is drawn as an ordinary row that emits entryTapped.
void SupportCard::setGiftCardBuilder(std::function<QWidget*(QWidget* parent)> build)
{
    _buildGiftCard = std::move(build);
    _giftCardBuilt = false;
    if (_giftCard) {
        _giftCard->deleteLater();
    }
    // Passing the member to its own setter is a plain redraw: the assignment there changes
    // nothing, and the new builder runs if the rows hold a gift-card entry.
    setRows(_rows);
}

// Rebuilds the whole card, even for equal rows. Pointers from an earlier rowOf must not be used
// after this call.
void SupportCard::setRows(const QList<SupportRowValues>& rows)
{
    _rows = rows;
    // Later: a press on one of these widgets may be what asked for the rebuild.
    while (QLayoutItem* item = _layout->takeAt(0)) {
        // Only the gift card sits in a nested layout; the title, dividers and rows are added as
        // widgets.
        if (QLayout* inset = item->layout()) {
            // The gift card's inset: the card is kept for the next rows, hidden meanwhile.
            while (QLayoutItem* inner = inset->takeAt(0)) {
                if (inner->widget()) {
                    inner->widget()->hide();
                }
                // Deleting a layout item does not delete its widget, so the component stays a
                // child of the card.
                delete inner;
            }
        } else if (QWidget* widget = item->widget()) {
            widget->hide();
            // Detached at once, so a search among the card's children finds just the new rows
            // while the old ones await deletion.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // For the gift card this item is the inset layout itself, which is why it had to be
        // emptied first.
        delete item;
    }
    _shownRows.clear();
    const ui::Theme& theme = ui::Theme::of(this);
    auto* title = new QWidget(this);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(16, 14, 16, 12);
    titleRow->setSpacing(10);
    auto* titleIcon = new QLabel(title);
    titleIcon->setPixmap(assets::iconPixmap(QStringLiteral("manage_accounts"), theme.color(ui::ColorRole::primary), 22,
                                            devicePixelRatioF()));
    titleRow->addWidget(titleIcon);
    titleRow->addWidget(
        label(texts().helpAndSupport(), ui::TextRole::titleMedium, theme.color(ui::ColorRole::onSurface), title, 700),
        1);
    _layout->addWidget(title);
    _layout->addWidget(divider(0, this));
    // A divider goes only between two ordinary rows. For orders, knowledge center, gift card and
    // change password that is one, above knowledge center: the first row already has the title's
    // full-width line above it, and the panel's neighbours get none.
    bool first = true;
    bool afterPanel = false;
    for (const SupportRowValues& values : rows) {
        const SupportEntry entry = values.entry;
        QWidget* component = nullptr;
        if (entry == SupportEntry::giftCard && _buildGiftCard) {
            if (!_giftCardBuilt) {
                // Set before the call, so a builder that returns null is not asked again on the
                // next redraw.
                _giftCardBuilt = true;
                _giftCard = _buildGiftCard(this);
            }
            if (!_giftCard) {
                // Leaves first and afterPanel as they were, so the rows around the missing entry
                // get their usual divider.
                continue;
            }
            component = _giftCard;
        }
        if (component) {
            // Its panel has an outline of its own, so no divider beside it; inset so that its icon, title and
            // arrow stand in the columns of the other rows' icon, title and chevron.
            auto* inset = new QVBoxLayout;
            // The inset comes to 17 - 1 - 1 - 12 = 3. Counted back from the card's edge, 1 of
            // margin, 3 of inset, 1 of outline and 12 of padding reach the icon column at 17.
            inset->setContentsMargins(kGiftCardInset, kGiftCardGap, kGiftCardInset, kGiftCardGap);
            inset->addWidget(component);
            _layout->addLayout(inset);
            // Undoes the hide() of the previous clearing; an explicitly hidden child would stay
            // hidden.
            component->show();
            first = false;
            afterPanel = true;
            continue;
        }
        if (!first && !afterPanel) {
            _layout->addWidget(divider(50, this));
        }
        first = false;
        afterPanel = false;
        auto* row = new SupportRow(
            values, [this, entry] { emit entryTapped(entry); }, this);
        // The name carries the enumerator's number, "support:0" for orders, so inserting or
        // reordering entries in SupportEntry renames the rows after it.
        row->setObjectName(QStringLiteral("support:") + QString::number(static_cast<int>(entry)));
        _layout->addWidget(row);
        // Only ordinary rows are recorded. When the gift card is a component, rowOf gives nulls
        // for it and giftCard() is the way to reach it.
        _shownRows.append(std::pair(entry, row->parts()));
    }
}

SupportCard::Row SupportCard::rowOf(SupportEntry entry) const
{
    for (const auto& [shown, row] : _shownRows) {
        if (shown == entry) {
            return row;
        }
    }
    return {};
}

void SupportCard::paintEvent(QPaintEvent*)
{
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.color(ui::ColorRole::outlineVariant), 1));
    painter.setBrush(theme.color(ui::ColorRole::surfaceContainerLow));
    // A stroke 1 wide is centred on its path, so the half-pixel inset puts it on whole pixels: at
    // a width of 300 the path runs from 0.5 to 299.5 and the stroke stays inside the card.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

} // namespace korvel::home
