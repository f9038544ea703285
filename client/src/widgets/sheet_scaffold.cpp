/*
 * Frames a body under a title bar and paints the drag handle of a bottom sheet. The constructor
 * settles the layout and takes the given widgets, while the bar gets its parts only at the first
 * show event, when the route that decides on the back button can be found. barFor turns the sheet
 * type and the presence of actions into a choice of parts, and buildBar combines that choice with
 * whether the route can pop.
 */
#include "widgets/sheet_scaffold.h"

#include "navigation/navigator.h"
#include "navigation/route.h"
#include "ui/theme.h"
#include "widgets/page_scaffold.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

namespace korvel::widgets {

using navigation::SheetType;

// Close and leading exclude each other: a side sheet without actions gets only close, the same
// sheet with one action only leading. Only a bottom sheet can centre its title.
AdaptiveSheetScaffold::Bar AdaptiveSheetScaffold::barFor(SheetType type, bool hasActions)
{
    const bool bottom = type == SheetType::bottomSheet;
    const bool side = type == SheetType::sideSheet;
    Bar bar;
    bar.close = bottom || (side && !hasActions);
    bar.leading = !bottom && !(side && !hasActions);
    bar.centredTitle = bottom && !hasActions;
    return bar;
}

AdaptiveSheetScaffold::AdaptiveSheetScaffold(SheetType type, QWidget* body, const QString& title,
                                             const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent), _type(type), _body(body), _title(title), _actions(actions), _appBar(new QWidget)
{
    _appBar->setObjectName(QStringLiteral("appBar"));
    _appBar->setFixedHeight(kBarHeight);
    for (QWidget* action : _actions) {
        action->setParent(_appBar);
        // An explicit hide keeps the actions from appearing along with the bar before buildBar
        // hands them on.
        action->hide();
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_type == SheetType::bottomSheet) {
        // The drag handle is painted in the space above the bar.
        layout->addSpacing(kHandleTop + kHandleHeight);
        auto* barRow = new QWidget(this);
        auto* barLayout = new QVBoxLayout(barRow);
        barLayout->setContentsMargins(8, 0, 8, 0);
        barLayout->addWidget(_appBar);
        layout->addWidget(barRow);
        _body->setParent(this);
        layout->addWidget(_body, 1);
    } else {
        CommonScaffoldProps props;
        props.appBar = _appBar;
        props.body = _body;
        props.backgroundColor = ui::Theme::of(this).surface();
        props.title = _title;
        layout->addWidget(new CommonScaffold(std::move(props), this));
    }
}

void AdaptiveSheetScaffold::buildBar()
{
    const Bar bar = barFor(_type, !_actions.isEmpty());
    QList<QWidget*> actions = _actions;
    if (bar.close) {
        QAbstractButton* close =
            appBarIconButton(QStringLiteral("close"), ui::Theme::of(this).onSurfaceVariant(), QStringLiteral("close"));
        connect(close, &QAbstractButton::clicked, this, &AdaptiveSheetScaffold::close);
        _close = close;
        actions << close;
    }
    const navigation::Route* route = navigation::Route::of(this);
    const navigation::Navigator* navigator = route ? route->navigator() : nullptr;
    // The navigator's first route has nothing beneath it to return to, so it gets no back button;
    // neither does a widget outside any route.
    const bool canPop = navigator && !navigator->routes().empty() && navigator->routes().front() != route;
    const AppBarParts parts = fillAppBar(_appBar, _title, actions, bar.leading && canPop, bar.centredTitle);
    _titleLabel = parts.title;
    _back = parts.back;
}

void AdaptiveSheetScaffold::close()
{
    if (navigation::Navigator* navigator = navigation::Navigator::of(this)) {
        navigator->pop();
    }
}

QSize AdaptiveSheetScaffold::sizeHint() const
{
    const QSize body = _body->sizeHint();
    // A bottom sheet with a body 300 high asks for 16 + 4 + 56 + 300 = 376, other types for 356.
    // An invalid body hint of -1 counts as 0.
    const int top = _type == SheetType::bottomSheet ? kHandleTop + kHandleHeight : 0;
    return {std::max(body.width(), 0), top + kBarHeight + std::max(body.height(), 0)};
}

void AdaptiveSheetScaffold::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The back button depends on the route, known once shown.
    if (!_built) {
        // Show events come again after each hide; a second build would add another close button.
        _built = true;
        buildBar();
    }
}

void AdaptiveSheetScaffold::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    if (_type != SheetType::bottomSheet) {
        return;
    }
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.onSurfaceVariant());
    // The radius is half the handle's height, which rounds its ends fully; in a sheet 400 wide it
    // starts at x = 184.
    painter.drawRoundedRect(QRectF((width() - kHandleWidth) / 2.0, kHandleTop, kHandleWidth, kHandleHeight), 2, 2);
}

} // namespace korvel::widgets
