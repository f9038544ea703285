/*
 * Asks for one text, or for a value with an optional key, and hands the answer back through a
 * coroutine. The user's edits go from the line edit to a FormField, which runs its check and
 * signals changed, and that puts the error under the text field. Submitting validates through the
 * controller, whose finished signal makes the dialog store its result and then accept. The show
 * functions copy that result at acceptance and return it once the route has answered, or none when
 * there is no answer.
 */
#include "widgets/input_dialog.h"

#include "l10n/app_localizations.h"
#include "ui/button.h"
#include "ui/text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace korvel::widgets {
namespace {

constexpr int kRunSpacing = 16;
constexpr int kResetGap = 4;

// The check of an AddDialog field: its own validator first, then not empty.
Validator notEmpty(std::optional<Field::Validator> own, QString name)
{
    return [own = std::move(own), name = std::move(name)](const QString& text) -> std::optional<QString> {
        // A validator can be missing in two ways: the optional is unset, or it holds an empty
        // std::function, and calling that would throw.
        if (own && *own) {
            std::optional<QString> error = (*own)(text);
            if (error) {
                return error;
            }
        }
        // The text is not trimmed, so a single space passes. An empty text gets this far only when
        // the field's own validator accepts it.
        if (text.isEmpty()) {
            return l10n::currentAppLocalizations().emptyTip(name);
        }
        return std::nullopt;
    };
}

// Shows the field's error under the text field and hands the user's edits to it.
void bind(ui::TextField* textField, FormField* field)
{
    // textEdited fires for the user's typing but not for setText(), so the first text put in by
    // makeTextField() does not start the checking.
    QObject::connect(textField->lineEdit(), &QLineEdit::textEdited, field, &FormField::setText);
    QObject::connect(field, &FormField::changed, textField,
                     [textField, field] { textField->setErrorText(field->error().value_or(QString())); });
}

ui::TextField* makeTextField(const QString& label, const QString& value, std::optional<int> maxLength, QWidget* parent)
{
    auto* textField = new ui::TextField(label, parent);
    if (maxLength) {
        textField->setMaxLength(*maxLength);
    }
    // The controllers cut their first text in the same way, so the widget and the form start
    // equal: with a limit of 4, "abcdef" is "abcd" in both. bind() does not copy the first text
    // over, so a different cut here would submit something other than what is shown.
    textField->setText(maxLength ? value.left(*maxLength) : value);
    return textField;
}

QWidget* column(QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 8, 0, 0); // room for the floating label
    layout->setSpacing(kRunSpacing);
    return content;
}

} // namespace

FormField::FormField(QString text, Validator check, QObject* parent)
    : QObject(parent), _text(std::move(text)), _check(std::move(check))
{
}

void FormField::setText(const QString& text)
{
    _text = text;
    _checking = true;
    recheck();
}

// Turns the checking on for good, so after a failed submit the error follows each further edit.
bool FormField::validate()
{
    _checking = true;
    recheck();
    return !_error;
}

// Until _checking is set, or when there is no check, the error is none. Both callers therefore set
// the flag first; otherwise validate() would report an unchecked text as valid.
void FormField::recheck()
{
    std::optional<QString> error = _checking && _check ? _check(_text) : std::nullopt;
    _error = std::move(error);
    emit changed();
}

// _field and _showsReset read _props, not the moved-from argument, so _props has to stay declared
// before them. Reset is decided against the uncut first value and does not change while the user
// types.
InputDialogController::InputDialogController(InputDialogProps props, QObject* parent)
    : QObject(parent),
      _props(std::move(props)),
      _field(_props.maxLength ? _props.value.left(*_props.maxLength) : _props.value, _props.validator),
      _showsReset(_props.resetValue && *_props.resetValue != _props.value)
{
}

void InputDialogController::submit()
{
    if (_field.validate()) {
        emit finished(_field.text());
    }
}

void InputDialogController::reset()
{
    if (_props.resetValue) {
        emit finished(*_props.resetValue);
    }
}

// The base class is built before the members, so the title is read before props is moved into the
// controller. After that only the controller's copy may be used, which is why the body reads
// everything through p.
InputDialog::InputDialog(InputDialogProps props, QWidget* parent)
    : CommonDialog(props.title, nullptr, {}, std::nullopt, parent),
      _controller(new InputDialogController(std::move(props), this))
{
    const InputDialogProps& p = _controller->props();
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    QWidget* body = column(content());
    content()->layout()->addWidget(body);
    _textField = makeTextField(p.labelText.value_or(QString()), p.value, p.maxLength, body);
    if (p.hintText) {
        _textField->lineEdit()->setPlaceholderText(*p.hintText);
    }
    // This is a hint to input methods and not a filter, so the validator still has to check the
    // text.
    _textField->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    if (p.suffixText) {
        _textField->setSuffixText(*p.suffixText);
    }
    body->layout()->addWidget(_textField);
    bind(_textField, &_controller->field());
    connect(_textField->lineEdit(), &QLineEdit::returnPressed, _controller, &InputDialogController::submit);

    QList<QWidget*> buttons;
    if (_controller->showsReset()) {
        auto* reset = new ui::Button(ui::ButtonKind::text, texts.reset());
        reset->setObjectName(QStringLiteral("reset"));
        _reset = reset;
        connect(reset, &QPushButton::clicked, _controller, &InputDialogController::reset);
        buttons << reset;
        // The actions are one flat list of widgets, so the extra space after Reset is a widget as
        // well.
        auto* gap = new QWidget;
        gap->setFixedWidth(kResetGap);
        buttons << gap;
    }
    auto* submit = new ui::Button(ui::ButtonKind::text, texts.submit());
    submit->setObjectName(QStringLiteral("submit"));
    _submit = submit;
    connect(submit, &QPushButton::clicked, _controller, &InputDialogController::submit);
    buttons << submit;
    setActions(buttons);

    // Submit and Reset both end here. The result must be set before accept(), because accept()
    // emits accepted at once and the slot in showInputDialog() reads result() during that signal.
    connect(_controller, &InputDialogController::finished, this, [this](const QString& text) {
        _result = text;
        accept();
    });
}

