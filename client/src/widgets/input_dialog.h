#pragma once

// Dialogs that ask for text: InputDialog (one validated text, with an optional Reset to a given value) and
// AddDialog (a value, or a key and a value, neither empty). Their rules live in small controllers the widgets
// bind to; a form checks a field once the user has changed it, and every field when submitted.

#include "app/global_state.h"
#include "models/shared_records.h"
#include "widgets/dialog.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;

namespace korvel::ui {
class TextField;
}

namespace korvel::widgets {

// An error text for a text, or none when it is valid.
using Validator = std::function<std::optional<QString>(const QString& text)>;

// One text of a form and the error it shows: none until the user has changed it or the form was validated.
class FormField : public QObject {
    Q_OBJECT

public:
    FormField(QString text, Validator check, QObject* parent = nullptr);

    const QString& text() const { return _text; }
    // The user's edit: from now on the field shows its check's result.
    void setText(const QString& text);
    // The error shown now.
    const std::optional<QString>& error() const { return _error; }
    // Checks and shows the result; true when valid.
    bool validate();

signals:
    void changed();

private:
    void recheck();

    QString _text;
    Validator _check;
    bool _checking = false;
    std::optional<QString> _error;
};

struct InputDialogProps {
    QString title{};
    QString value{};
    std::optional<QString> suffixText{};
    std::optional<QString> labelText{};
    // Enables Reset, which finishes with this value.
    std::optional<QString> resetValue{};
    std::optional<QString> hintText{};
    Validator validator{};
    // Cuts the text and shows a counter.
    std::optional<int> maxLength{};
};

class InputDialogController : public QObject {
    Q_OBJECT

public:
    explicit InputDialogController(InputDialogProps props, QObject* parent = nullptr);

    const InputDialogProps& props() const { return _props; }
    FormField& field() { return _field; }
    // Reset is offered when a reset value is given and the first text differs from it.
    bool showsReset() const { return _showsReset; }
    // Finishes with the text when it is valid; otherwise the error shows and nothing finishes.
    void submit();
    // Finishes with the reset value, whatever the field holds.
    void reset();

signals:
    void finished(const QString& result);

private:
    InputDialogProps _props;
    FormField _field;
    bool _showsReset;
};

class InputDialog : public CommonDialog {
    Q_OBJECT

public:
    explicit InputDialog(InputDialogProps props, QWidget* parent = nullptr);

    InputDialogController& controller() { return *_controller; }
    ui::TextField* textField() const { return _textField; }
    QPushButton* submitButton() const { return _submit; }
    // Null when the dialog offers no reset.
    QPushButton* resetButton() const { return _reset; }
    // Set once the dialog finished with a text.
    const std::optional<QString>& result() const { return _result; }

private:
    InputDialogController* _controller; // child
    ui::TextField* _textField;          // child of the content
    QPushButton* _submit = nullptr;     // child of the actions
    QPushButton* _reset = nullptr;      // child of the actions
    std::optional<QString> _result;
};

// The entered text, the reset value, or none when dismissed.
QCoro::Task<std::optional<QString>> showInputDialog(app::GlobalState& state, InputDialogProps props,
                                                    QWidget* context = nullptr);

struct AddDialogProps {
    QString title{};
    // When given, the dialog edits a key and a value. A field's validator runs before the empty check.
    std::optional<Field> keyField{};
    Field valueField{};
    std::optional<int> keyMaxLength{};
    std::optional<int> valueMaxLength{};
};

// The texts as typed (not trimmed); key only when the dialog had a key field.
struct AddDialogResult {
    std::optional<QString> key;
    QString value;

    bool operator==(const AddDialogResult&) const = default;
};

class AddDialogController : public QObject {
    Q_OBJECT

public:
    explicit AddDialogController(AddDialogProps props, QObject* parent = nullptr);

    const AddDialogProps& props() const { return _props; }
    // Null without a key field.
    FormField* keyField() { return _key; }
    FormField& valueField() { return *_value; }
    // Validates every field; finishes when all are valid.
    void submit();

signals:
    void finished(const AddDialogResult& result);

private:
    AddDialogProps _props;
    FormField* _key = nullptr; // child
    FormField* _value;         // child
};

class AddDialog : public CommonDialog {
    Q_OBJECT

public:
    explicit AddDialog(AddDialogProps props, QWidget* parent = nullptr);

    AddDialogController& controller() { return *_controller; }
    ui::TextField* keyTextField() const { return _keyField; }
    ui::TextField* valueTextField() const { return _valueField; }
    QPushButton* confirmButton() const { return _confirm; }
    const std::optional<AddDialogResult>& result() const { return _result; }

private:
    AddDialogController* _controller;   // child
    ui::TextField* _keyField = nullptr; // child of the content
    ui::TextField* _valueField;         // child of the content
    QPushButton* _confirm = nullptr;    // child of the actions
    std::optional<AddDialogResult> _result;
};

// The value (and key), none when dismissed.
QCoro::Task<std::optional<AddDialogResult>> showAddDialog(app::GlobalState& state, AddDialogProps props,
                                                          QWidget* context = nullptr);

} // namespace korvel::widgets
