/*
 * Shows the form for adding or editing a rule and closes it once the rule has been stored. Typed
 * text goes from the text fields to the form fields of RuleDialogController, and their errors come
 * back through the changed signal. The action and the two flags live in the controller, and sync
 * copies them to the widgets whenever it reports a change. Confirm or Enter runs submit, which
 * hands a valid rule to save; save awaits the caller's RuleSave and then either accepts the dialog
 * or shows the refusal. showRuleDialog wraps this into one awaitable call.
 */
#include "pages/settings/rule_dialog.h"

#include "assets/assets.h"
#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "pages/settings/dialog_fit.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "util/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace korvel::settings {

namespace {

// Links typing to the form field and the field's error to the text field. The text itself is not
// copied back, so code that changes one side must set the other too.
void bind(ui::TextField* textField, widgets::FormField* field, RuleDialog* dialog)
{
    QObject::connect(textField->lineEdit(), &QLineEdit::textEdited, field, &widgets::FormField::setText);
    QObject::connect(field, &widgets::FormField::changed, textField, [textField, field, dialog] {
        textField->setErrorText(field->error().value_or(QString()));
        // A message may wrap onto several lines: the dialog grows to show it whole.
        if (dialog->isVisible()) {
            fitDialogToContent(*dialog);
        }
    });
}

} // namespace

RuleDialog::RuleDialog(const std::optional<Rule>& rule, app::GlobalState* state, RuleSave save, QWidget* parent)
    : CommonDialog(rule ? l10n::currentAppLocalizations().editRule() : l10n::currentAppLocalizations().addRule(),
                   nullptr, {}, std::nullopt, parent),
      _controller(new RuleDialogController(rule, l10n::currentAppLocalizations(), this)),
      _state(state),
      _save(std::move(save))
{
    const l10n::AppLocalizations& l = l10n::currentAppLocalizations();
    auto* body = new QWidget(content());
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(16);
    content()->layout()->addWidget(body);

    _actionButton = new ui::Button(
        ui::ButtonKind::tonal, assets::icon(QStringLiteral("arrow_drop_down"), ui::Theme::app().onSecondaryContainer()),
        QString(), body);
    // The arrow says the button opens a list.
    _actionButton->setObjectName(QStringLiteral("action"));
    connect(_actionButton, &QPushButton::clicked, this, [this] { detached(chooseAction(), this); });
    column->addWidget(_actionButton, 0, Qt::AlignLeft);

    _content = new ui::TextField(l.content(), body);
    _content->setObjectName(QStringLiteral("content"));
    // The starting text comes from the controller, which already holds the rule being edited.
    _content->setText(_controller->content().text());
    bind(_content, &_controller->content(), this);
    connect(_content->lineEdit(), &QLineEdit::returnPressed, this, &RuleDialog::submit);
    column->addWidget(_content);

    _target = new ui::TextField(l.ruleTarget(), body);
    _target->setObjectName(QStringLiteral("target"));
    _target->setText(_controller->target().text());
    _target->setFixedWidth(200);
    bind(_target, &_controller->target(), this);
    // The entries open from an arrow inside the field, where a drop-down field shows it.
    auto* menu = new QMenu(_target);
    menu->setObjectName(QStringLiteral("targets"));
    _targets = menu;
    for (const QString& name : RuleDialogController::targets()) {
        menu->addAction(name, this, [this, name] {
            _target->setText(name);
            // Setting a line edit's text from code doesn't emit textEdited, so the link made by
            // bind stays silent. Without this call the controller would keep the old target and
            // submit that one.
            _controller->target().setText(name);
        });
    }
    QAction* open = _target->lineEdit()->addAction(
        assets::icon(QStringLiteral("arrow_drop_down"), ui::Theme::app().onSurfaceVariant()),
        QLineEdit::TrailingPosition);
    open->setObjectName(QStringLiteral("openTargets"));
    _openTargets = open;
    open->setToolTip(l.ruleTarget());
    connect(open, &QAction::triggered, menu, [this, menu] {
        // Measured on each opening, so the list is at least as wide as the field (200) and hangs
        // from its lower left corner.
        menu->setMinimumWidth(_target->width());
        menu->popup(_target->mapToGlobal(QPoint(0, _target->height())));
    });
    column->addWidget(_target, 0, Qt::AlignLeft);

    _params = new QWidget(body);
    auto* params = new QHBoxLayout(_params);
    params->setContentsMargins(0, 0, 0, 0);
    params->setSpacing(8);
    _src = new ui::Chip(ui::ChipKind::filter, l.sourceIp(), _params);
    _src->setObjectName(QStringLiteral("src"));
    _noResolve = new ui::Chip(ui::ChipKind::filter, l.noResolve(), _params);
    _noResolve->setObjectName(QStringLiteral("noResolve"));
    // The click flips the flag in the controller only; sync selects the chip from there, so chip
    // and rule can't drift apart.
    connect(_src, &QAbstractButton::clicked, this, [this] { _controller->setSrc(!_controller->src()); });
    connect(_noResolve, &QAbstractButton::clicked, this,
            [this] { _controller->setNoResolve(!_controller->noResolve()); });
    params->addWidget(_src);
    params->addWidget(_noResolve);
    params->addStretch(1);
    column->addWidget(_params);

    _error = new QLabel(body);
    _error->setObjectName(QStringLiteral("error"));
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: %1").arg(ui::Theme::app().error().name()));
    _error->hide();
    column->addWidget(_error);

    // The one action; off while a field's error stands, as the message under it says what to mend.
    _confirm = new ui::Button(ui::ButtonKind::text, l.confirm());
    _confirm->setObjectName(QStringLiteral("confirm"));
    connect(_confirm, &QPushButton::clicked, this, &RuleDialog::submit);
    // Runs on a field's change, not at construction, so Confirm starts enabled and an untouched
    // form is first judged by submit.
    const auto updateConfirm = [this] {
        _confirm->setEnabled(!_controller->content().error() && !_controller->target().error());
    };
    connect(&_controller->content(), &widgets::FormField::changed, _confirm, updateConfirm);
    connect(&_controller->target(), &widgets::FormField::changed, _confirm, updateConfirm);
    setActions({_confirm});

    connect(_controller, &RuleDialogController::changed, this, &RuleDialog::sync);
    // The first call fills in the action button, created without text, and sets the flags before
    // the dialog is shown.
    sync();
}

