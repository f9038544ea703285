/*
 * Lets someone choose the language and the theme, and reach customer service, before signing in.
 * LoginToolbarController reads and writes the settings in the state container, and
 * LoginPageToolbar draws its buttons and menus from it. A choice in a menu goes to the controller,
 * which writes the provider's state; the provider's change returns as the changed signal and
 * render draws the buttons anew, so the menu handlers do not repaint them. The views and the
 * remote configuration come through function members that the owner sets after construction, and
 * an unset one switches its feature off.
 */
#include "pages/account/login_toolbar.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/sheets.h"
#include "pages/account/auth_page_colors.h"
#include "pages/account/auth_widgets.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "ui/color_ext.h"
#include "ui/switch.h"
#include "ui/theme.h"
#include "util/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>

namespace korvel::account {
namespace {

using l10n::texts;

// The settings the three buttons share. render later replaces the text style per button, so the
// one given here is only the start.
QToolButton* toolbarButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setMinimumSize(40, 40);
    button->setIconSize(QSize(22, 22));
    return button;
}

} // namespace

LoginToolbarController::LoginToolbarController(state::Container* container, std::function<bool()> hasCustomerService,
                                               QObject* parent)
    : QObject(parent), _container(container), _hasCustomerService(std::move(hasCustomerService))
{
    // Without a container nothing is subscribed: the getters then answer with defaults and the
    // choose methods do nothing.
    if (_container) {
        // Both subscriptions drop the new value and send the same signal, since the toolbar reads
        // what it needs through the getters.
        _container->changes(providers::appSettingProvider, this, [this](const AppSettingProps&) { emit changed(); });
        _container->changes(providers::themeSettingProvider, this, [this](const ThemeProps&) { emit changed(); });
    }
}

