/*
 * Keeps a column of destination buttons in step with the navigation state and publishes the width
 * taken beside the page area. A change of state or theme leads to rebuild(), which discards the
 * buttons and makes new ones, so focus is carried across as a position, not as a button. A click
 * goes through handleToPage() to the page switch the owner passed in. Resizes of the page area go
 * through eventFilter() and updateSideBarWidth() to the side width provider.
 */
#include "shell/navigation_rail.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "richtext/scroll_behavior.h"
#include "shell/navigation_items.h"
#include "shell/window_header.h"
#include "state/container.h"
#include "ui/paint.h"
#include "ui/theme.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel::shell {
namespace {

// A destination: icon over label, the selected one on a round indicator with a bold label.
class Destination : public QToolButton {
public:
    static constexpr int kMinLabelPixels = 11;
    static constexpr int kWidth = 80;

    explicit Destination(QWidget* parent) : QToolButton(parent)
    {
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setCheckable(true);
        setAutoRaise(true);
        setIconSize(QSize(24, 24));
        setFixedWidth(kWidth);
        setMinimumHeight(64);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // Painted whole: the style would lay icon and label side by side and clip the label.
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        const ui::Theme& theme = ui::Theme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRect pill((width() - 56) / 2, 4, 56, 32);
        if (isChecked()) {
            painter.setBrush(theme.color(ui::ColorRole::secondaryContainer));
            painter.drawRoundedRect(pill, 16, 16);
        } else if (underMouse() || hasFocus()) {
            QColor layer = theme.color(ui::ColorRole::onSurfaceVariant);
            layer.setAlphaF(hasFocus() ? 0.12F : 0.08F);
            painter.setBrush(layer);
            painter.drawRoundedRect(pill, 16, 16);
        }
        // QRect::center() rounds down, here 39.5 to 39 in an 80 pixel button, so an offset of 11
        // rather than 12 centres the icon: it covers x 28 to 51, 16 pixels from either end of the
        // indicator.
        icon().paint(&painter, QRect(pill.center().x() - 11, pill.center().y() - 11, 24, 24));
        const QRect textRect(2, pill.bottom() + 4, width() - 4, height() - pill.bottom() - 4);
        QFont labelFont = font();
        // Set before measuring, because bold text is usually wider and the size has to fit the
        // weight that is drawn.
        labelFont.setBold(isChecked());
        // A label some languages make too long shrinks before it is cut.
        int pixels = QFontInfo(labelFont).pixelSize();
        // The starting size comes from QFontInfo, since QFont::pixelSize() is -1 for a font set in
        // points.
        while (pixels > kMinLabelPixels && QFontMetrics(labelFont).horizontalAdvance(text()) > textRect.width()) {
            labelFont.setPixelSize(--pixels);
        }
        painter.setFont(labelFont);
        painter.setPen(theme.color(isChecked() ? ui::ColorRole::onSurface : ui::ColorRole::onSurfaceVariant));
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
                         ui::elideToFit(QFontMetrics(labelFont), text(), textRect.width()));
    }
};

} // namespace

