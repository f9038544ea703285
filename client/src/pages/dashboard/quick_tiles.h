#pragma once

// The quick option tiles of the feature sheet: TUN and system proxy (a switch bound to the one stored setting, and
// the card opening a sheet of the related setting rows), and the chain-proxy, added-rules and override-script
// links that open the settings view of that topic as a side sheet. The tiles hold no state: a switch follows the
// stored setting, and the managers that watch the setting carry out its effects.

#include "pages/screen/screen_context.h"

#include <QWidget>

#include <functional>

namespace korvel::state {
class Container;
}

namespace korvel::ui {
class Switch;
}

namespace korvel::widgets {
class CommonCard;
}

namespace korvel::dashboard {

enum class QuickSwitch { tun, systemProxy };

// The stored value behind a switch tile.
bool quickSwitchValue(state::Container& container, QuickSwitch which);
// Writes a copy of the setting's record with only that switch changed.
void setQuickSwitch(state::Container& container, QuickSwitch which, bool on);

// Views of other libraries the link tiles open, by name (see ScreenContext::view).
inline constexpr screen::ViewName kLandingProxyViewName = screen::ViewName::chainProxy;
inline constexpr screen::ViewName kScriptsViewName = screen::ViewName::scripts;

// The frame of the two switch tiles: a plain card one row high with the header and, bottom right, a compact
// switch that follows its setting; the card outside the switch runs onPressed.
class FeatureToggleCard : public QWidget {
    Q_OBJECT
public:
    FeatureToggleCard(state::Container& container, QuickSwitch which, std::function<void()> onPressed,
                      QWidget* parent = nullptr);
    ui::Switch* toggle() const { return _switch; }
    // What a press on the tile (outside the switch) does; replaces the one given at construction.
    void setOnPressed(std::function<void()> onPressed);
    QSize sizeHint() const override;

private:
    ui::Switch* _switch;
    widgets::CommonCard* _card;
};

// The tiles; each is one row high. Without a container (a context without services) they show nothing.
QWidget* tunButton(const screen::ScreenContext& context, QWidget* parent);
QWidget* systemProxyButton(const screen::ScreenContext& context, QWidget* parent);
QWidget* landingProxyButton(const screen::ScreenContext& context, QWidget* parent);
QWidget* addedRulesButton(const screen::ScreenContext& context, QWidget* parent);
QWidget* overrideScriptsButton(const screen::ScreenContext& context, QWidget* parent);

} // namespace korvel::dashboard