QStringList LoginToolbarController::localeValues()
{
    // The order is that of the menu. "system" is a marker and is not stored as a locale; the other
    // values serve both as stored names and as keys for their labels.
    return {QStringLiteral("system"), QStringLiteral("en"), QStringLiteral("ja"),    QStringLiteral("ko"),
            QStringLiteral("ru"),     QStringLiteral("vi"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW")};
}

// Marks the entry in use. With no stored locale that is "system"; a stored "zh-TW" is compared as
// "zh_TW" and marks the last one. A stored name outside the list marks none.
QList<LocaleEntry> LoginToolbarController::localeEntries() const
{
    const std::optional<QString> current =
        _container ? _container->read(providers::appSettingProvider).locale : std::nullopt;
    // A stored name is compared in its underscore form ("zh-CN" is "zh_CN").
    const std::optional<QString> name =
        current ? std::optional<QString>(QString(*current).replace(QLatin1Char('-'), QLatin1Char('_'))) : std::nullopt;
    QList<LocaleEntry> entries;
    for (const QString& value : localeValues()) {
        LocaleEntry entry;
        entry.value = value;
        entry.label = value == QLatin1String("system") ? texts().defaultText() : texts().byKey(value);
        // Comparing the optional with a value is false when it is empty, so no language is marked
        // while the system's is followed.
        entry.selected = value == QLatin1String("system") ? !name.has_value() : name == value;
        entries << entry;
    }
    return entries;
}

// Empty when the system's language is followed or the stored name is not in the list; the toolbar
// then shows the icon alone.
QString LoginToolbarController::currentLocaleLabel() const
{
    for (const LocaleEntry& entry : localeEntries()) {
        if (entry.selected && entry.value != QLatin1String("system")) {
            return entry.label;
        }
    }
    return {};
}

void LoginToolbarController::chooseLocale(const QString& value)
{
    if (!_container) {
        return;
    }
    // The state is replaced as a whole, so the current one is read first and a single field
    // changed; a fresh object would reset the other settings.
    AppSettingProps props = _container->read(providers::appSettingProvider);
    // The counterpart of localeEntries: following the system is stored as no locale at all, not as
    // the word.
    props.locale = value == QLatin1String("system") ? std::nullopt : std::optional<QString>(value);
    _container->notifier(providers::appSettingProvider).setState(props);
}

AppThemeMode LoginToolbarController::themeMode() const
{
    return _container ? _container->read(providers::themeSettingProvider).themeMode : AppThemeMode::system;
}

// Changes the mode in a copy of the current theme settings, so pure black and the rest keep their
// values.
void LoginToolbarController::chooseThemeMode(AppThemeMode mode)
{
    if (!_container) {
        return;
    }
    ThemeProps props = _container->read(providers::themeSettingProvider);
    props.themeMode = mode;
    _container->notifier(providers::themeSettingProvider).setState(props);
}

bool LoginToolbarController::pureBlack() const
{
    return _container && _container->read(providers::themeSettingProvider).pureBlack;
}

// Independent of the mode: the flag is stored whichever mode is chosen.
void LoginToolbarController::setPureBlack(bool on)
{
    if (!_container) {
        return;
    }
    ThemeProps props = _container->read(providers::themeSettingProvider);
    props.pureBlack = on;
    _container->notifier(providers::themeSettingProvider).setState(props);
}

// Asked anew at each render and not cached; a missing predicate counts as no customer service.
bool LoginToolbarController::customerServiceVisible() const { return _hasCustomerService && _hasCustomerService(); }

// No setting has changed here, but the customer-service button depends on the configuration, so
// the toolbar has to draw again.
void LoginToolbarController::remoteConfigChanged() { emit changed(); }

// The controller must not be null, since the constructor ends with a render that reads it. The
// function members are still unset at that point, which is why they are read only when a button is
// clicked.
LoginPageToolbar::LoginPageToolbar(LoginToolbarController* controller, bool desktop, QWidget* parent)
    : QWidget(parent),
      _controller(controller),
      _desktop(desktop),
      _language(toolbarButton(QStringLiteral("languageButton"), this)),
      _theme(toolbarButton(QStringLiteral("themeButton"), this)),
      _service(toolbarButton(QStringLiteral("customerServiceButton"), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(25);
    row->addWidget(_language);
    row->addWidget(_theme);
    row->addWidget(_service);
    _language->setToolTip(texts().language());
    _theme->setToolTip(texts().themeMode());
    _service->setToolTip(texts().onlineCustomerService());
    connect(_language, &QToolButton::clicked, this, &LoginPageToolbar::showLanguageMenu);
    connect(_theme, &QToolButton::clicked, this, &LoginPageToolbar::showThemeMenu);
    connect(_service, &QToolButton::clicked, this, &LoginPageToolbar::openCustomerService);
    connect(_controller, &LoginToolbarController::changed, this, &LoginPageToolbar::render);
    // The icons are drawn in a fixed ink, so a theme change needs new ones and not just a repaint.
    connect(&ui::Theme::app(), &ui::Theme::changed, this, &LoginPageToolbar::render);
    render();
}

void LoginPageToolbar::render()
{
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor header = AuthPageBackground::headerColor(this);
    // White on the wide layout, or where the header's colour calls for a light foreground; the
    // theme's primary colour otherwise.
    const QColor ink = _desktop || needsLightForeground(header) ? QColor(Qt::white) : theme.primary();
    const QString style = QStringLiteral("QToolButton { %1 color: %2; padding: 6px 8px; font-weight: bold;"
                                         " font-size: 12px; }")
                              .arg(authToolbarFrame(this, _desktop), ink.name());
    for (QToolButton* button : {_language, _theme, _service}) {
        button->setStyleSheet(style);
    }
    _language->setIcon(assets::icon(QStringLiteral("translate"), ink));
    _language->setText(_controller->currentLocaleLabel());
    // Depends on the text set just before: with no language chosen there is no label, and the
    // button shrinks to its icon.
    _language->setToolButtonStyle(_language->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);

    // The palette icon with a dot for a fixed mode: amber for light, indigo for dark.
    QPixmap palette = assets::iconPixmap(QStringLiteral("palette"), ink, 22, devicePixelRatioF());
    const AppThemeMode mode = _controller->themeMode();
    // The dot shows only for a fixed mode. The null check keeps the painter from being opened on
    // an empty pixmap.
    if (mode != AppThemeMode::system && !palette.isNull()) {
        QPainter painter(&palette);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(_desktop ? QColor(Qt::white) : theme.surface(), 1));
        painter.setBrush(mode == AppThemeMode::light ? QColor(0xFF, 0xC1, 0x07) : QColor(0x3F, 0x51, 0xB5));
        // The dot spans 12.5 to 21.5 and its outline of 1 adds half a pixel on each side, so it
        // fills 12 to 22, the bottom right corner of the icon of 22.
        painter.drawEllipse(QRectF(12.5, 12.5, 9, 9));
    }
    _theme->setIcon(QIcon(palette));
    _theme->setToolButtonStyle(Qt::ToolButtonIconOnly);
    _service->setIcon(assets::icon(QStringLiteral("headset_mic"), ink));
    _service->setToolButtonStyle(Qt::ToolButtonIconOnly);
    _service->setVisible(_controller->customerServiceVisible());
    // The label and the visibility of the service button change the width, so the size is taken
    // anew at the end.
    adjustSize();
}

void LoginPageToolbar::showLanguageMenu()
{
    const ui::Theme& theme = ui::Theme::of(this);
    // The menu lives on the stack: exec runs its own event loop and returns when the menu closes,
    // so the entries and their connections end with this call.
    QMenu menu(this);
    for (const LocaleEntry& entry : _controller->localeEntries()) {
        QAction* action = menu.addAction(entry.label);
        action->setIcon(entry.selected ? assets::icon(QStringLiteral("check"), theme.primary()) : QIcon());
        if (entry.selected) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
        // Copied for the handler, because the entry belongs to a temporary list that is gone after
        // the loop.
        const QString value = entry.value;
        connect(action, &QAction::triggered, this, [this, value] { _controller->chooseLocale(value); });
    }
    // Opens 10 below the button, aligned with its left edge.
    menu.exec(_language->mapToGlobal(QPoint(0, _language->height() + 10)));
}

// Builds the menu anew at each click, so the marks and colours match the settings of that moment.
void LoginPageToolbar::showThemeMenu()
{
    const ui::Theme& theme = ui::Theme::of(this);
    QMenu menu(this);
    const std::pair<AppThemeMode, std::pair<QString, QString>> modes[] = {
        {AppThemeMode::system, {QStringLiteral("brightness_auto"), texts().auto_()}},
        {AppThemeMode::light, {QStringLiteral("light_mode"), texts().light()}},
        {AppThemeMode::dark, {QStringLiteral("dark_mode"), texts().dark()}},
    };
    for (const auto& [mode, look] : modes) {
        // The mode in use is marked twice, by its check and by an icon in the primary colour.
        const bool current = _controller->themeMode() == mode;
        QAction* action =
            menu.addAction(assets::icon(look.first, current ? theme.primary() : theme.onSurface()), look.second);
        action->setCheckable(true);
        action->setChecked(current);
        const AppThemeMode chosen = mode;
        connect(action, &QAction::triggered, this, [this, chosen] { _controller->chooseThemeMode(chosen); });
    }
    menu.addSeparator();
    auto* pureBlackRow = new QWidget(&menu);
    auto* rowLayout = new QHBoxLayout(pureBlackRow);
    rowLayout->setContentsMargins(12, 4, 12, 4);
    auto* contrast = new QLabel(pureBlackRow);
    contrast->setPixmap(assets::iconPixmap(QStringLiteral("contrast"),
                                           _controller->pureBlack() ? theme.primary() : theme.onSurface(), 20,
                                           devicePixelRatioF()));
    rowLayout->addWidget(contrast);
    rowLayout->addWidget(new QLabel(texts().pureBlackMode(), pureBlackRow), 1);
    auto* toggle = new ui::Switch(pureBlackRow);
    // Set before the connection below; otherwise showing the stored value would count as a choice,
    // write the setting and close the menu.
    toggle->setChecked(_controller->pureBlack());
    rowLayout->addWidget(toggle);
    auto* pureBlackAction = new QWidgetAction(&menu);
    // The action takes ownership of the row and is itself a child of the menu, so both go with it.
    pureBlackAction->setDefaultWidget(pureBlackRow);
    menu.addAction(pureBlackAction);
    // The menu is captured by reference and is also the receiver, so the handler cannot run after
    // the menu is gone.
    connect(toggle, &ui::Switch::toggled, &menu, [this, &menu](bool on) {
        _controller->setPureBlack(on);
        // A switch inside a widget action does not close the menu as a plain entry does, so it is
        // closed by hand.
        menu.close();
    });
    // The full theme settings belong to the settings screens: built as the menu opens, so the entry shows only
    // when that view exists; a view not chosen goes with the menu.
    QWidget* themeView = buildThemeView ? buildThemeView(nullptr) : nullptr;
    if (themeView) {
        themeView->setParent(&menu);
        menu.addSeparator();
        QAction* settings = menu.addAction(
            assets::icon(QStringLiteral("tune"), ui::color_ext::withAlphaF(theme.primary(), 0.85)), texts().theme());
        // The guarded pointer tells the handlers whether the view still exists, since its parent
        // changes from the menu to the toolbar and then to the sheet.
        const QPointer<QWidget> view(themeView);
        connect(settings, &QAction::triggered, this, [this, view] {
            if (!view) {
                return;
            }
            // Kept by the toolbar (hidden) until the sheet takes it; the menu goes once this returns.
            view->setParent(this);
            navigation::ExtendProps props;
            props.maxWidth = kThemeSheetMaxWidth;
            // A copy for the builder, so it does not depend on the toolbar's member when the sheet
            // calls it.
            const std::function<QWidget*(QWidget*)> rebuild = buildThemeView;
            const navigation::SheetBuilder builder = [view, rebuild](QWidget* parent,
                                                                     navigation::SheetType) -> QWidget* {
                // The first call hands over the view built with the menu. If the sheet asks again
                // after that view was destroyed, a new one is built.
                if (!view) {
                    return rebuild(parent);
                }
                view->setParent(parent);
                return view.data();
            };
            detached(navigation::showExtend(this, builder, props), this);
        });
    }
    menu.exec(_theme->mapToGlobal(QPoint(0, _theme->height() + 10)));
}

void LoginPageToolbar::openCustomerService()
{
    // Not set when there is no configuration service; the click then does nothing.
    if (!remoteConfig) {
        return;
    }
    // The launcher's choice: its message as a snack bar, a chat in the chat view's sheet. Nobody is signed in
    // here, so the chat goes without the account's records.
    const std::optional<RemoteConfig> config = remoteConfig();
    // The target is worked out at the click, so a changed endpoint counts at once. A missing
    // configuration is passed on as no endpoint, and the resolver decides what that means.
    const panel::CustomerServiceTarget target =
        panel::resolveCustomerService(config ? std::optional(config->customerServiceEndpoint) : std::nullopt);
    // A message ends here in either case, even when nobody has set showMessage; no sheet opens for
    // it.
    if (target.kind == panel::CustomerServiceTarget::Kind::message) {
        if (showMessage) {
            showMessage(target.message);
        }
        return;
    }
    // Copied so the sheet's builder keeps a factory of its own. When none is set there is no view
    // to show, and the click ends without a sheet.
    const std::function<QWidget*(QWidget*)> build = buildCustomerServiceView;
    if (!build) {
        return;
    }
    navigation::ExtendProps props;
    props.maxWidth = kCustomerServiceSheetMaxWidth;
    const navigation::SheetBuilder builder = [build](QWidget* parent, navigation::SheetType) { return build(parent); };
    detached(navigation::showExtend(this, builder, props), this);
}

} // namespace korvel::account
