#include "pages/dashboard/quick_tiles.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "navigation/sheets.h"
#include "pages/dashboard/tile_title.h"
#include "pages/settings/advanced_config_view.h"
#include "pages/settings/network_list_view.h"
#include "pages/settings/setting_writes.h"
#include "pages/settings/settings_screens.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "ui/switch.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "widgets/card.h"
#include "widgets/list_section.h"
#include "widgets/sheet_scaffold.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include <cmath>

namespace korvel::dashboard {

namespace {

int tileHeight() { return static_cast<int>(std::lround(getWidgetHeight(1, ui::Theme::app().textScale()))); }

// A card filling a fixed one-row frame.
QWidget* oneRowFrame(widgets::CommonCard* card, QWidget* parent)
{
    auto* frame = new QWidget(parent);
    frame->setFixedHeight(tileHeight());
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    card->setParent(frame);
    // The whole row high, however little the body needs (a button keeps its hint's height otherwise).
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(card);
    return frame;
}

// Opens a sheet of setting rows under a title.
void showRowsSheet(QWidget* from, const QString& title, std::function<QList<QWidget*>()> rows)
{
    auto build = [title, rows](QWidget* parent, navigation::SheetType type) -> QWidget* {
        QWidget* list = widgets::generateListView(widgets::generateSection(rows()));
        return new widgets::AdaptiveSheetScaffold(type, list, title, {}, parent);
    };
    detached(navigation::showSheet(from, build), from);
}

// Opens a settings view as a side sheet (a page in the mobile view).
void showView(QWidget* from, const QString& title, std::function<QWidget*(QWidget*)> view, bool blur)
{
    auto build = [title, view](QWidget* parent, navigation::SheetType type) -> QWidget* {
        return new widgets::AdaptiveSheetScaffold(type, view(nullptr), title, {}, parent);
    };
    navigation::ExtendProps props;
    props.maxWidth = 400;
    props.blur = blur;
    detached(navigation::showExtend(from, build, props), from);
}

QWidget* linkTile(const QString& title, const QString& icon, std::function<void(QWidget*)> open, QWidget* parent)
{
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(12, 2, 12, 8);
    row->addStretch(1);
    auto* chevron = new QLabel(body);
    QColor ink = ui::Theme::of(parent).onSurfaceVariant();
    ink.setAlphaF(0.45);
    chevron->setPixmap(assets::iconPixmap(QStringLiteral("chevron_right"), ink, 20, chevron->devicePixelRatioF()));
    row->addWidget(chevron, 0, Qt::AlignRight | Qt::AlignBottom);
    widgets::CommonCardOptions options;
    options.info = widgets::Info{title, icon};
    auto* card = new widgets::CommonCard(body, options, {});
    fitTileHeader(card);
    QPointer<widgets::CommonCard> self(card);
    card->setOnPressed([self, open] {
        if (self) {
            open(self);
        }
    });
    return oneRowFrame(card, parent);
}

// A view another library builds, by name; none when nobody offers it yet.
std::function<QWidget*(QWidget*)> namedView(const screen::ScreenContext& context, screen::ViewName name)
{
    return [context, name](QWidget* parent) -> QWidget* {
        QWidget* view = context.view ? context.view(name, parent) : nullptr;
        return view ? view : new QWidget(parent);
    };
}

bool offersView(const screen::ScreenContext& context, screen::ViewName name)
{
    if (!context.view) {
        return false;
    }
    QWidget* probe = context.view(name, nullptr);
    const bool offered = probe != nullptr;
    delete probe;
    return offered;
}

} // namespace

bool quickSwitchValue(state::Container& container, QuickSwitch which)
{
    switch (which) {
    case QuickSwitch::tun:
        return container.read(providers::patchClashConfigProvider).tun.enable;
    case QuickSwitch::systemProxy:
        return container.read(providers::networkSettingProvider).systemProxy;
    }
    return false;
}

void setQuickSwitch(state::Container& container, QuickSwitch which, bool on)
{
    switch (which) {
    case QuickSwitch::tun:
        settings::writeTunEnable(container, on);
        return;
    case QuickSwitch::systemProxy:
        settings::updateNetwork(container, [on](NetworkProps& network) { network.systemProxy = on; });
        return;
    }
}

FeatureToggleCard::FeatureToggleCard(state::Container& container, QuickSwitch which, std::function<void()> onPressed,
                                     QWidget* parent)
    : QWidget(parent)
{
    const auto& texts = l10n::currentAppLocalizations();
    const bool tun = which == QuickSwitch::tun;
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    // Low in the tile: a title on two lines takes the rest of its height.
    row->setContentsMargins(12, 0, 8, 2);
    row->addStretch(1);
    _switch = new ui::Switch(body);
    _switch->setAccessibleName(tun ? texts.tun() : texts.systemProxy());
    row->addWidget(_switch, 0, Qt::AlignRight | Qt::AlignBottom);
    widgets::CommonCardOptions options;
    options.info = tun ? widgets::Info{texts.tun(), QStringLiteral("stacked_line_chart")}
                       : widgets::Info{texts.systemProxy(), QStringLiteral("shuffle")};
    _card = new widgets::CommonCard(body, options, std::move(onPressed), nullptr, this);
    fitTileHeader(_card);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_card);
    setFixedHeight(tileHeight());

