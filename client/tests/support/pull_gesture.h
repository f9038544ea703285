#pragma once

// Pulling a page's list down with the mouse as a user does, for the pages' tests: the pull that shows under a page,
// and a drag from a plain spot at the top of its content, far past the threshold.

#include "widgets/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QTest>

namespace korvel::testing {

// The pull of the shown scroll area under root; of nested ones that show, the innermost.
inline widgets::PullToRefresh* shownPull(QWidget* root)
{
    widgets::PullToRefresh* found = nullptr;
    for (widgets::PullToRefresh* pull : root->findChildren<widgets::PullToRefresh*>()) {
        QAbstractScrollArea* area = pull->area();
        if (area && area->isVisible() && (!found || found->area()->isAncestorOf(area))) {
            found = pull;
        }
    }
    return found;
}

// Presses on the first spot near the top of the content where a press may pull, drags 250 down, releases.
inline bool pullDown(widgets::PullToRefresh* pull)
{
    QWidget* viewport = pull->area()->viewport();
    for (int y = 4; y < 40; y += 6) {
        for (int x = 4; x < viewport->width(); x += 12) {
            QWidget* target = viewport->childAt(x, y);
            target = target ? target : viewport;
            if (!pull->pressCanPull(target)) {
                continue;
            }
            const QPoint start = target->mapFrom(viewport, QPoint(x, y));
            QTest::mousePress(target, Qt::LeftButton, {}, start);
            for (int i = 1; i <= 10; ++i) {
                QTest::mouseMove(target, start + QPoint(0, 25 * i));
            }
            QTest::mouseRelease(target, Qt::LeftButton, {}, start + QPoint(0, 250));
            return true;
        }
    }
    return false;
}

} // namespace korvel::testing
