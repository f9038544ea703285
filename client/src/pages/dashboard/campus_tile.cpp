/*
 * Builds the dashboard tile and turns presses on it into calls to the campus network object. The
 * switch never keeps a state of its own: refresh copies the derived state into it, at construction
 * and after every change signal. One timer, shared by the bottom area and the switch, separates a
 * short press, which toggles, from a long one, which opens the operator picker. The event filter
 * starts and stops that timer and swallows the release that ends a long press.
 */
#include "pages/dashboard/campus_tile.h"

#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "pages/dashboard/campus_mode.h"
#include "pages/dashboard/tile_title.h"
#include "pages/screen/readable_colour.h"
#include "ui/switch.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/card.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace korvel::dashboard {

namespace {
// A left press held for this many milliseconds opens the picker.
constexpr int kLongPressMs = 500;
}

CampusNetworkTile::CampusNetworkTile(CampusNetwork* network, QWidget* parent) : QWidget(parent), _network(network)
{
    const ui::Theme& theme = ui::Theme::of(this);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // Low in the tile: a title on two lines takes the rest of its height.
    column->setContentsMargins(12, 0, 8, 2);
    column->addStretch(1);
    _bottom = new QWidget(body);
    // Makes the bottom area reachable by keyboard; without focus it would get no key presses and
    // the filter could not open the picker from them.
    _bottom->setFocusPolicy(Qt::StrongFocus);
    _bottom->installEventFilter(this);
    auto* row = new QHBoxLayout(_bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    _chip = new QLabel(_bottom);
    _chip->setContentsMargins(8, 2, 8, 2);
    _chip->setFont(theme.font(ui::TextRole::labelSmall));
    const screen::ToneBlock block = screen::primaryBlock(theme);
    _chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; }")
                             .arg(block.fill.name(), block.ink.name()));
    row->addWidget(_chip, 0, Qt::AlignVCenter);
    _switch = new ui::Switch(_bottom);
    _switch->setAccessibleName(l10n::currentAppLocalizations().campusNetworkMode());
    // The switch is a child with its own mouse events, so it needs the filter too; a filter on the
    // parent alone would not see a press before the switch handles it.
    _switch->installEventFilter(this);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
    column->addWidget(_bottom, 0, Qt::AlignRight);

    widgets::CommonCardOptions options;
    options.info = widgets::Info{l10n::currentAppLocalizations().campusNetworkMode(), QStringLiteral("school")};
    auto* card = new widgets::CommonCard(
        body, options, [] {}, nullptr, this);
    fitTileHeader(card);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(card);
    setFixedHeight(static_cast<int>(std::lround(getWidgetHeight(1, ui::Theme::app().textScale()))));

    _longPress = new QTimer(this);
    // Fires once per press, and its being inactive at release is how the filter knows that the
    // press was long.
    _longPress->setSingleShot(true);
    _longPress->setInterval(kLongPressMs);
    const QPointer<CampusNetwork> net(network);
    connect(_longPress, &QTimer::timeout, this, &CampusNetworkTile::openPicker);
    // By the time this runs the button has already flipped. From off, a click gives on = true;
    // refresh puts the switch back to off, then toggle(true) asks. If the user declines, nothing
    // more has to be undone; if the mode comes on, the change signal moves the switch.
    connect(_switch, &QAbstractButton::toggled, this, [this, net](bool on) {
        // The switch shows the derived state; it moves when the patch has changed.
        refresh();
        if (net) {
            detached(net->toggle(on), net.data());
        }
    });
    connect(network, &CampusNetwork::changed, this, &CampusNetworkTile::refresh);
    // The signal reports later changes only, so the first state is read here.
    refresh();
}

void CampusNetworkTile::openPicker()
{
    const QPointer<CampusNetwork> net(_network);
    if (net) {
        detached(net->pickOperator(), net.data());
    }
}

void CampusNetworkTile::refresh()
{
    const CampusOperator op = _network->currentOperator();
    _chip->setVisible(op != CampusOperator::automatic);
    _chip->setText(campusOperatorLabel(op));
    const bool on = _network->shownEnabled();
    if (_switch->isChecked() != on) {
        // Without the blocker, setChecked would emit toggled, and a change coming from the state
        // would be taken for the user's own switching.
        const QSignalBlocker quiet(_switch);
        _switch->setChecked(on);
    }
}

bool CampusNetworkTile::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The press is not consumed, so the switch still reacts to it as usual while the timer
        // runs.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            _longPress->start();
        }
        break;
    case QEvent::MouseButtonRelease:
        // Released after 200 ms, the timer is still active, gets stopped below, and the click goes
        // through. Released after 700 ms, it has fired already, so the release is withheld from
        // the switch and no click results.
        if (!_longPress->isActive() && watched == _switch
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The press was a long one: the picker opened, the switch stays.
            return true;
        }
        _longPress->stop();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Handled only for the bottom area, so that the switch keeps its own keyboard activation.
        if (watched == _bottom && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            _longPress->stop();
            openPicker();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvel::dashboard