    _switch->setChecked(quickSwitchValue(container, which));
    state::Container* c = &container;
    connect(_switch, &QAbstractButton::toggled, this, [c, which](bool on) {
        if (quickSwitchValue(*c, which) != on) {
            setQuickSwitch(*c, which, on);
        }
    });
    // Only the one field is followed.
    auto follow = [this](bool on) {
        if (_switch->isChecked() != on) {
            const QSignalBlocker quiet(_switch);
            _switch->setChecked(on);
        }
    };
    if (tun) {
        container.value(providers::patchClashConfigProvider, this,
                        [follow](const ClashConfig& config) { follow(config.tun.enable); });
    } else {
        container.value(providers::networkSettingProvider, this,
                        [follow](const NetworkProps& network) { follow(network.systemProxy); });
    }
}

void FeatureToggleCard::setOnPressed(std::function<void()> onPressed) { _card->setOnPressed(std::move(onPressed)); }

QSize FeatureToggleCard::sizeHint() const { return {200, tileHeight()}; }

QWidget* tunButton(const screen::ScreenContext& context, QWidget* parent)
{
    if (!context.container) {
        return new QWidget(parent);
    }
    const settings::PageEnv env = settings::pageEnv(context);
    auto* tile = new FeatureToggleCard(*context.container, QuickSwitch::tun, {}, parent);
    const QPointer<QWidget> self(tile);
    tile->setOnPressed([self, env] {
        if (self) {
            showRowsSheet(self, l10n::currentAppLocalizations().tun(), [env] {
                return QList<QWidget*>{settings::tunItem(env), settings::tunStackItem(env)};
            });
        }
    });
    return tile;
}

QWidget* systemProxyButton(const screen::ScreenContext& context, QWidget* parent)
{
    if (!context.container) {
        return new QWidget(parent);
    }
    const settings::PageEnv env = settings::pageEnv(context);
    auto* tile = new FeatureToggleCard(*context.container, QuickSwitch::systemProxy, {}, parent);
    const QPointer<QWidget> self(tile);
    tile->setOnPressed([self, env] {
        if (self) {
            showRowsSheet(self, l10n::currentAppLocalizations().systemProxy(), [env] {
                return QList<QWidget*>{settings::systemProxyItem(env), settings::bypassDomainItem(env)};
            });
        }
    });
    return tile;
}

QWidget* landingProxyButton(const screen::ScreenContext& context, QWidget* parent)
{
    const QString title = l10n::currentAppLocalizations().landingProxy();
    auto view = namedView(context, kLandingProxyViewName);
    return linkTile(
        title, QStringLiteral("swap_horiz"),
        [context, title, view](QWidget* from) {
            // The chain-proxy view is another library's; until it is offered there is nothing to open.
            if (!offersView(context, kLandingProxyViewName)) {
                CommonPrint::log(QStringLiteral("The chain proxy view is not available"), LogLevel::warning);
                return;
            }
            showView(from, title, view, true);
        },
        parent);
}

QWidget* addedRulesButton(const screen::ScreenContext& context, QWidget* parent)
{
    const QString title = l10n::currentAppLocalizations().addedRules();
    const settings::PageEnv env = settings::pageEnv(context);
    return linkTile(
        title, QStringLiteral("rule"),
        [title, env](QWidget* from) {
            if (!env.container) {
                return;
            }
            showView(
                from, title, [env](QWidget* p) { return settings::addedRulesView(env, p); }, false);
        },
        parent);
}

QWidget* overrideScriptsButton(const screen::ScreenContext& context, QWidget* parent)
{
    const QString title = l10n::currentAppLocalizations().overrideScript();
    auto view = namedView(context, kScriptsViewName);
    return linkTile(
        title, QStringLiteral("code"),
        [context, title, view](QWidget* from) {
            if (!offersView(context, kScriptsViewName)) {
                CommonPrint::log(QStringLiteral("The override scripts view is not available"), LogLevel::warning);
                return;
            }
            showView(from, title, view, false);
        },
        parent);
}

} // namespace korvel::dashboard
