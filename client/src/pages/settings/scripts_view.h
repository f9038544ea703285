#pragma once

// The override scripts page: one card per script with its applied badge, apply or remove, edit; add, edit and
// delete in the app bar by the selection. The editor opens beside it.

#include "pages/settings/scripts_controller.h"
#include "pages/settings/setting_row.h"

#include <QWidget>

class QVBoxLayout;

namespace korvel::widgets {
class BaseScaffold;
}

namespace korvel::settings {

class ScriptsView : public QWidget {
    Q_OBJECT

public:
    // hooks: the real ones over env when none; scriptPath gives the file of a script id.
    ScriptsView(const PageEnv& env, std::function<QString(const QString& id)> scriptPath,
                std::optional<ScriptsHooks> hooks = std::nullopt, QWidget* parent = nullptr);

    ScriptsController* controller() const { return _controller; }
    // The cards in list order.
    const QList<QWidget*>& cards() const { return _cards; }
    const QList<QWidget*>& actions() const { return _actions; }

private:
    void rebuild();
    QWidget* card(const Script& script, bool applied);
    void openEditor(const ScriptEdit& edit);

    PageEnv _env;
    ScriptsController* _controller;
    widgets::BaseScaffold* _scaffold;
    QVBoxLayout* _column;
    QList<QWidget*> _cards;
    QList<QWidget*> _actions;
};

// The scripts page of the running client, its files under the client's home; null without the application.
QWidget* scriptsPage(const PageEnv& env, QWidget* parent);

} // namespace korvel::settings
