#pragma once

// The sign-in screen's toolbar: the interface language, the theme mode with pure black and the full theme
// settings, and the customer-service chat when the remote configuration names one. LoginToolbarController holds
// the rules over the setting notifiers; LoginPageToolbar draws the three buttons and their menus.

#include "models/config.h"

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
    std::function<void()> openCustomerService;
    static constexpr int kThemeSheetMaxWidth = 350;

    QToolButton* languageButton() const { return _language; }
    QToolButton* themeButton() const { return _theme; }
    QToolButton* customerServiceButton() const { return _service; }
    void showLanguageMenu();
    void showThemeMenu();

private:
    void render();

    LoginToolbarController* _controller;
    bool _desktop;
    QToolButton* _language;
    QToolButton* _theme;
    QToolButton* _service;
};

} // namespace korvel::account
