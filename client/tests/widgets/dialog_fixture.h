#pragma once

// A window with a root navigator, the overlay dialog service and a global state that shows dialogs through it,
// all on a manual clock, with English texts loaded: what the dialogs, rows and editors need to run for real.

#include "app/global_state.h"
#include "l10n/app_localizations.h"
#include "navigation/dialog_route.h"
#include "navigation/navigator.h"
#include "navigation/overlay_dialog_service.h"

#include "support/event_wait.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvel::widgets::testing {

class BlankRoute : public navigation::Route {
protected:
    QWidget* createWidget(QWidget* host) override { return new QLabel(QStringLiteral("home"), host); }
};

class DialogFixture : public ::testing::Test {
protected:
    DialogFixture() : root(&window, clock), dialogs(&root, nullptr), state(clock)
    {
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&root);
        window.resize(1000, 700);
        korvel::testing::start(root.push(new BlankRoute));
        window.show();
        QApplication::setActiveWindow(&window);
        korvel::testing::waitUntil([&] { return root.size() == QSize(1000, 700); });
        state.setDialogService(&dialogs);
    }

    void resizeWindow(int width, int height)
    {
        window.resize(width, height);
        ASSERT_TRUE(korvel::testing::waitUntil([&] { return root.size() == QSize(width, height); }));
    }

    // The dialog of the top route as T, or null.
    template <class T>
    T* openDialog() const
    {
        auto* route = qobject_cast<navigation::DialogRoute*>(root.currentRoute());
        return route ? qobject_cast<T*>(route->dialog()) : nullptr;
    }

    // Lets every running enter or exit motion end.
    void settle()
    {
        clock.advance(500);
        korvel::testing::settle(20);
    }

    static void click(QWidget* widget, QPoint at = {})
    {
        const QPoint point = at.isNull() ? widget->rect().center() : at;
        QMouseEvent press(QEvent::MouseButtonPress, point, widget->mapToGlobal(QPointF(point)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, widget->mapToGlobal(QPointF(point)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }

    ManualClock clock;
    QWidget window;
    navigation::Navigator root;
    navigation::OverlayDialogService dialogs;
    app::GlobalState state;
};

} // namespace korvel::widgets::testing
