#pragma once

// The resources page: the core's automatic geo update (switch and interval) and one row per geo data file with its
// size and age, its URL, an Edit chip and a Sync chip (a spinner while the core downloads it).

#include "enum/enum.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace korvel::actions {
class Actions;
}

namespace korvel::app {
class GlobalState;
}

namespace korvel::home {

class ResourcesController;

// One geo data file's row; rebuilt from the controller on every change.
class GeoResourceRow : public QWidget {
    Q_OBJECT

public:
    GeoResourceRow(ResourcesController& controller, app::GlobalState* state, GeoResource resource,
                   QWidget* parent = nullptr);

    void refresh();
    // The file line's age counts to now from here on.
    void setNow(const QDateTime& now);
    GeoResource resource() const { return _resource; }
    QLabel* fileLine() const { return _file; }
    QLabel* urlLine() const { return _url; }
    QWidget* editChip() const { return _edit; }
    QAbstractButton* syncChip() const { return _sync; }

private:
    QCoro::Task<> editUrl();
    void showFile();

    ResourcesController& _controller;
    app::GlobalState* _state; // not owned; may be null
    const GeoResource _resource;
    QDateTime _now;         // invalid: the system's time
    QLabel* _file;          // child
    QLabel* _url;           // child
    QWidget* _edit;         // child
    QAbstractButton* _sync; // child
};

class ResourcesView : public QWidget {
    Q_OBJECT

public:
    // actions outlives the view; state (dialogs and messages) may be null.
    ResourcesView(actions::Actions& actions, app::GlobalState* state, QWidget* parent = nullptr);

    ResourcesController& controller() const { return *_controller; }
    GeoResourceRow* row(GeoResource resource) const;

private:
    void rebuildOptions();

    app::GlobalState* _state;
    ResourcesController* _controller; // child
    QVBoxLayout* _options;            // owned by the list's content
    QList<GeoResourceRow*> _rows;     // children of the list's content
};

} // namespace korvel::home
