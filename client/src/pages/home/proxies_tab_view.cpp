/*
 * Shows the proxy groups as a tab strip over a stack of pages, or an empty state when there are
 * none. ProxiesTabController holds the index: the strip and the group sheet report choices to it,
 * and its signals come back to rebuildTabs and showIndex, which update the widgets. Each group has
 * an empty slot from the start, and its page is made in the slot only when the controller counts
 * it as built. Tab, slot and stack positions must therefore stay the same. Signals of the strip
 * are blocked while code changes it, so that only the user's moves reach the controller.
 */
#include "pages/home/proxies_tab_view.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/sheets.h"
#include "pages/home/proxies_tab_controller.h"
#include "pages/home/proxy_group_view.h"
#include "pages/home/proxy_name_text.h"
#include "providers/actions/actions.h"
#include "providers/core_derived_state.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "ui/theme.h"
#include "util/detached.h"
#include "widgets/card.h"
#include "widgets/sheet_scaffold.h"
#include "widgets/status_view.h"

#include <QCursor>
#include <QPainter>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace korvel::home {
namespace {

// The group strip: each name with its emoji drawn whole, the chosen one in the primary colour over an indicator.
class ProxyGroupTabBar : public QTabBar {
public:
    // Used for both the strip's fixed height and each tab's hint; the two have to agree for the
    // indicator to sit on the strip's edge.
    static constexpr int kHeight = 46;
    static constexpr int kPadding = 16;

    explicit ProxyGroupTabBar(QWidget* parent) : QTabBar(parent)
    {
        setObjectName(QStringLiteral("proxyGroupTabs"));
        // A fixed height: tabs added while the strip is still hidden never reach its layout's cached size, which
        // left the strip zero pixels high.
        setFixedHeight(kHeight);
        setMouseTracking(true);
        // paintEvent takes the hover from the cursor's position, so the strip must be repainted
        // when the pointer enters or leaves.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Measuring and painting share this font; with different ones the names would no longer fit
    // their tabs.
    QFont labelFont() const
    {
        QFont font = ui::Theme::of(this).font(ui::TextRole::titleSmall);
        font.setWeight(QFont::DemiBold);
        return font;
    }

    // The width is rounded up so that a name is not cut by a fraction of a pixel: 61.3 becomes 62,
    // and with 16 on both sides the tab is 94 wide.
    QSize tabSizeHint(int index) const override
    {
        const double width = ProxyNameText(tabText(index), labelFont()).naturalWidth();
        return {static_cast<int>(std::ceil(width)) + 2 * kPadding, kHeight};
    }

    // The smallest size equals the full one, so a crowded strip has to scroll and cannot squeeze
    // the names.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    // Where whole tabs show: the strip less the scroll arrows QTabBar puts at an end. A tab that reaches past it
    // is left out rather than shown cut mid-name; the arrows and the groups' menu reach it.
    QRect room() const
    {
        QRect r = rect();
        for (const QToolButton* arrow : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            // The arrows remain children of the bar while hidden, and hidden ones take no room.
            if (!arrow->isVisible()) {
                continue;
            }
            // The side is judged by the arrow's centre, and min and max keep the tightest limit
            // whatever order the arrows come in. In a strip from 0 to 399 with arrows at 352 and
            // 376, the room ends at 351.
            if (arrow->geometry().center().x() > r.center().x()) {
                r.setRight(std::min(r.right(), arrow->x() - 1));
            } else {
                r.setLeft(std::max(r.left(), arrow->geometry().right() + 1));
            }
        }
        return r;
    }

    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        const ui::Theme& theme = ui::Theme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = labelFont();
        const QPoint mouse = mapFromGlobal(QCursor::pos());
        const QRect whole = room();
        for (int i = 0; i < count(); ++i) {
            const QRect tab = tabRect(i);
            // One name wider than the strip still shows, cut: nothing else could show it.
            if (!whole.contains(tab) && tab.width() <= whole.width()) {
                // With room from 0 to 351, a 120 wide tab starting at 300 is skipped, while a 500
                // wide one is painted because no scrolling could fit it.
                continue;
            }
            const bool chosen = i == currentIndex();
            if ((underMouse() && tab.contains(mouse)) || (hasFocus() && chosen)) {
                QColor layer = theme.color(ui::ColorRole::onSurface);
                // Focus wins over hover: the chosen tab of a focused strip gets 0.12 even under
                // the pointer, and another tab under the pointer gets 0.08.
                layer.setAlphaF(hasFocus() && chosen ? 0.12F : 0.08F);
                painter.setPen(Qt::NoPen);
                painter.setBrush(layer);
                painter.drawRoundedRect(QRectF(tab).adjusted(2, 4, -2, -6), 8, 8);
            }
            const ProxyNameText name(tabText(i), font);
            const double textHeight = name.lineHeight();
            const QRectF textRect(tab.left() + kPadding, tab.top() + (tab.height() - textHeight) / 2 - 1,
                                  tab.width() - 2 * kPadding, textHeight);
            painter.setPen(theme.color(chosen ? ui::ColorRole::primary : ui::ColorRole::onSurfaceVariant));
            name.draw(painter, textRect, 1, Qt::AlignHCenter);
            if (chosen) {
                // The indicator spans the name, rounded on top, on the strip's bottom edge.
                const double indicator = std::min<double>(name.naturalWidth(), tab.width() - 2 * kPadding);
                // QRect's bottom() is the last pixel row, so in a tab 46 high it is 45, and a bar
                // 3 high starting at 43 ends exactly at 46. The added 0.5 moves from the centre
                // pixel's left edge to its middle: a 63 wide name in a 95 wide tab gets a bar from
                // 16 to 79.
                const QRectF bar(tab.center().x() - indicator / 2 + 0.5, tab.bottom() - 2, indicator, 3);
                painter.setPen(Qt::NoPen);
                painter.setBrush(theme.color(ui::ColorRole::primary));
                painter.drawRoundedRect(bar, 1.5, 1.5);
            }
        }
    }
};

} // namespace

