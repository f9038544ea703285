/*
 * Builds the page's widgets once, then redraws from the controller's state whenever changed is
 * emitted. The state view's callback and the pull gesture run fetchTrafficLogs directly, while the
 * title bar button goes through handleRefresh, the path that also makes the button busy. render
 * picks one of four views, and for rows it replaces the old cards with new ones from dayCard,
 * which records each card in _dayCards as it builds it.
 */
#include "pages/commerce/traffic_detail_page.h"
#include "pages/commerce/commerce_labels.h"

#include "app/application.h"
#include "l10n/app_localizations.h"
#include "l10n/labelled.h"
#include "pages/screen/readable_colour.h"
#include "providers/panel_notifiers.h"
#include "ui/button.h"
#include "ui/color_ext.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/load_state_view.h"
#include "widgets/page_scaffold.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/status_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::commerce {
namespace {

using l10n::texts;

// One line, not wrapped.
QLabel* lineLabel(const QString& text, QWidget* parent, ui::TextRole role, const QColor& color, bool bold = false)
{
    return textLabel(text, parent, role, color, bold, false);
}

TrafficDetailController::Services trafficServicesOf(const screen::ScreenContext& context)
{
    TrafficDetailController::Services s;
    if (context.application) {
        s.api = &context.application->api();
        s.clock = &context.application->clock();
    }
    if (context.container) {
        // The lambda copies the container pointer rather than holding the context, which is only a
        // reference parameter here and may end before the session does.
        state::Container* container = context.container;
        s.sessionExpired = [container] { return expireSession(container); };
    }
    return s;
}

} // namespace

TrafficDetailPage::TrafficDetailPage(const screen::ScreenContext& context, QWidget* parent)
    : TrafficDetailPage(trafficServicesOf(context), parent)
{
}

TrafficDetailPage::TrafficDetailPage(TrafficDetailController::Services services, QWidget* parent) : QWidget(parent)
{
    // The controller must exist before build, which connects to it and starts the first load. As a
    // child of the page it is destroyed with it.
    _controller = new TrafficDetailController(std::move(services), this);
    build();
}

