#pragma once

// The editor of ordered key/value pairs (MapInputPage): the list editor's design with a key and a value per row,
// unique keys, and a read-only form that shows the pairs without any editing. Leaving it hands back the pairs in
// their order.

#include "navigation/navigator.h"
#include "widgets/list_editor.h"

#include <functional>

namespace korvel::widgets {

class MapInputPage : public QWidget {
    Q_OBJECT

public:
    using EntryBuilder = std::function<QWidget*(const QString& key, const QString& value)>;

    MapInputPage(const QString& title, const Map<QString, QString>& map, EntryBuilder titleBuilder,
                 EntryBuilder subtitleBuilder, app::GlobalState& state, std::optional<int> keyMaxLength = std::nullopt,
                 std::optional<int> valueMaxLength = std::nullopt, bool readOnly = false,
                 Clock& clock = Clock::system(), QWidget* parent = nullptr);

    // The pairs a closed page handed back; none when it was dismissed otherwise.
    static std::optional<Map<QString, QString>> resultOf(const navigation::RouteResult& result);

    InputPageController& controller() { return *_controller; }
    CommonScaffold* scaffold() const { return _scaffold; }
    InputPageBody* body() const { return _body; }

private:
    InputPageController* _controller; // child
    CommonScaffold* _scaffold;        // child
    InputPageBody* _body;             // child of the scaffold
};

} // namespace korvel::widgets
