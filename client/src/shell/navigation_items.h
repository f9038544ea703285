#pragma once

// The client's top-level pages as navigation items (Navigation::getItems): dashboard, connections, resources, logs,
// plans, more and profile, with the layouts each appears in. The items are made once, so equal inputs give equal
// lists.

#include "models/shared_records.h"

#include <functional>

namespace korvel::shell {

using PageBuilder = std::function<QWidget*(PageLabel label, QWidget* parent)>;

// The text a navigation item is shown with: the profile page's description when it has one, else the text of the
// key named like its page label, in the current catalogue (the key itself when none is loaded).
QString navigationLabel(const NavigationItem& item);

// builder makes each page's view (a placeholder until the screens land).
std::function<QList<NavigationItem>(bool openLogs, bool hasMore, bool hasStore)> navigationItemsSource(
    PageBuilder builder);

} // namespace korvel::shell
