#pragma once

// The override scripts page: one card per script with its applied badge, apply or remove, edit; add, edit and
// delete in the app bar by the selection. The editor opens beside it.

#include "pages/settings/scripts_controller.h"
#include "pages/settings/setting_row.h"

#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace korvel::ui {
class Button;
}

namespace korvel::widgets {
class BaseScaffold;
}

namespace korvel::settings {

// A script's card and what the user presses on it.
struct ScriptCard {
    QWidget* card = nullptr;
    // Only on the applied script's card.
    QWidget* appliedBadge = nullptr;
    // Apply on the others, remove on the applied one; the other is null.
    ui::Button* apply = nullptr;
    ui::Button* removeApplication = nullptr;
    QAbstractButton* edit = nullptr;
};

class ScriptsView : public QWidget {
    Q_OBJECT

public:
    // hooks: the real ones over env when none; scriptPath gives the file of a script id.
    ScriptsView(const PageEnv& env, std::function<QString(const QString& id)> scriptPath,
                std::optional<ScriptsHooks> hooks = std::nullopt, QWidget* parent = nullptr);

    ScriptsController* controller() const { return _controller; }
    // The cards in list order.
    const QList<ScriptCard>& cards() const { return _cards; }
    const QList<QWidget*>& actions() const { return _actions; }
    // Add, in the app bar while nothing is selected; null otherwise.
    ui::Button* addButton() const { return _add; }
    // Delete, in the app bar while a script is selected; null otherwise.
    QAbstractButton* deleteButton() const { return _delete; }
    // Shown while there is no script; null otherwise.
    QWidget* emptyView() const { return _empty; }

private:
    void rebuild();
    ScriptCard card(const Script& script, bool applied);
    void openEditor(const ScriptEdit& edit);

    PageEnv _env;
    ScriptsController* _controller;
    widgets::BaseScaffold* _scaffold;
    QVBoxLayout* _column;
    QList<ScriptCard> _cards;
    QList<QWidget*> _actions;
    QAbstractButton* _delete = nullptr;
    ui::Button* _add = nullptr;
    QWidget* _empty = nullptr;
};

// The scripts page of the running client, its files under the client's home; null without the application.
QWidget* scriptsPage(const PageEnv& env, QWidget* parent);

} // namespace korvel::settings
