#pragma once

// The tools view: the More section (pages the layout keeps out of the navigation), the Settings section (language,
// theme, the loopback tool, basic, advanced and application settings) and the Other section (developer mode, about).

#include "enum/enum.h"

#include <QMap>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvel::widgets {
class ListItem;
}

namespace korvel::app {
class GlobalState;
}

namespace korvel::state {
class Container;
}

namespace korvel::home {

class ToolsController;

// The entries of the Settings and Other sections.
enum class ToolsEntry { language, theme, loopback, basicConfig, advancedConfig, application, developer, about };

struct ToolsPages {
    // Each builds a settings view as a child of parent; a null one leaves its entry out.
    std::function<QWidget*(QWidget* parent)> theme;
    std::function<QWidget*(QWidget* parent)> basicConfig;
    std::function<QWidget*(QWidget* parent)> advancedConfig;
    std::function<QWidget*(QWidget* parent)> application;
    std::function<QWidget*(QWidget* parent)> developer;
    std::function<QWidget*(QWidget* parent)> about;
    // Starts the loopback tool; null leaves the entry out.
    std::function<void()> loopback;
};

class ToolsView : public QWidget {
    Q_OBJECT

public:
    // container outlives the view; state shows the language dialog (may be null: no dialog).
    ToolsView(state::Container& container, app::GlobalState* state, ToolsPages pages, QWidget* parent = nullptr);

    ToolsController& controller() const { return *_controller; }
    // The row of an entry, of a page of the More section; null while the view leaves it out.
    widgets::ListItem* entryRow(ToolsEntry entry) const { return _entries.value(entry); }
    widgets::ListItem* moreRow(PageLabel page) const { return _more.value(page); }

private:
    void rebuild();

    app::GlobalState* _state;
    ToolsPages _pages;
    ToolsController* _controller; // child
    QWidget* _content;            // child of the scroll area
    QVBoxLayout* _layout;         // of _content
    // What rebuild made last.
    QMap<ToolsEntry, widgets::ListItem*> _entries;
    QMap<PageLabel, widgets::ListItem*> _more;
};

} // namespace korvel::home
