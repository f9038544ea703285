#pragma once

// The port dialog: the mixed port, and the four further ports once expanded, in one validated form. Submit hands
// back the ports (the caller writes them); Reset asks first and hands back the built-in ports.

#include "pages/settings/port_dialog_controller.h"
#include "widgets/dialog.h"

#include <QPointer>

#include <QVariantAnimation>

#include <array>
#include <optional>

class QAbstractButton;
class QPushButton;

namespace korvel::ui {
class TextField;
}

namespace korvel::widgets {
class CommonExpandIcon;
}

namespace korvel::settings {

class PortDialog : public widgets::CommonDialog {
    Q_OBJECT

public:
    // state asks the reset confirmation; null: Reset acts at once.
    PortDialog(const PortValues& values, app::GlobalState* state, QWidget* parent = nullptr);

    PortDialogController& controller() { return *_controller; }
    ui::TextField* textField(PortDialogController::Field which) const { return _fields[which]; }
    // Shows or hides the four further ports.
    QAbstractButton* moreButton() const { return _more; }
    QPushButton* resetButton() const { return _reset; }
    QPushButton* submitButton() const { return _submit; }
    // What the dialog finished with.
    const std::optional<PortValues>& result() const { return _result; }

    void submit();
    QCoro::Task<> reset();

private:
    void showExpanded(bool expanded);
    void fitBody();

    PortDialogController* _controller; // child
    app::GlobalState* _state;          // not owned
    std::array<ui::TextField*, PortDialogController::kFieldCount> _fields{};
    widgets::CommonExpandIcon* _expandIcon = nullptr;
    QAbstractButton* _more = nullptr; // child of the actions
    QPushButton* _reset = nullptr;    // child of the actions
    QPushButton* _submit = nullptr;   // child of the actions
    QWidget* _body = nullptr;
    // The column's height follows its fields over 200 ms, anchored at the top.
    QVariantAnimation* _resize = nullptr;
    std::optional<PortValues> _result;
};

} // namespace korvel::settings
