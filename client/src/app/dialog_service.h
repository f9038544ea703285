#pragma once

// How the global state reaches the user: transient messages and modal dialogs over the root window
// (navigation's OverlayDialogService draws them).

#include "app/message_dialog.h"
#include "models/app_state.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace korvel::app {

// How a transient message stands out: a failure sits on the theme's error colour.
enum class MessageTone { normal, error };

class DialogService {
public:
    virtual ~DialogService() = default;

    // The root window exists; before that nothing can be shown.
    virtual bool hasRoot() const = 0;
    // A message of a few seconds, with an optional button.
    virtual void showNotifier(const QString& text, const std::optional<MessageActionState>& action,
                              MessageTone tone) = 0;
    // Shows the dialog modally over context (the root window when null) and gives the code it finished with;
    // none when it was dismissed (Escape, closing it), which only a dismissible dialog allows. `filter`: the
    // background behind it is blurred. The dialog is deleted afterwards.
    virtual QCoro::Task<std::optional<int>> showCommonDialog(QDialog* dialog, QWidget* context, bool dismissible,
                                                             bool filter) = 0;
};

// The standard message dialog (see MessageDialog).
inline constexpr int kCancelCode = MessageDialog::kCancelCode;
MessageDialog* makeMessageDialog(const QString& title, const QString& message, bool cancelable,
                                 const QString& cancelText, const QString& confirmText);

} // namespace korvel::app
