#pragma once

// The feature sheet: the catalogue's tiles for this platform on an 8-column grid (each tile 4 columns, so two to
// a row, 8 px apart) in a scroll view with 16 px padding, under the title "Feature". The tiles come from a
// factory the dashboard hands in; a value it builds nothing for gets a plain stand-in tile. While the sheet shows
// the network detection tile, the public-address check runs whenever the core is ready and the check counter
// moves, whether or not the stored dashboard cards name that tile.

#include "enum/config_enum.h"
#include "navigation/sheets.h"
#include "pages/dashboard/feature_catalogue.h"
#include "pages/screen/screen_context.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QWidget>

#include <functional>

namespace korvel::state {
class Container;
}

namespace korvel::widgets {
class Grid;
}

namespace korvel::dashboard {

// Builds the working tile of a value, or null when there is none.
using FeatureTileFactory = std::function<QWidget*(DashboardWidget value, QWidget* parent)>;

// What the sheet keeps going while it is shown.
class FeatureSheetController : public QObject {
    Q_OBJECT
public:
    // startCheck starts the (debounced) public-address check; the container's when empty. The container is not
    // owned and outlives the controller.
    FeatureSheetController(state::Container& container, QList<DashboardWidget> tiles,
                           std::function<void()> startCheck = {}, QObject* parent = nullptr);

    const QList<DashboardWidget>& tiles() const { return _tiles; }

private:
    void checkIfReady();

    state::Container& _container;
    QList<DashboardWidget> _tiles;
    std::function<void()> _startCheck;
};

// A stand-in tile: the value's icon and name on a one-row card.
class FeatureStandInTile : public QWidget {
    Q_OBJECT
public:
    explicit FeatureStandInTile(DashboardWidget value, QWidget* parent = nullptr);
    DashboardWidget value() const { return _value; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DashboardWidget _value;
};

// The sheet's body.
class FeatureSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    static constexpr int kSpacing = 8;
    static constexpr int kPadding = 16;

    // The container may be null (no check is kept running then).
    FeatureSheet(state::Container* container, const FeatureTileFactory& factory,
                 QList<DashboardWidget> tiles = featureSheetWidgets(), QWidget* parent = nullptr);

    // The tile widgets in order.
    const QList<QWidget*>& tileWidgets() const { return _tileWidgets; }
    widgets::Grid* grid() const { return _grid; }
    FeatureSheetController* controller() const { return _controller; }

private:
    widgets::Grid* _grid;
    QList<QWidget*> _tileWidgets;
    FeatureSheetController* _controller = nullptr;
};

// The sheet inside its scaffold (title "Feature") for how it is shown.
QWidget* buildFeatureSheet(const screen::ScreenContext& context, const FeatureTileFactory& factory, QWidget* parent,
                           navigation::SheetType type);
// The route kFeatureSheetRoute: the sheet as a page.
screen::ScreenRoute featureSheetRoute(FeatureTileFactory factory = {});
// What the dashboard's Feature button does: the sheet as a side sheet (a bottom sheet in narrow windows).
QCoro::Task<> showFeatureSheet(QWidget* from, screen::ScreenContext context, FeatureTileFactory factory = {});

} // namespace korvel::dashboard
