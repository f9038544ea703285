/*
 * Makes the message dialog with plain new; showing it through DialogService::showCommonDialog also
 * settles its deletion.
 */
#include "app/dialog_service.h"

namespace korvel::app {

MessageDialog* makeMessageDialog(const QString& title, const QString& message, bool cancelable,
                                 const QString& cancelText, const QString& confirmText)
{
    return new MessageDialog(title, message, cancelable, cancelText, confirmText);
}

} // namespace korvel::app