void TrafficDetailPage::build()
{
    setObjectName(QStringLiteral("trafficDetailPage"));
    const ui::Theme& theme = ui::Theme::of(this);
    _body = new widgets::LoadStateView(this, [this] { detached(_controller->fetchTrafficLogs(), this); });

    // A chart, not the usage ring: large and alone, the ring passed for a loading spinner.
    _body->setEmpty(QStringLiteral("bar_chart"), texts().noTrafficRecord());

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _list = new QWidget;
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(16, 16, 16, 16);
    _listLayout->setSpacing(12);
    scroll->setWidget(readableColumn(_list));
    // The pull gesture gets the load's own task and leaves isRefreshing alone, so the title bar
    // button does not turn busy for it.
    widgets::PullToRefresh::attach(scroll, [this] { return _controller->fetchTrafficLogs(); });
    _body->setContent(scroll);

    auto* refresh = widgets::appBarIconButton(QStringLiteral("refresh"), theme.onSurface(), QStringLiteral("refresh"));
    refresh->setToolTip(texts().refresh());
    connect(refresh, &QAbstractButton::clicked, this, [this] { detached(_controller->handleRefresh(), this); });
    _refreshButton = refresh;
    // The icon is kept before the first render, because render hands it to setButtonBusy each
    // time.
    _refreshIcon = refresh->icon();
    widgets::CommonScaffoldProps props;
    // Its column is the commerce pages' own, narrower than the scaffold's.
    props.maxContentWidth = kReadableWidth;
    props.body = _body;
    props.title = texts().trafficDetail();
    props.actions = {refresh};
    auto* scaffold = new widgets::CommonScaffold(props, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // The order matters: connecting first lets the page see the changed that fetchTrafficLogs
    // emits as it starts, and render needs the button, the list and the state view set above.
    connect(_controller, &TrafficDetailController::changed, this, &TrafficDetailPage::render);
    render();
    detached(_controller->fetchTrafficLogs(), this);
}

// Builds one day's card and appends its parts to _dayCards, so it must be called once per row and
// in list order, after render has cleared the list.
QWidget* TrafficDetailPage::dayCard(const TrafficLog& log, QWidget* parent)
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("dayCard"));
    // The reference points into the list's storage, so nothing else may be appended to _dayCards
    // until this card is finished.
    DayCard& parts = _dayCards.emplace_back();
    parts.card = card;
    // The rule is bound to the object name because style sheets reach child widgets and QLabel is
    // itself a QFrame: a plain QFrame rule would draw this border and background around the labels
    // too.
    card->setStyleSheet(QStringLiteral("QFrame#dayCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(theme.surfaceContainerLow().name(), theme.outlineVariant().name()));
    auto* column = new QVBoxLayout(card);
    // The margin of 1 at the top and sides keeps the strip inside the card's 1px border, which it
    // would otherwise paint over.
    column->setContentsMargins(1, 1, 1, 12);
    column->setSpacing(10);

    // The strip is a tint of the primary container over the card, not the container itself: that is the seed's
    // saturated tone in the dark theme too.
    auto* header = new QFrame(card);
    header->setObjectName(QStringLiteral("dayStrip"));
    const QColor strip =
        ui::color_ext::blend(theme.surfaceContainerLow(), theme.primaryContainer(), theme.isDark() ? 0.22 : 0.25);
    const QColor accent = screen::readableOn(theme.primary(), strip);
    // The strip's top corners follow the inside of the card's border: the outer radius of 12 less
    // the border of 1 gives 11.
    header->setStyleSheet(QStringLiteral("QFrame#dayStrip { background: %1; border-top-left-radius: 11px; "
                                         "border-top-right-radius: 11px; }")
                              .arg(strip.name()));
    // The date takes all the spare width through its stretch of 1, which pushes the rate chip to
    // the strip's end.
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(iconLabel(QStringLiteral("calendar_today"), accent, 18, header), 0, Qt::AlignVCenter);
    headerLayout->addWidget(lineLabel(TrafficDetailController::formatDate(log.recordAt), header,
                                      ui::TextRole::titleSmall, theme.onSurface(), true),
                            1);
    // The rate as a small chip at the strip's end.
    auto* chip = lineLabel(l10n::labelled(texts().magnification(), log.serverRate + u'x'), header,
                           ui::TextRole::labelMedium, accent);
    // The chip shows the server rate with an x after it, so a rate of 1.5 reads as 1.5x behind its
    // label.
    chip->setObjectName(QStringLiteral("rateChip"));
    parts.rate = chip;
    chip->setStyleSheet(QStringLiteral("QLabel#rateChip { color: %1; background: %2; border-radius: 9px; "
                                       "padding: 2px 10px; }")
                            .arg(accent.name(), theme.surfaceContainerLow().name()));
    headerLayout->addWidget(chip, 0, Qt::AlignVCenter);
    column->addWidget(header);

    auto* values = new QHBoxLayout;
    values->setContentsMargins(12, 0, 12, 0);
    values->setSpacing(8);
    // The total is the plain sum of the two counters, with the rate not applied here: 1000 up and
    // 3000 down give 4000, whatever the chip says.
    const struct {
        QString icon;
        QString label;
        qint64 bytes;
        QColor color;
    } items[] = {
        {QStringLiteral("upload"), texts().upload(), log.u, theme.primary()},
        {QStringLiteral("download"), texts().download(), log.d, theme.secondary()},
        {QStringLiteral("data_usage"), texts().total(), log.u + log.d, theme.tertiary()},
    };
    // A rule goes before each column but the first, so three columns get two rules.
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            // The thin line between two columns.
            auto* rule = new QFrame(card);
            rule->setObjectName(QStringLiteral("columnRule"));
            rule->setFixedWidth(1);
            rule->setStyleSheet(QStringLiteral("QFrame#columnRule { background: %1; border: none; }")
                                    .arg(theme.outlineVariant().name()));
            values->addWidget(rule);
        }
        first = false;
        // The theme colour is adjusted against the card's background, on which the icon and the
        // number are drawn.
        const QColor ink = screen::readableOn(item.color, theme.surfaceContainerLow());
        auto* cell = new QVBoxLayout;
        cell->setSpacing(4);
        auto* caption = new QHBoxLayout;
        caption->setSpacing(4);
        // A stretch on either side of the icon and label keeps the pair together in the middle of
        // the column.
        caption->addStretch();
        caption->addWidget(iconLabel(item.icon, ink, 16, card), 0, Qt::AlignVCenter);
        caption->addWidget(lineLabel(item.label, card, ui::TextRole::labelMedium, theme.onSurfaceVariant()), 0,
                           Qt::AlignVCenter);
        caption->addStretch();
        cell->addLayout(caption);
        cell->addWidget(
            lineLabel(TrafficDetailController::formatBytes(item.bytes), card, ui::TextRole::titleSmall, ink, true), 0,
            Qt::AlignHCenter);
        // Equal stretches give the three columns the same share of the width, so the rules stay
        // put however long the numbers are.
        values->addLayout(cell, 1);
    }
    column->addLayout(values);
    return card;
}

void TrafficDetailPage::render()
{
    const TrafficDetailController& c = *_controller;
    // The button is updated before the early returns below, since a refresh passes through the
    // loading view and may end in an error or an empty list.
    ui::setButtonBusy(_refreshButton, c.isRefreshing(), QString(), _refreshIcon);
    // The checks run in order of precedence. Loading hides an earlier result, and an error hides
    // the rows that the controller still keeps from the last good load.
    if (c.isLoading()) {
        _body->setState(widgets::LoadState::loading);
        return;
    }
    if (c.errorMessage()) {
        _body->showError(*c.errorMessage());
        return;
    }
    if (c.trafficLogs().isEmpty()) {
        _body->setState(widgets::LoadState::empty);
        return;
    }
    // The old list is taken apart first. The layout item is deleted at once, but the card only
    // through deleteLater, once control is back in the event loop. The stretch added at the end of
    // the last drawing is an item without a widget, hence the test.
    while (QLayoutItem* item = _listLayout->takeAt(0)) {
        if (item->widget()) {
            item->widget()->deleteLater();
        }
        delete item;
    }
    // Cleared together with the cards, as its pointers would otherwise outlive them. The early
    // returns above leave both the cards and this list as they were.
    _dayCards.clear();
    for (const TrafficLog& log : c.trafficLogs()) {
        _listLayout->addWidget(dayCard(log, _list));
    }
    // The stretch takes up the height left over, so a few cards stay at the top instead of
    // spreading out.
    _listLayout->addStretch();
    _body->setState(widgets::LoadState::content);
}

} // namespace korvel::commerce
