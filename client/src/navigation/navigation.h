#pragma once

// The fixed list of top-level pages and where each one is offered (mobile navigation, desktop navigation, the
// More page's tools), from the three switches the application shell derives from the settings and the remote
// configuration.

#include "models/shared_records.h"

#include <QList>

#include <functional>

namespace korvel::navigation {

// Holds no state.
class Navigation {
public:
    // Makes the view of a page. The shell keeps one view per page, so a rebuilt list shows the same views.
    using PageViews = std::function<QWidget*(PageLabel label, QWidget* parent)>;

    // Always the seven pages in the same order; a page not offered has no modes.
    static QList<NavigationItem> getItems(const PageViews& views, bool openLogs = false, bool hasMore = false,
                                          bool hasStore = true);
};

} // namespace korvel::navigation
