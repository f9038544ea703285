#pragma once

// The tools view's state: the pages the layout keeps out of the navigation (the More section), the language choice
// and the developer-mode entry. A dismissed language dialog leaves the language as it was.

#include "models/shared_records.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace korvel::state {
class Container;
}

namespace korvel::l10n {
class AppLocalizations;
}

namespace korvel::home {

// The selectable languages in order: the default (none), then en, ja, ko, ru, vi, zh_CN, zh_TW.
const QList<std::optional<QString>>& toolsLocaleTags();
// "Default" for none, else the language's own name from the catalogue.
QString toolsLocaleLabel(const std::optional<QString>& tag, const l10n::AppLocalizations& texts);

class ToolsController : public QObject {
    Q_OBJECT

public:
    // container outlives the controller.
    explicit ToolsController(state::Container& container, QObject* parent = nullptr);

    QList<NavigationItem> moreItems() const;
    std::optional<QString> locale() const;
    // The index of the stored language among toolsLocaleTags(); the default for an unknown tag.
    int localeIndex() const;
    // The dialog's answer: an index stores that language (none for the default), none (dismissed) changes nothing.
    void chooseLocale(std::optional<int> index);
    bool developerMode() const;

signals:
    // The More selection, the language or the developer-mode switch changed.
    void changed();

private:
    state::Container& _container;
};

} // namespace korvel::home
