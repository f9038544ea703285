#pragma once

// The context every screen is built with, and what a screens library hands the shell: its named routes and the
// pages it puts on the home screen. A screen reaches the services through the context and the navigator through
// navigation::Navigator::of(widget); nothing is global.

#include "models/shared_records.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace korvel::app {
class Application;
}

namespace korvel::actions {
class Actions;
}

namespace korvel::state {
class Container;
}

namespace korvel::platform {
class System;
}

namespace korvel::screen {

// None is owned; all outlive every screen.
struct ScreenContext {
    app::Application* application = nullptr;
    actions::Actions* actions = nullptr;
    state::Container* container = nullptr;
    // The system services (the platform probe, the system proxy); null where the client has none (tests).
    platform::System* system = nullptr;
    // Switches the home screen's page.
    std::function<void(PageLabel)> toPage;
    // Signs out on this device: forgets the saved token and the account's records, resets the once-per-sign-in
    // prompts and clears the tickets badge. Empty where there is no panel (tests).
    std::function<QCoro::Task<>()> clearLocalPanelSession;
    // Builds the view another library names (see Screens::views), or null when none has that name. A screen shows
    // it where the view belongs (a sheet, a side sheet) without linking the library that builds it.
    std::function<QWidget*(const QString& name, QWidget* parent)> view;
};

// Makes the page of a route; argument is what the route was pushed with.
using PageFactory = std::function<QWidget*(const ScreenContext& context, const QVariant& argument, QWidget* parent)>;

struct ScreenRoute {
    QString name;
    PageFactory build;
};

// A top-level page of the home screen.
struct TabPage {
    PageLabel label = PageLabel::dashboard;
    std::function<QWidget*(const ScreenContext& context, QWidget* parent)> build;
};

// A view other screens open in place (a sheet or a side sheet) rather than as a page of its own.
struct ScreenView {
    QString name;
    std::function<QWidget*(const ScreenContext& context, QWidget* parent)> build;
};

struct Screens {
    QList<ScreenRoute> routes;
    QList<TabPage> tabs;
    QList<ScreenView> views;
};

// The first route named name, or null.
const ScreenRoute* findRoute(const QList<Screens>& all, const QString& name);
// The first page for label, or null.
const TabPage* findTab(const QList<Screens>& all, PageLabel label);
// The first view named name, or null.
const ScreenView* findView(const QList<Screens>& all, const QString& name);

} // namespace korvel::screen