AppSidebarContainer::AppSidebarContainer(QWidget* child, state::Container& container, PageSwitch toPage,
                                         QWidget* parent)
    : QWidget(parent), _container(container), _toPage(std::move(toPage)), _pageArea(child)
{
    setObjectName(QStringLiteral("appSidebarContainer"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    _rail = new QWidget(this);
    _rail->setObjectName(QStringLiteral("navigationRail"));
    _rail->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(_rail);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    column->addWidget(new AppIcon(_rail), 0, Qt::AlignHCenter);

    auto* scroll = new QScrollArea(_rail);
    scroll->setFrameShape(QFrame::NoFrame);
    // The side bar's own behaviour: it follows a drag and shows no bar.
    richtext::applyHiddenBarScrollBehavior(scroll);
    // Lets the box fill the viewport, so the stretches rebuild() puts around the destinations can
    // centre them; when they need more height, the area scrolls.
    scroll->setWidgetResizable(true);
    // As wide as a destination: narrower, the area would cut the labels off at its edge.
    scroll->setMinimumWidth(Destination::kWidth);
    scroll->viewport()->setAutoFillBackground(false);
    _destinationBox = new QWidget(scroll);
    _destinationBox->setAutoFillBackground(false);
    _destinationLayout = new QVBoxLayout(_destinationBox);
    _destinationLayout->setContentsMargins(0, 0, 0, 0);
    _destinationLayout->setSpacing(4);
    scroll->setWidget(_destinationBox);
    column->addWidget(scroll, 1);

    auto* settings = new QToolButton(_rail);
    settings->setObjectName(QStringLiteral("settings"));
    settings->setAutoRaise(true);
    settings->setIconSize(QSize(24, 24));
    settings->setFixedSize(48, 48);
    if (const auto* texts = l10n::AppLocalizations::current()) {
        settings->setToolTip(texts->settings());
    }
    connect(settings, &QToolButton::clicked, this, &AppSidebarContainer::settingsRequested);
    _settings = settings;
    column->addWidget(settings, 0, Qt::AlignHCenter);

    row->addWidget(_rail);
    _pageArea->setParent(this);
    row->addWidget(_pageArea, 1);
    _pageArea->installEventFilter(this);

    // The rail's ground and icons follow a change of theme; the destinations are made again in its colours.
    const auto colour = [this, settings] {
        const ui::Theme& theme = ui::Theme::of(this);
        QPalette palette = _rail->palette();
        palette.setColor(QPalette::Window, theme.color(ui::ColorRole::surfaceContainer));
        _rail->setPalette(palette);
        settings->setIcon(assets::icon(QStringLiteral("settings"), theme.color(ui::ColorRole::onSurface)));
    };
    colour();
    connect(&ui::Theme::app(), &ui::Theme::changed, this, [this, colour] {
        colour();
        rebuild();
    });
    container.changes(providers::navigationStateProvider, this, [this](const NavigationState&) { rebuild(); });
    rebuild();
}

// Reads the state anew, so the constructor, the state subscription and the theme handler can all
// call it alike.
void AppSidebarContainer::rebuild()
{
    const NavigationState state = _container.read(providers::navigationStateProvider);
    const bool mobile = state.viewMode == ViewMode::mobile;
    _rail->setVisible(!mobile);
    if (mobile) {
        return;
    }
    // Taken before the buttons go. Focus is remembered as a position, since the button holding it
    // is about to be replaced; focus on the settings button gives -1 and is left alone.
    QWidget* focused = focusWidget();
    const bool focusInRail = focused && _rail->isAncestorOf(focused);
    const int focusedIndex =
        focusInRail ? static_cast<int>(_destinations.indexOf(qobject_cast<QToolButton*>(focused))) : -1;

    for (QToolButton* button : std::as_const(_destinations)) {
        // Not deleted at once: a click can lead here through handleToPage(), and the clicked
        // button is then still emitting its signal.
        button->deleteLater();
    }
    _destinations.clear();
    _destinationLabels.clear();
    // takeAt() hands over the item, and deleting it leaves the widget alone. This also drops the
    // two stretches, which would otherwise pile up with each rebuild.
    while (QLayoutItem* item = _destinationLayout->takeAt(0)) {
        delete item;
    }
    const QColor iconColor = ui::Theme::of(this).color(ui::ColorRole::onSurfaceVariant);
    const qint64 current = state.currentIndex();
    _destinationLayout->addStretch(1);
    for (qsizetype i = 0; i < state.navigationItems.size(); ++i) {
        const NavigationItem& item = state.navigationItems[i];
        auto* button = new Destination(_destinationBox);
        button->setObjectName(QStringLiteral("destination:") + enumName(item.label));
        button->setIcon(assets::icon(item.icon, iconColor));
        button->setText(navigationLabel(item));
        button->setChecked(i == current);
        QFont font = button->font();
        font.setBold(i == current);
        button->setFont(font);
        // Copied for the click handler, as item refers into the local state, which ends with this
        // call.
        const PageLabel label = item.label;
        connect(button, &QToolButton::clicked, this, [this, label] { handleToPage(label); });
        _destinationLayout->addWidget(button, 0, Qt::AlignHCenter);
        // Both lists grow together: destinationOf() uses a position found in the labels as an
        // index into the buttons.
        _destinations << button;
        _destinationLabels << label;
    }
    _destinationLayout->addStretch(1);
    // Keyboard navigation stays on the rail after the page changed.
    if (focusedIndex >= 0 && focusedIndex < _destinations.size()) {
        _destinations[focusedIndex]->setFocus(Qt::OtherFocusReason);
    }
}

QToolButton* AppSidebarContainer::destinationOf(PageLabel label) const
{
    const qsizetype index = _destinationLabels.indexOf(label);
    return index >= 0 ? _destinations[index] : nullptr;
}

// Reads the focused position before switching, because the switch may rebuild the rail and replace
// the button that had focus.
void AppSidebarContainer::handleToPage(PageLabel label)
{
    QWidget* focused = focusWidget();
    const bool focusInRail = focused && _rail->isAncestorOf(focused);
    const int index = focusInRail ? static_cast<int>(_destinations.indexOf(qobject_cast<QToolButton*>(focused))) : -1;
    _toPage(label);
    if (index < 0) {
        return;
    }
    // Bounds and visibility are checked when the timer fires, since the new state may have fewer
    // destinations or hide the rail. With this container as its context, the call is dropped if
    // the container is destroyed first.
    QTimer::singleShot(0, this, [this, index] {
        if (index < _destinations.size() && _destinations[index]->isVisible()) {
            _destinations[index]->setFocus(Qt::OtherFocusReason);
        }
    });
}

bool AppSidebarContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _pageArea && event->type() == QEvent::Resize && _rail->isVisible()) {
        updateSideBarWidth(_pageArea->width());
    }
    return QWidget::eventFilter(watched, event);
}

// Compares with the last width only, so 904, 800, 904 passes three times and 904, 904 once. The
// first width passes because nothing is stored yet.
void AppSidebarContainer::updateSideBarWidth(int pageAreaWidth)
{
    if (_lastPageAreaWidth == pageAreaWidth) {
        return;
    }
    _lastPageAreaWidth = pageAreaWidth;
    // The provider is written after the resize has been handled, and the view's width is read at
    // that time. A view of 1000 with a page area of 904 gives 96: a destination's 80 plus the
    // column's margin of 8 on both sides.
    QTimer::singleShot(0, this, [this, pageAreaWidth] {
        const double viewWidth = _container.read(providers::viewSizeProvider).width;
        _container.notifier(providers::sideWidthProvider).setState(viewWidth - pageAreaWidth);
    });
}

} // namespace korvel::shell
