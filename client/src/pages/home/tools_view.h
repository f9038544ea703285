#pragma once

// The tools view: the More section (pages the layout keeps out of the navigation), the Settings section (language,
// theme, the loopback tool, basic, advanced and application settings) and the Other section (developer mode, about).

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvel::app {
class GlobalState;
}

namespace korvel::state {
class Container;
}

namespace korvel::home {

class ToolsController;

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
    // The rows' object names, top to bottom (for tests and the gallery).
    QStringList entryNames() const;

private:
    void rebuild();

    app::GlobalState* _state;
    ToolsPages _pages;
    ToolsController* _controller; // child
    QWidget* _content;            // child of the scroll area
    QVBoxLayout* _layout;         // of _content
};

} // namespace korvel::home
