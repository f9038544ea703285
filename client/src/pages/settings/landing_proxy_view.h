#pragma once

// The chain proxy page: the list of chain proxies with the one in use marked, enable or disable, edit and delete
// from each card's menu, add in the app bar; and the page that edits one proxy.

#include "pages/settings/landing_proxy_controller.h"
#include "pages/settings/setting_row.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace korvel::ui {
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

class LandingProxyEditPage : public QWidget {
    Q_OBJECT

public:
    LandingProxyEditPage(std::optional<LandingProxy> proxy, const Clock& clock, QWidget* parent = nullptr);

    const LandingProxyForm& form() const { return _form; }
    ui::TextField* field(const QString& name) const;
    ui::DropdownField* protocolBox() const { return _protocol; }
    // Checks every field; the proxy when valid (also emitted as saved).
    std::optional<LandingProxy> save();

signals:
    void saved(const LandingProxy& proxy);

private:
    void showErrors();

    LandingProxyForm _form;
    const Clock& _clock;
    ui::DropdownField* _protocol;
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
    const QList<QWidget*>& cards() const { return _cards; }

private:
    void rebuild();
    QWidget* card(const LandingProxy& proxy, bool active);

    std::unique_ptr<storage::PrefsCipher> _cipher;
    LandingProxyController* _controller;
    widgets::BaseScaffold* _scaffold;
    QVBoxLayout* _column;
    QList<QWidget*> _cards;
};

// Opens the edit page beside context; the saved proxy, none when left.
QCoro::Task<std::optional<LandingProxy>> showLandingProxyEditor(QWidget* context, std::optional<LandingProxy> proxy);

} // namespace korvel::settings
