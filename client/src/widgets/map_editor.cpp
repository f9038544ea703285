/*
 * Assembles an editor page for key/value pairs from a controller that is given the map, a body
 * that shows the entries and a scaffold around them. The controller comes first, as the body and
 * the action and back bindings all receive it. The map handed back is read from the controller
 * when the result function is called, not when the page is built.
 */
#include "widgets/map_editor.h"

#include "widgets/page_scaffold.h"

#include <QVBoxLayout>

namespace korvel::widgets {

MapInputPage::MapInputPage(const QString& title, const Map<QString, QString>& map, EntryBuilder titleBuilder,
                           EntryBuilder subtitleBuilder, app::GlobalState& state, std::optional<int> keyMaxLength,
                           std::optional<int> valueMaxLength, bool readOnly, Clock& clock, QWidget* parent)
    : QWidget(parent),
      _controller(InputPageController::forMap(map, keyMaxLength, valueMaxLength, readOnly, &state, this))
{
    // The builders are captured by value, so the function stays usable after this constructor
    // returns.
    _body = new InputPageBody(
        _controller,
        [titleBuilder, subtitleBuilder](const EditorEntry& entry) {
            return std::pair<QWidget*, QWidget*>(titleBuilder(entry.key, entry.value),
                                                 subtitleBuilder(entry.key, entry.value));
        },
        clock);
    CommonScaffoldProps props;
    props.title = title;
    props.body = _body;
    _scaffold = new CommonScaffold(std::move(props), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);
    bindEditorActions(_scaffold, _controller);
    bindEditorBack(this, _controller,
                   [controller = _controller] { return QVariant::fromValue(controller->mapResult()); });
}

std::optional<Map<QString, QString>> MapInputPage::resultOf(const navigation::RouteResult& result)
{
    // An empty map still counts as a result, distinct from none.
    if (!result || !result->canConvert<Map<QString, QString>>()) {
        return std::nullopt;
    }
    return result->value<Map<QString, QString>>();
}

} // namespace korvel::widgets
