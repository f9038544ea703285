#include "pages/home/proxies_tab_view.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/sheets.h"
#include "pages/home/proxies_tab_controller.h"
#include "pages/home/proxy_group_view.h"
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

#include <QFontInfo>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel::home {

ProxiesTabView::ProxiesTabView(state::Container& container, actions::Actions* actions, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _actions(actions),
      _tabs(new QWidget(this)),
      _tabBar(new QTabBar(_tabs)),
      _more(new QToolButton(_tabs)),
      _stack(new QStackedWidget(_tabs))
{
    setObjectName(QStringLiteral("proxiesTabView"));
    const l10n::AppLocalizations& texts = *l10n::AppLocalizations::current();
    _empty = new widgets::NullStatus(texts.nullTip(texts.proxies()),
                                     new widgets::IllustrationView(widgets::EmptyIllustration::proxy), this);

    _tabBar->setExpanding(false);
    _tabBar->setUsesScrollButtons(false);
    _tabBar->setDrawBase(false);
    _tabBar->setElideMode(Qt::ElideNone);
    QFont tabFont = _tabBar->font();
    // The resolved family: a fontconfig alias such as "Sans Serif" is not a family of its own in a list.
    tabFont.setFamilies({QFontInfo(tabFont).family(), assets::emojiFamily()});
    _tabBar->setFont(tabFont);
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
    layout->addWidget(_empty);
    layout->addWidget(_tabs);

    _controller = new ProxiesTabController(container, actions, this);
    connect(_controller, &ProxiesTabController::tabsReset, this, &ProxiesTabView::rebuildTabs);
    connect(_controller, &ProxiesTabController::currentIndexChanged, this, &ProxiesTabView::showIndex);
    connect(_tabBar, &QTabBar::currentChanged, this, [this](int index) { _controller->selectIndex(index); });
    container.value(providers::isMobileViewProvider, this, [this](bool mobile) {
        _more->setIcon(assets::icon(mobile ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                                    ui::Theme::of(this).color(ui::ColorRole::onSurfaceVariant)));
    });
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

ProxyGroupView* ProxiesTabView::page(const QString& groupName) const { return _pages.value(groupName); }

std::optional<Group> ProxiesTabView::currentGroup() const { return _controller->currentGroup(); }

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
    const QSignalBlocker block(_tabBar);
    while (_tabBar->count() > 0) {
        _tabBar->removeTab(0);
    }
    // Pages of groups that went are dropped; the others are built again when needed.
    for (QWidget* slot : std::as_const(_slots)) {
        _stack->removeWidget(slot);
        slot->deleteLater();
    }
    _slots.clear();
    _pages.clear();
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
    for (int i = 0; i < _slots.size() && i < tab.groups.size(); ++i) {
        const Group& group = tab.groups.at(i);
        if (!_controller->isPageBuilt(i) || _pages.value(group.name)) {
            continue;
        }
        auto* view = new ProxyGroupView(_container, _actions, group, mode, static_cast<int>(tab.columns),
                                        tab.proxyCardType, _slots.at(i));
        _slots.at(i)->layout()->addWidget(view);
        _pages.insert(group.name, view);
    }
    _stack->setCurrentIndex(index);
}

void ProxiesTabView::showMoreMenu()
{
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
            const std::optional<QString> current = self->_controller->currentGroupName();
            for (const QString& name : self->_controller->names()) {
                const QPointer<widgets::AdaptiveSheetScaffold> sheet(scaffold);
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
        flow->addStretch(1);
        body->setWidget(inner);
        return scaffold;
    };
    detached(navigation::showSheet(this, builder), this);
}

} // namespace korvel::home
