#pragma once

// The sign-in screen's toolbar: the interface language, the theme mode with pure black and the full theme
// settings, and the customer-service chat when the remote configuration names one. LoginToolbarController holds
// the rules over the setting notifiers; LoginPageToolbar draws the three buttons and their menus.

#include "models/config.h"
#include "panel/customer_service.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace korvel::state {
class Container;
}

namespace korvel::account {

struct LocaleEntry {
    QString value; // "system" or a locale name
    QString label;
    bool selected = false;
};

class LoginToolbarController : public QObject {
    Q_OBJECT

public:
    // container: the settings; hasCustomerService: whether the configuration in force names a chat.
    LoginToolbarController(state::Container* container, std::function<bool()> hasCustomerService,
                           QObject* parent = nullptr);

    // The eight entries of the language menu, the current one marked.
    QList<LocaleEntry> localeEntries() const;
    // The label beside the translate icon; empty when the system's language is followed.
    QString currentLocaleLabel() const;
    // "system" follows the system's language.
    void chooseLocale(const QString& value);

    AppThemeMode themeMode() const;
    void chooseThemeMode(AppThemeMode mode);
    bool pureBlack() const;
    void setPureBlack(bool on);
    bool customerServiceVisible() const;

    static QStringList localeValues();

public slots:
    void remoteConfigChanged();

signals:
    void changed();

private:
    state::Container* _container; // not owned
    std::function<bool()> _hasCustomerService;
};

// The row of buttons; desktop: white icons on the dark left pane.
class LoginPageToolbar : public QWidget {
    Q_OBJECT

public:
    LoginPageToolbar(LoginToolbarController* controller, bool desktop, QWidget* parent = nullptr);
    // Builds the full theme settings view (null while no library offers it: the menu then has no entry for it);
    // the chosen view opens as a side sheet at most 350 wide, a page in the mobile view.
    std::function<QWidget*(QWidget* parent)> buildThemeView;
    static constexpr int kThemeSheetMaxWidth = 350;
    // The configuration in force, whose "crisp" value names the chat; empty: the button does nothing.
    std::function<std::optional<RemoteConfig>()> remoteConfig;
    // Builds the customer-service chat view (null while no library offers it); it opens in a side sheet at most
    // kCustomerServiceSheetMaxWidth wide, a page in the mobile view.
    std::function<QWidget*(QWidget* parent)> buildCustomerServiceView;
    // A short message at the bottom of the window: what the launcher shows in place of a chat.
    std::function<void(const QString& text)> showMessage;
    static constexpr int kCustomerServiceSheetMaxWidth = panel::kCustomerServiceSheetMaxWidth;

    QToolButton* languageButton() const { return _language; }
    QToolButton* themeButton() const { return _theme; }
    QToolButton* customerServiceButton() const { return _service; }
    void showLanguageMenu();
    void showThemeMenu();
    // The customer-service button: the chat the configuration names, without the account's records (nobody is
    // signed in here), or the launcher's message.
    void openCustomerService();

private:
    void render();

    LoginToolbarController* _controller;
    bool _desktop;
    QToolButton* _language;
    QToolButton* _theme;
    QToolButton* _service;
};

} // namespace korvel::account
