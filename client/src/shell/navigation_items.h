#pragma once

// The client's top-level pages as navigation items: dashboard, connections, resources, logs, plans, more and
// profile, with the layouts each appears in. The items are made once, so equal inputs give equal lists.

#include "models/shared_records.h"

#include <functional>

namespace korvel::shell {

using PageBuilder = std::function<QWidget*(PageLabel label, QWidget* parent)>;

// builder makes each page's view (a placeholder until the screens land).
std::function<QList<NavigationItem>(bool openLogs, bool hasMore, bool hasStore)> navigationItemsSource(
    PageBuilder builder);

} // namespace korvel::shell
