/*
 * Shows dialogs as routes and hands messages to the status manager. A dialog goes on the navigator
 * around context, or on the root when there is none, and the coroutine waits until its route
 * completes.
 */
#include "navigation/overlay_dialog_service.h"

#include "base/errors.h"
#include "navigation/dialog_route.h"

namespace korvel::navigation {

OverlayDialogService::OverlayDialogService(Navigator* root, StatusManager* messages) : _root(root), _messages(messages)
{
}

void OverlayDialogService::showNotifier(const QString& text, const std::optional<MessageActionState>& action,
                                        app::MessageTone tone)
{
    if (_messages) {
        _messages->message(text, action, tone);
    }
}

QCoro::Task<std::optional<int>> OverlayDialogService::showCommonDialog(QDialog* dialog, QWidget* context,
                                                                       bool dismissible, bool filter)
{
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        navigator = _root;
    }
    if (!navigator) {
        // The dialog is deleted here, as no route will take it over.
        delete dialog;
        throw StateError(QStringLiteral("No window to show a dialog over"));
    }
    QCoro::Task<RouteResult> shown = navigator->push(new DialogRoute(dialog, dismissible, filter));
    const RouteResult result = co_await shown;
    // A dismissal and a value that does not convert to int both give none.
    if (!result || !result->canConvert<int>()) {
        co_return std::nullopt;
    }
    co_return result->toInt();
}

} // namespace korvel::navigation
