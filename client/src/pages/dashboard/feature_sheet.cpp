/*
 * Lays out the feature sheet's tiles on a scrolling grid and keeps the address check going while
 * the sheet exists. The page route and showFeatureSheet() both end in buildFeatureSheet(), which
 * puts a FeatureSheet into its scaffold for the given sheet type. For each value the sheet asks
 * the factory for a widget and falls back to FeatureStandInTile, which takes its title and icon
 * from the catalogue. When there is a container, a FeatureSheetController owned by the sheet
 * listens to the providers and starts the checks.
 */
#include "pages/dashboard/feature_sheet.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "pages/dashboard/dashboard_screens.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "ui/theme.h"
#include "widgets/column_grid.h"
#include "widgets/sheet_scaffold.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace korvel::dashboard {

FeatureSheetController::FeatureSheetController(state::Container& container, QList<DashboardWidget> tiles,
                                               std::function<void()> startCheck, QObject* parent)
    : QObject(parent), _container(container), _tiles(std::move(tiles)), _startCheck(std::move(startCheck))
{
    // Filled before the subscriptions below, because calling an empty std::function throws. The
    // default captures the container rather than this object.
    if (!_startCheck) {
        state::Container* c = &container;
        _startCheck = [c] { c->notifier(providers::networkDetectionProvider).startCheck(); };
    }
    // Without that tile nothing is subscribed, and the controller only holds the list of tiles.
    if (!_tiles.contains(DashboardWidget::networkDetection)) {
        return;
    }
    // The tile shows an address only once a check has run; the shell's own trigger follows the stored cards.
    container.value(providers::initProvider, this, [this](bool) { checkIfReady(); });
    container.changes(providers::checkIpNumProvider, this, [this](qint64) { checkIfReady(); });
}

void FeatureSheetController::checkIfReady()
{
    // Both triggers come through here and the state is read afresh, so a counter change before the
    // core is initialised starts nothing.
    if (_container.read(providers::initProvider)) {
        _startCheck();
    }
}

FeatureStandInTile::FeatureStandInTile(DashboardWidget value, QWidget* parent) : QWidget(parent), _value(value)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(featureTileTitle(value));
}

QSize FeatureStandInTile::sizeHint() const
{
    // The height is that of one grid row at the current text scale, rounded rather than truncated
    // to whole pixels.
    return {160, static_cast<int>(std::lround(getWidgetHeight(1, ui::Theme::app().textScale())))};
}

int FeatureStandInTile::heightForWidth(int) const { return sizeHint().height(); }

void FeatureStandInTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    QPainterPath card;
    // The half-pixel inset puts the 1 px outline on whole pixels instead of blurring it across
    // two.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(card, theme.surfaceContainer());
    p.setPen(QPen(theme.outlineVariant(), 1));
    p.drawPath(card);
    const int icon = 22;
    const double x = 14;
    p.drawPixmap(QPointF(x, 14),
                 assets::iconPixmap(featureTileIcon(_value), theme.primary(), icon, devicePixelRatioF()));
    QFont font = theme.font(ui::TextRole::titleSmall);
    p.setFont(font);
    p.setPen(theme.onSurface());
    // Text starts at 14 + 22 + 6 = 42 px and leaves 8 px below; a 160 px wide tile gives it 160 -
    // 28 = 132 px.
    const QRectF text(x, 14 + icon + 6, width() - 2 * x, height() - (14 + icon + 6) - 8);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QFontMetrics(font).elidedText(featureTileTitle(_value), Qt::ElideRight, static_cast<int>(text.width())));
}

FeatureSheet::FeatureSheet(state::Container* container, const FeatureTileFactory& factory, QList<DashboardWidget> tiles,
                           QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    _grid = new widgets::Grid(kColumns, kSpacing, kSpacing, inner);
    for (const DashboardWidget value : tiles) {
        QWidget* tile = factory ? factory(value, _grid) : nullptr;
        if (!tile) {
            tile = new FeatureStandInTile(value, _grid);
        }
        const DashboardWidgetEntry& entry = dashboardWidgetEntry(value);
        // No main-axis count: the tile keeps the height it asks for.
        _grid->addItem(tile, entry.columns);
        _tileWidgets << tile;
    }
    innerLayout->addWidget(_grid);
    innerLayout->addStretch(1);
    scroll->setWidget(inner);
    // Both fills are switched off after setWidget(), which turns the inner widget's background
    // filling on; set earlier, the inner one would be undone.
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    layout->addWidget(scroll);
    if (container) {
        _controller = new FeatureSheetController(*container, tiles, {}, this);
    }
}

QWidget* buildFeatureSheet(const screen::ScreenContext& context, const FeatureTileFactory& factory, QWidget* parent,
                           navigation::SheetType type)
{
    auto* body = new FeatureSheet(context.container, factory);
    return new widgets::AdaptiveSheetScaffold(type, body, l10n::currentAppLocalizations().feature(), {}, parent);
}

screen::ScreenRoute featureSheetRoute(FeatureTileFactory factory)
{
    return {kFeatureSheetRoute, [factory](const screen::ScreenContext& context, const QVariant&, QWidget* parent) {
                return buildFeatureSheet(context, factory, parent, navigation::SheetType::page);
            }};
}

namespace {

navigation::SheetBuilder featureSheetBuilder(screen::ScreenContext context, FeatureTileFactory factory)
{
    return [context, factory](QWidget* parent, navigation::SheetType type) {
        return buildFeatureSheet(context, factory, parent, type);
    };
}

} // namespace

// The context and the factory are taken by value because the coroutine can outlast its caller's
// objects while the sheet is open.
QCoro::Task<> showFeatureSheet(QWidget* from, screen::ScreenContext context, FeatureTileFactory factory)
{
    navigation::SheetBuilder builder = featureSheetBuilder(std::move(context), std::move(factory));
    co_await navigation::showSheet(from, std::move(builder));
}

} // namespace korvel::dashboard
