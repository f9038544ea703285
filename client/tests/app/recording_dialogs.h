#pragma once

// A dialog service that records what would have been shown: the notifiers' texts and the dialogs' titles, each
// dialog answered with `answer`.

#include "app/dialog_service.h"

#include <QDialog>
#include <QStringList>

#include <optional>

namespace korvel::app {

class RecordingDialogs : public DialogService {
public:
    bool hasRoot() const override { return root; }
    void showNotifier(const QString& text, const std::optional<MessageActionState>&, MessageTone tone) override
    {
        notifiers << text;
        tones << tone;
    }
    QCoro::Task<std::optional<int>> showCommonDialog(QDialog* dialog, QWidget*, bool, bool) override
    {
        dialogs << dialog->windowTitle();
        delete dialog;
        co_return answer;
    }

    bool root = true;
    std::optional<int> answer = QDialog::Accepted;
    QStringList notifiers;
    QList<MessageTone> tones;
    QStringList dialogs;
};

} // namespace korvel::app