QCoro::Task<std::optional<QString>> showInputDialog(app::GlobalState& state, InputDialogProps props, QWidget* context)
{
    auto* dialog = new InputDialog(std::move(props));
    // Shared by the coroutine and the slot below, so reading the text after the await does not
    // depend on the dialog still existing.
    auto result = std::make_shared<std::optional<QString>>();
    // Taken as the dialog is accepted, which comes before the finished signal its route answers: a route still
    // coming in is removed at once and resumes this before any later slot of the dialog's own signals runs.
    QObject::connect(dialog, &QDialog::accepted, [dialog, result] { *result = dialog->result(); });
    QCoro::Task<std::optional<int>> shown = state.showCommonDialog(dialog, context);
    const std::optional<int> code = co_await shown;
    if (!code) {
        co_return std::nullopt;
    }
    const std::optional<QString> text = *result;
    co_return text;
}

AddDialogController::AddDialogController(AddDialogProps props, QObject* parent)
    : QObject(parent), _props(std::move(props))
{
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    const auto cut = [](const QString& text, std::optional<int> limit) { return limit ? text.left(*limit) : text; };
    // Without a key field _key stays null, and submit() then counts the key as valid.
    if (_props.keyField) {
        _key = new FormField(cut(_props.keyField->value, _props.keyMaxLength),
                             notEmpty(_props.keyField->validator, texts.key()), this);
    }
    _value = new FormField(cut(_props.valueField.value, _props.valueMaxLength),
                           notEmpty(_props.valueField.validator, texts.value()), this);
}

void AddDialogController::submit()
{
    // Both checked, so both errors show at once.
    const bool keyValid = !_key || _key->validate();
    const bool valueValid = _value->validate();
    if (!keyValid || !valueValid) {
        return;
    }
    // The key is none, not an empty text, when the dialog had no key field, so a caller can tell
    // the two forms apart.
    emit finished(AddDialogResult{_key ? std::optional<QString>(_key->text()) : std::nullopt, _value->text()});
}

AddDialog::AddDialog(AddDialogProps props, QWidget* parent)
    : CommonDialog(props.title, nullptr, {}, std::nullopt, parent),
      _controller(new AddDialogController(std::move(props), this))
{
    const AddDialogProps& p = _controller->props();
    QWidget* body = column(content());
    content()->layout()->addWidget(body);
    // The widget follows the same condition as the controller's key, so keyField() is not null
    // when it is bound here.
    if (p.keyField) {
        _keyField = makeTextField(p.keyField->label, p.keyField->value, p.keyMaxLength, body);
        _keyField->setObjectName(QStringLiteral("key"));
        body->layout()->addWidget(_keyField);
        bind(_keyField, _controller->keyField());
    }
    _valueField = makeTextField(p.valueField.label, p.valueField.value, p.valueMaxLength, body);
    _valueField->setObjectName(QStringLiteral("value"));
    body->layout()->addWidget(_valueField);
    bind(_valueField, &_controller->valueField());
    connect(_valueField->lineEdit(), &QLineEdit::returnPressed, _controller, &AddDialogController::submit);

    auto* confirm = new ui::Button(ui::ButtonKind::text, l10n::currentAppLocalizations().confirm());
    confirm->setObjectName(QStringLiteral("confirm"));
    _confirm = confirm;
    connect(confirm, &QPushButton::clicked, _controller, &AddDialogController::submit);
    setActions({confirm});

    // Same order as in InputDialog: the result is stored first, since accept() lets
    // showAddDialog() read it immediately.
    connect(_controller, &AddDialogController::finished, this, [this](const AddDialogResult& result) {
        _result = result;
        accept();
    });
}

QCoro::Task<std::optional<AddDialogResult>> showAddDialog(app::GlobalState& state, AddDialogProps props,
                                                          QWidget* context)
{
    auto* dialog = new AddDialog(std::move(props));
    auto result = std::make_shared<std::optional<AddDialogResult>>();
    // As in showInputDialog.
    QObject::connect(dialog, &QDialog::accepted, [dialog, result] { *result = dialog->result(); });
    QCoro::Task<std::optional<int>> shown = state.showCommonDialog(dialog, context);
    const std::optional<int> code = co_await shown;
    if (!code) {
        co_return std::nullopt;
    }
    const std::optional<AddDialogResult> entry = *result;
    co_return entry;
}

} // namespace korvel::widgets
