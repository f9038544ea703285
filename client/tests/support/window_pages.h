#pragma once

// What the main window's tests build around a MainWindow: a list far taller than the window, and the window shown
// with the system resizes it asks for recorded instead of run.

#include "shell/main_window.h"

#include <QFrame>
#include <QList>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace korvel::testing {

// Fills the area with content 3000 high, its vertical scroll bar always shown and no horizontal one.
inline void fillWithTallList(QScrollArea* area)
{
    auto* tall = new QWidget;
    tall->setMinimumHeight(3000);
    area->setWidget(tall);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Shows the window at 600 x 400; the edges of each system resize it asks for land in resizes.
inline void showRecordingResizes(shell::MainWindow& main, QList<Qt::Edges>& resizes)
{
    main.setSystemResize([&resizes](Qt::Edges edges) {
        resizes << edges;
        return true;
    });
    main.resize(600, 400);
    main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
}

} // namespace korvel::testing
