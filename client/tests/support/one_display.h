#pragma once

// A client started in a test sees one 1280 x 800 display with the cursor near its top left, whatever screens the
// machine running it has, so that where its window opens never depends on them.

#include "shell/client.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSizeF>

namespace korvel::testing {

inline void onOneDisplay(shell::ClientOptions& o)
{
    o.displays = [] {
        shell::DisplayInfo d;
        d.visiblePosition = QPointF(0, 0);
        d.visibleSize = QSizeF(1280, 800);
        d.size = QSizeF(1280, 800);
        d.primary = true;
        return QList<shell::DisplayInfo>{d};
    };
    o.cursor = [] { return QPoint(10, 10); };
}

} // namespace korvel::testing