ProxiesTabView::ProxiesTabView(state::Container& container, actions::Actions* actions, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _actions(actions),
      _tabs(new QWidget(this)),
      _tabBar(new ProxyGroupTabBar(_tabs)),
      _more(new QToolButton(_tabs)),
      _stack(new QStackedWidget(_tabs))
{
    setObjectName(QStringLiteral("proxiesTabView"));
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    _empty = new widgets::NullStatus(texts.nullTip(texts.proxies()),
                                     new widgets::IllustrationView(widgets::EmptyIllustration::proxy), this);

    // Tabs keep their hinted width and are not stretched to fill the strip.
    _tabBar->setExpanding(false);
    // More groups than fit: arrows at the ends scroll the strip.
    _tabBar->setUsesScrollButtons(true);
    _tabBar->setDrawBase(false);
    _tabBar->setElideMode(Qt::ElideNone);
    _more->setAutoRaise(true);
    _more->setObjectName(QStringLiteral("proxyGroupsMore"));
    _more->setToolTip(texts.proxyGroup());
    connect(_more, &QToolButton::clicked, this, &ProxiesTabView::showMoreMenu);

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(16, 0, 8, 0);
    strip->addWidget(_tabBar, 1);
    strip->addWidget(_more);
    auto* tabsLayout = new QVBoxLayout(_tabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
    tabsLayout->addLayout(strip);
    tabsLayout->addWidget(_stack, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The empty state and the tabs share the layout; rebuildTabs shows exactly one of them.
    layout->addWidget(_empty);
    layout->addWidget(_tabs);

    // Made after the widgets that its signals will update. Anything it emits while being
    // constructed has no listener yet, which is why the constructor ends with its own
    // rebuildTabs().
    _controller = new ProxiesTabController(container, actions, this);
    connect(_controller, &ProxiesTabController::tabsReset, this, &ProxiesTabView::rebuildTabs);
    connect(_controller, &ProxiesTabController::currentIndexChanged, this, &ProxiesTabView::showIndex);
    // This does not loop: selectIndex leads back to showIndex, which sets the strip with its
    // signals blocked.
    connect(_tabBar, &QTabBar::currentChanged, this, [this](int index) { _controller->selectIndex(index); });
    container.value(providers::isMobileViewProvider, this, [this](bool mobile) {
        _more->setIcon(assets::icon(mobile ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                                    ui::Theme::of(this).color(ui::ColorRole::onSurfaceVariant)));
    });
    // Reaches only the pages already made; later ones take the column count from the tab state in
    // showIndex.
    container.changes(providers::getProxiesColumnsProvider, this, [this](qint64 columns) {
        for (const QPointer<ProxyGroupView>& page : std::as_const(_pages)) {
            if (page) {
                page->setColumns(static_cast<int>(columns));
            }
        }
    });
    rebuildTabs();
}

ProxiesTabView::~ProxiesTabView() = default;

// Null for an unknown group and for one whose page has not been made yet.
ProxyGroupView* ProxiesTabView::page(const QString& groupName) const { return _pages.value(groupName); }

std::optional<Group> ProxiesTabView::currentGroup() const { return _controller->currentGroup(); }

std::optional<QString> ProxiesTabView::shownGroupName() const
{
    const std::optional<Group> group = currentGroup();
    return group ? std::optional<QString>(group->name) : std::nullopt;
}

// Goes by the profile's current group, which can differ from the tab shown until the write-back
// has run. Nothing scrolls without a profile, a group name or a built page.
void ProxiesTabView::scrollToGroupSelected()
{
    const std::optional<Profile> profile = _container.read(providers::currentProfileProvider);
    if (!profile || !profile->currentGroupName) {
        return;
    }
    if (ProxyGroupView* built = page(*profile->currentGroupName)) {
        built->scrollToSelected();
    }
}

void ProxiesTabView::rebuildTabs()
{
    const bool has = _controller->hasTabs();
    _empty->setVisible(!has);
    _tabs->setVisible(has);
    // Removing and adding tabs changes the strip's current tab. Unblocked, each such change would
    // go to selectIndex and could write a group nobody chose as the current one.
    const QSignalBlocker block(_tabBar);
    while (_tabBar->count() > 0) {
        _tabBar->removeTab(0);
    }
    // Pages of groups that went are dropped; the others are built again when needed.
    for (QWidget* slot : std::as_const(_slots)) {
        _stack->removeWidget(slot);
        // removeWidget only takes the slot out of the stack; deleting the slot also frees the page
        // made inside it.
        slot->deleteLater();
    }
    _slots.clear();
    _pages.clear();
    // One slot per name, in the same order, so an index means the same group in the strip, the
    // slots and the stack.
    for (const QString& name : _controller->names()) {
        _tabBar->addTab(name);
        auto* slot = new QWidget;
        auto* slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        _stack->addWidget(slot);
        _slots.append(slot);
    }
    if (has) {
        showIndex(_controller->currentIndex());
    }
}

// Also makes the pages that are due: after a reset to tab 2 of 6, pages 1, 2 and 3 are made, and
// moving on to 3 adds only page 4.
void ProxiesTabView::showIndex(int index)
{
    if (index < 0 || index >= _slots.size()) {
        return;
    }
    {
        const QSignalBlocker block(_tabBar);
        _tabBar->setCurrentIndex(index);
    }
    const ProxiesTabState tab = _container.read(providers::proxiesTabStateProvider);
    const Mode mode = _container.read(providers::patchClashConfigProvider).mode;
    // The groups are read afresh here and may differ in number from the slots, so the loop stops
    // at the shorter of the two.
    for (int i = 0; i < _slots.size() && i < tab.groups.size(); ++i) {
        const Group& group = tab.groups.at(i);
        // A page that exists is kept, and with it the state of its widgets.
        if (!_controller->isPageBuilt(i) || _pages.value(group.name)) {
            continue;
        }
        auto* view = new ProxyGroupView(_container, _actions, group, mode, static_cast<int>(tab.columns),
                                        tab.proxyCardType, _slots.at(i));
        _slots.at(i)->layout()->addWidget(view);
        _pages.insert(group.name, view);
    }
    // Switched last, so the slot already holds its page when it comes to the front.
    _stack->setCurrentIndex(index);
}

void ProxiesTabView::showMoreMenu()
{
    // The builder and the cards' handlers may run after this view is gone; the builder then gives
    // a sheet with a title and no cards.
    const QPointer self(this);
    auto builder = [self](QWidget* parent, navigation::SheetType type) -> QWidget* {
        auto* body = new QScrollArea;
        body->setWidgetResizable(true);
        body->setFrameShape(QFrame::NoFrame);
        auto* inner = new QWidget;
        auto* flow = new QVBoxLayout(inner);
        flow->setContentsMargins(16, 8, 16, 16);
        flow->setSpacing(8);
        auto* scaffold =
            new widgets::AdaptiveSheetScaffold(type, body, l10n::AppLocalizations::current()->proxyGroup(), {}, parent);
        if (self) {
            // Read when the sheet is built. Without a current name the comparison is false for
            // each card, so none is marked.
            const std::optional<QString> current = self->_controller->currentGroupName();
            for (const QString& name : self->_controller->names()) {
                const QPointer<widgets::AdaptiveSheetScaffold> sheet(scaffold);
                // The choice is made before the sheet closes, and view and sheet are checked
                // separately, since either may be gone by then. selectGroup writes the name at
                // once and moves the tabs through the controller's signal.
                auto* card = new widgets::SettingTextCard(name, current == name, [self, sheet, name] {
                    if (self) {
                        self->_controller->selectGroup(name);
                    }
                    if (sheet) {
                        sheet->close();
                    }
                });
                flow->addWidget(card);
            }
        }
        // Takes up the spare height, so a few cards stay together at the top.
        flow->addStretch(1);
        // Set once the inner widget has its layout, as QScrollArea requires for the widget to be
        // visible.
        body->setWidget(inner);
        return scaffold;
    };
    detached(navigation::showSheet(this, builder), this);
}

} // namespace korvel::home