void RuleDialog::sync()
{
    _actionButton->setText(ruleActionValue(_controller->action()));
    _params->setVisible(_controller->showsParams());
    _src->setSelected(_controller->src());
    _noResolve->setSelected(_controller->noResolve());
    // The flags' cards come and go with the action.
    if (isVisible()) {
        fitDialogToContent(*this);
    }
}

QCoro::Task<> RuleDialog::chooseAction()
{
    // The options dialog needs the global state; without it the action can't be changed here.
    if (!_state) {
        co_return;
    }
    const QPointer self(this);
    std::function<QString(const RuleAction&)> label = [](const RuleAction& a) { return ruleActionValue(a); };
    const QString title = l10n::currentAppLocalizations().ruleName();
    const QList<RuleAction> actions = RuleDialogController::actions();
    const std::optional<RuleAction> current = _controller->action();
    QCoro::Task<std::optional<RuleAction>> shown =
        widgets::showOptionsDialog<RuleAction>(*_state, title, actions, current, label);
    const std::optional<RuleAction> chosen = co_await shown;
    // The dialog may have been destroyed during the wait, so self is tested before any member is
    // used. Dismissing the options leaves the action as it was.
    if (!self || !chosen) {
        co_return;
    }
    _controller->setAction(*chosen);
}

void RuleDialog::submit()
{
    // Enter and Confirm both lead here, and the dialog stays open while a save is awaited; without
    // this guard a second press would store the rule twice.
    if (_saving) {
        return;
    }
    std::optional<Rule> rule = _controller->submit();
    if (!rule) {
        return;
    }
    detached(save(std::move(*rule)), this);
}

// Takes the rule by value so that it lives in the coroutine across the wait; a reference could
// dangle once submit returns.
QCoro::Task<> RuleDialog::save(Rule rule)
{
    // Closed only once the rule is stored: a refused one (a full disk) stays here as typed, not lost with the dialog.
    const QPointer self(this);
    _saving = true;
    std::optional<QString> refused;
    try {
        // Without a save callback nothing can be refused, and the rule is accepted at once.
        if (_save) {
            QCoro::Task<std::optional<QString>> saving = _save(rule);
            refused = co_await saving;
        }
    } catch (...) {
        // An exception ends up as a message like a returned refusal. If it escaped, _saving would
        // stay set and block every later submit.
        refused = l10n::currentAppLocalizations().saveFailed(errorText(std::current_exception()));
    }
    // Must come before any member is touched, as the wait may have outlasted the dialog.
    if (!self) {
        co_return;
    }
    // Cleared before the refusal is handled, so the user can correct the rule and submit again.
    _saving = false;
    if (refused) {
        _error->setText(*refused);
        _error->show();
        fitDialogToContent(*this);
        co_return;
    }
    _error->hide();
    // Set before accept, because the accepted handler in showRuleDialog reads it during that call.
    _result = rule;
    accept();
}

QCoro::Task<std::optional<Rule>> showRuleDialog(app::GlobalState& state, std::optional<Rule> rule, RuleSave save)
{
    auto* dialog = new RuleDialog(rule, &state, std::move(save));
    // Shared with the handler so the value doesn't depend on the dialog still existing after the
    // wait. It stays empty unless the dialog is accepted, so cancelling returns nullopt.
    auto result = std::make_shared<std::optional<Rule>>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, result] { *result = dialog->result(); });
    co_await state.showCommonDialog(dialog);
    const std::optional<Rule> value = *result;
    co_return value;
}

} // namespace korvel::settings
