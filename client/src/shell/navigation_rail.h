#pragma once

// The desktop navigation beside the home screen's pages (AppSidebarContainer): the application icon, one
// destination per top-level page of the navigation state, and a settings button; in the mobile view only the page
// area. It reports the rail's width (the view's width minus the page area's) to SideWidth once per distinct width.

#include "enum/enum.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace korvel::state {
class Container;
}

namespace korvel::shell {

class AppSidebarContainer : public QWidget {
    Q_OBJECT
public:
    using PageSwitch = std::function<void(PageLabel label)>;

    // child: the page area (owned from here on); container: not owned; toPage: switches the page.
    AppSidebarContainer(QWidget* child, state::Container& container, PageSwitch toPage, QWidget* parent = nullptr);

    QWidget* rail() const { return _rail; }
    QWidget* pageArea() const { return _pageArea; }
    // The destination buttons in order, for tests.
    QList<QToolButton*> destinations() const { return _destinations; }
    // The destination of a page; null while the rail shows none for it (the mobile view among others).
    QToolButton* destinationOf(PageLabel label) const;
    // The button below the destinations that opens the tools.
    QToolButton* settingsButton() const { return _settings; }

signals:
    void settingsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void handleToPage(PageLabel label);
    void updateSideBarWidth(int pageAreaWidth);

    state::Container& _container;
    const PageSwitch _toPage;
    QWidget* _rail = nullptr;
    QWidget* _destinationBox = nullptr;
    QVBoxLayout* _destinationLayout = nullptr;
    QWidget* _pageArea = nullptr;
    QList<QToolButton*> _destinations;
    QList<PageLabel> _destinationLabels; // of _destinations, in their order
    QToolButton* _settings = nullptr;
    std::optional<int> _lastPageAreaWidth;
};

} // namespace korvel::shell
