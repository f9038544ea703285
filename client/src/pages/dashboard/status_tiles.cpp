/*
 * Builds two dashboard tiles whose widgets are laid out once in the constructor and whose value
 * row then follows a provider in the state container. Each provider notification reaches refresh,
 * which reduces the state to an enum and a text, compares them with what is on display and swaps
 * the child of the fade box only when they differ. The network tile also requests a check whenever
 * it is shown; the answer comes back through the provider, not from that call.
 */
#include "pages/dashboard/status_tiles.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "models/app_state.h"
#include "models/constants.h"
#include "pages/dashboard/tile_title.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "ui/theme.h"
#include "widgets/card.h"
#include "widgets/effects.h"
#include "widgets/status_view.h"
#include "widgets/tooltip_text.h"

#include <QBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <cmath>

namespace korvel::dashboard {

namespace {

// Rounded to the nearest pixel, where a plain cast would cut 83.6 down to 83. Each constructor
// reads it once, so the text scale at that moment fixes the tile's height.
int statusTileHeight() { return static_cast<int>(std::lround(getWidgetHeight(1, ui::Theme::app().textScale()))); }

widgets::TooltipText* lightText(const QString& text, QWidget* parent, const QColor& colour = {})
{
    auto* label = new widgets::TooltipText(text, parent);
    const ui::Theme& theme = ui::Theme::of(parent);
    label->setFont(theme.font(ui::TextRole::bodyMedium));
    QPalette palette = label->palette();
    // A default-constructed QColor is invalid, which is how a caller asks for the theme's colour.
    palette.setColor(QPalette::WindowText, colour.isValid() ? colour : theme.onSurfaceVariant());
    label->setPalette(palette);
    return label;
}

// A plain one-row card whose press does nothing beyond the press effect.
widgets::CommonCard* plainCard(QWidget* body, std::optional<widgets::Info> info, QWidget* parent)
{
    widgets::CommonCardOptions options;
    options.info = std::move(info);
    auto* card = new widgets::CommonCard(
        body, options, [] {}, nullptr, parent);
    fitTileHeader(card);
    // The whole row high, however little the body needs (a button keeps its hint's height otherwise).
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return card;
}

} // namespace

QString countryCodeToEmoji(const QString& code)
{
    const QString upper = code.toUpper();
    if (upper.size() != 2) {
        // The code comes back as given, not in upper case: "usa" stays "usa".
        return code;
    }
    QString flag;
    for (const QChar c : upper) {
        // Regional indicator A is U+1F1E6, so "A" (65) moves by 127397.
        const char32_t indicator = 127397 + c.unicode();
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}

IntranetShown intranetShown(const std::optional<QString>& localIp)
{
    // No value means the address is not known yet, while an empty string is a finished answer
    // without an address; merging the two would leave the spinner turning forever offline.
    if (!localIp) {
        return IntranetShown::spinner;
    }
    return localIp->isEmpty() ? IntranetShown::noNetwork : IntranetShown::address;
}

IntranetIpTile::IntranetIpTile(state::Container& container, QWidget* parent) : QWidget(parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 2, 12, 10);
    column->addStretch(1);
    _value = new widgets::FadeThroughBox(body);
    // Taller than the 16 px spinner, so the row does not shrink below 20 px while that is shown.
    _value->setMinimumHeight(20);
    column->addWidget(_value);
    auto* card =
        plainCard(body, widgets::Info{l10n::currentAppLocalizations().intranetIP(), QStringLiteral("devices")}, this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(card);
    setFixedHeight(statusTileHeight());
    // Subscribed last, because refresh writes to _value, which has no initial value of its own.
    container.value(providers::localIpProvider, this,
                    [this](const std::optional<QString>& localIp) { refresh(localIp); });
}

QString IntranetIpTile::text() const { return _text; }

void IntranetIpTile::refresh(const std::optional<QString>& localIp)
{
    const IntranetShown shown = intranetShown(localIp);
    const QString text =
        shown == IntranetShown::noNetwork ? l10n::currentAppLocalizations().noNetwork() : localIp.value_or(QString());
    // The child test matters on the first call: _shown starts as spinner and _text as empty,
    // exactly what an unknown address yields, so without it the first spinner would never be
    // created.
    if (_value->child() && shown == _shown && text == _text) {
        return;
    }
    _shown = shown;
    _text = text;
    if (shown == IntranetShown::spinner) {
        auto* spinner = new widgets::CommonCircleLoading;
        spinner->setFixedSize(16, 16);
        _value->setChild(spinner);
    } else {
        _value->setChild(lightText(text, this));
    }
}

NetworkDetectionTile::NetworkDetectionTile(state::Container& container, std::function<void()> startCheck,
                                           std::function<void()> showTip, QWidget* parent)
    : QWidget(parent), _container(container), _startCheck(std::move(startCheck))
{
    const auto& texts = l10n::currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::of(this);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    const QMargins base = widgets::baseInfoEdgeInsets();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The card below gets no Info, so the header is laid out here, with a label in front that can
    // switch between flag and icon.
    auto* header = new QWidget(body);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(base.left(), kTileHeaderTop, base.right(), 0);
    headerRow->setSpacing(0);
    _flagLabel = new QLabel(header);
    headerRow->addWidget(_flagLabel);
    headerRow->addSpacing(8);
    auto* title = new widgets::TooltipText(texts.networkDetection(), header);
    _title = title;
    // The size of the other tiles' titles, so tiles side by side read alike.
    title->setFont(theme.font(ui::TextRole::titleSmall));
    wrapTileTitle(title, this);
    headerRow->addWidget(title, 1);
    headerRow->addSpacing(2);
    auto* info = new QToolButton(header);
    info->setAutoRaise(true);
    info->setToolTip(texts.tip());
    info->setAccessibleName(texts.tip());
    info->setIcon(QIcon(assets::iconPixmap(QStringLiteral("info"), theme.onSurfaceVariant(), 16, devicePixelRatioF())));
    info->setIconSize(QSize(16, 16));
    // Square and without padding: the title keeps the rest of the row.
    info->setObjectName(QStringLiteral("detectionTip"));
    _tip = info;
    info->setFixedSize(16, 16);
    info->setCursor(Qt::PointingHandCursor);
    connect(info, &QToolButton::clicked, this, [showTip] {
        // Calling an empty std::function throws, so a tile built without a tip handler ignores the
        // click.
        if (showTip) {
            showTip();
        }
    });
    headerRow->addWidget(info);
    column->addWidget(header);
    column->addStretch(1);

    auto* valueRow = new QWidget(body);
    // The layout takes the bottom inset off again, leaving the line height plus 2 px for the
    // value. With a line height of 20 and an inset of 16 the row is 38 px high and the text gets
    // 22. Being fixed, it stays the same when text and spinner change places.
    valueRow->setFixedHeight(static_cast<int>(theme.lineHeight(ui::TextRole::bodyMedium)) + 2 + base.bottom());
    auto* valueLayout = new QHBoxLayout(valueRow);
    valueLayout->setContentsMargins(base.left(), 0, base.right(), base.bottom());
    _value = new widgets::FadeThroughBox(valueRow);
    valueLayout->addWidget(_value);
    column->addWidget(valueRow);

    auto* card = plainCard(body, std::nullopt, this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(card);
    setFixedHeight(statusTileHeight());
    // The delivered value is ignored, as refresh reads the whole state from the container itself.
    // This too must follow the creation of the labels it fills.
    container.value(providers::networkDetectionProvider, this, [this](const NetworkDetectionState&) { refresh(); });
}

void NetworkDetectionTile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt also sends show events when a minimised window is restored, so startCheck has to cope
    // with repeated calls.
    if (_startCheck) {
        _startCheck();
    }
}

void NetworkDetectionTile::refresh()
{
    const NetworkDetectionState state = _container.read(providers::networkDetectionProvider);
    const ui::Theme& theme = ui::Theme::of(this);
    // The flag is updated before the early return further down, so a changed country shows even
    // when the address text is the same.
    if (state.ipInfo) {
        _flag = countryCodeToEmoji(state.ipInfo->countryCode);
        QFont font = theme.font(ui::TextRole::titleMedium);
        // The flag alone: the colour emoji font first, the text font only for what it lacks.
        font.setFamilies({assets::emojiFamily(), font.family()});
        _flagLabel->setFont(font);
        // A QLabel holds either a pixmap or a text, and setting one drops the other. The one to be
        // seen is therefore set last, here and in the other branch.
        _flagLabel->setPixmap({});
        _flagLabel->setText(_flag);
    } else {
        _flag.clear();
        _flagLabel->setText({});
        _flagLabel->setPixmap(
            assets::iconPixmap(QStringLiteral("network_check"), theme.onSurfaceVariant(), 20, devicePixelRatioF()));
    }
    DetectionShown shown = DetectionShown::timeout;
    QString text;
    // A known address wins over isLoading, so it stays visible during a repeat check. The spinner
    // appears only without one, and a state with neither reads as a timeout.
    if (state.ipInfo) {
        shown = DetectionShown::address;
        text = state.ipInfo->ip;
    } else if (state.isLoading) {
        shown = DetectionShown::loading;
    } else {
        text = l10n::currentAppLocalizations().delayTimeout();
    }
    // As in the other tile, the initial members equal a first loading state, so only the missing
    // child makes the first spinner appear.
    if (_value->child() && shown == _shown && text == _valueText) {
        return;
    }
    _shown = shown;
    _valueText = text;
    switch (shown) {
    case DetectionShown::address:
        _value->setChild(lightText(text, this));
        break;
    // The braces are required: without them the jump to the next case would cross the
    // initialisation of loading, which C++ rejects.
    case DetectionShown::loading: {
        auto* loading = new widgets::CommonCircleLoading;
        loading->setFixedSize(18, 18);
        _value->setChild(loading);
        break;
    }
    case DetectionShown::timeout:
        // A fixed red instead of a theme colour, so a timeout looks the same in each theme.
        _value->setChild(lightText(text, this, QColor(0xD3, 0x2F, 0x2F)));
        break;
    }
}

} // namespace korvel::dashboard
