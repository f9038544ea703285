#pragma once

// Saving and clearing stored data. Files are deleted by the client itself, never through the core: the core may
// run with system rights, and a link planted in the home directory must not steer its deletions.

#include "async/lifetime.h"

#include <QCoroTask>
#include <QStringList>

namespace korvel::actions {

class Actions;

// Deletes path (a folder with everything in it) without following links; the entries still there afterwards.
QStringList deleteTree(const QString& path);

class StoreAction {
public:
    explicit StoreAction(Actions& actions) : _actions(actions) {}
    ~StoreAction() { _lifetime.end(); }

    // The configuration as it is 600 ms after the last call.
    void savePreferencesDebounce();
    // Deletes the stored files no profile or script uses any more; the files that could not be deleted.
    QCoro::Task<QStringList> shakingStore();
    // Clears the preferences, the database and the profile files, tells the user what could not be deleted,
    // then exits. Failures of the preference and database steps propagate and stop the sequence.
    QCoro::Task<> handleClear();

private:
    Actions& _actions;
    Lifetime _lifetime;
};

} // namespace korvel::actions
