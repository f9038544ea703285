#pragma once

// The chain proxy page: the list of chain proxies with the one in use marked, enable or disable, edit and delete
// from each card's menu, add in the app bar; and the page that edits one proxy.

#include "pages/settings/landing_proxy_controller.h"
#include "pages/settings/setting_row.h"

#include <QFrame>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace korvel::ui {
class Button;
class DropdownField;
class TextField;
} // namespace korvel::ui

namespace korvel::widgets {
class BaseScaffold;
}

namespace korvel::storage {
class PrefsCipher;
}

namespace korvel::settings {

// One stored proxy in the list: its name and address, the in-use badge when it is the active one, and the
// button that turns it on or off.
class LandingProxyCard : public QFrame {
    Q_OBJECT

public:
    using QFrame::QFrame;

    QLabel* subtitle() const { return _subtitle; }
    // Null when the proxy is not in use.
    QLabel* inUseBadge() const { return _inUse; }
    // Enable, or Disable on the proxy in use.
    ui::Button* toggleButton() const { return _toggle; }

private:
    friend class LandingProxyView;

    QLabel* _subtitle = nullptr;
    QLabel* _inUse = nullptr;
    ui::Button* _toggle = nullptr;
};

class LandingProxyEditPage : public QWidget {
    Q_OBJECT

public:
    LandingProxyEditPage(std::optional<LandingProxy> proxy, const Clock& clock, QWidget* parent = nullptr);

    const LandingProxyForm& form() const { return _form; }
    ui::TextField* labelField() const { return _label; }
    ui::TextField* ipField() const { return _ip; }
    ui::TextField* portField() const { return _port; }
    ui::TextField* usernameField() const { return _username; }
    ui::TextField* passwordField() const { return _password; }
    ui::DropdownField* protocolBox() const { return _protocol; }
    ui::Button* saveButton() const { return _save; }
    // Checks every field; the proxy when valid (also emitted as saved).
    std::optional<LandingProxy> save();

signals:
    void saved(const LandingProxy& proxy);

private:
    void showErrors();

    LandingProxyForm _form;
    const Clock& _clock;
    ui::TextField* _label = nullptr;
    ui::DropdownField* _protocol;
    ui::TextField* _ip = nullptr;
    ui::TextField* _port = nullptr;
    ui::TextField* _username = nullptr;
    ui::TextField* _password = nullptr;
    ui::Button* _save = nullptr;
    bool _checked = false;
};

class LandingProxyView : public QWidget {
    Q_OBJECT

public:
    // hooks: the real ones over env when none.
    explicit LandingProxyView(const PageEnv& env, std::optional<LandingProxyHooks> hooks = std::nullopt,
                              QWidget* parent = nullptr);
    ~LandingProxyView() override;

    LandingProxyController* controller() const { return _controller; }
    const QList<LandingProxyCard*>& cards() const { return _cards; }
    // Add, in the app bar once the list has loaded; null before.
    ui::Button* addButton() const { return _add; }
    // Shown while there is no proxy; null otherwise.
    QWidget* emptyView() const { return _empty; }

private:
    void rebuild();
    LandingProxyCard* card(const LandingProxy& proxy, bool active);

    std::unique_ptr<storage::PrefsCipher> _cipher;
    LandingProxyController* _controller;
    widgets::BaseScaffold* _scaffold;
    QVBoxLayout* _column;
    QList<LandingProxyCard*> _cards;
    ui::Button* _add = nullptr;
    QWidget* _empty = nullptr;
};

// Opens the edit page beside context; the saved proxy, none when left.
QCoro::Task<std::optional<LandingProxy>> showLandingProxyEditor(QWidget* context, std::optional<LandingProxy> proxy);

} // namespace korvel::settings
