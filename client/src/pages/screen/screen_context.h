#pragma once

// The context every screen is built with, and what a screens library hands the shell: its named routes and the
// pages it puts on the home screen. A screen reaches the services through the context and the navigator through
// navigation::Navigator::of(widget); nothing is global.

#include "base/enumeration.h"
#include "models/shared_records.h"
#include "navigation/route_name.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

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

// The views one screens library builds for another (see Screens::views): a screen asks for a view only by one of
// these, and every one has its builder in the running client (the shell's tests walk them all).
KORVEL_ENUM(ViewName, proxiesTab, theme, customerService, changePassword, orders, balanceRecharge, trafficDetail,
            inviteCode, giftCard, tickets, notices, knowledge, scripts, chainProxy)

// What the node sheet asks of the proxies tab view, which a library above it builds.
class ProxiesTabPanel {
public:
    virtual ~ProxiesTabPanel() = default;
    // The group whose tab is shown; none without groups.
    virtual std::optional<QString> shownGroupName() const = 0;
    // Scrolls the profile's current group to its selected proxy once its page is built.
    virtual void scrollToGroupSelected() = 0;
};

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
    // The number of unpaid orders an orders list has just read, for the account tab's orders badge. Empty where
    // nothing shows it (tests).
    std::function<void(int count)> setPendingOrderCount;
    // Builds the view another library offers (see Screens::views). A screen shows it where the view belongs (a
    // sheet, a side sheet) without linking the library that builds it. A name no library builds is a fault: the shell
    // reports it and gives null.
    std::function<QWidget*(ViewName name, QWidget* parent)> view;
};

// Makes the page of a route; argument is what the route was pushed with.
using PageFactory = std::function<QWidget*(const ScreenContext& context, const QVariant& argument, QWidget* parent)>;

struct ScreenRoute {
    navigation::RouteName name;
    PageFactory build;
};

// A top-level page of the home screen.
struct TabPage {
    PageLabel label = PageLabel::dashboard;
    std::function<QWidget*(const ScreenContext& context, QWidget* parent)> build;
};

// A view other screens open in place (a sheet or a side sheet) rather than as a page of its own.
struct ScreenView {
    ViewName name = ViewName::proxiesTab;
    std::function<QWidget*(const ScreenContext& context, QWidget* parent)> build;
};

struct Screens {
    QList<ScreenRoute> routes;
    QList<TabPage> tabs;
    QList<ScreenView> views;
};

// The first route named name, or null.
const ScreenRoute* findRoute(const QList<Screens>& all, const navigation::RouteName& name);
// The first page for label, or null.
const TabPage* findTab(const QList<Screens>& all, PageLabel label);
// The first view named name, or null.
const ScreenView* findView(const QList<Screens>& all, ViewName name);

} // namespace korvel::screen
