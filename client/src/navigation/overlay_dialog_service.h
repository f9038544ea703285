#pragma once

// The dialog service on the overlays: dialogs as dialog routes on the root navigator (or the navigator of the
// given context), transient messages through the status manager.

#include "app/dialog_service.h"
#include "navigation/navigator.h"
#include "navigation/status_manager.h"

namespace korvel::navigation {

class OverlayDialogService : public app::DialogService {
public:
    // Neither is owned; messages show nothing without a status manager.
    OverlayDialogService(Navigator* root, StatusManager* messages);

    bool hasRoot() const override { return !_root.isNull(); }
    void showNotifier(const QString& text, const std::optional<MessageActionState>& action,
                      app::MessageTone tone) override;
    QCoro::Task<std::optional<int>> showCommonDialog(QDialog* dialog, QWidget* context, bool dismissible,
                                                     bool filter) override;

private:
    QPointer<Navigator> _root;
    QPointer<StatusManager> _messages;
};

} // namespace korvel::navigation
