#include "pages/settings/port_dialog.h"

#include "l10n/app_localizations.h"
#include "pages/settings/dialog_fit.h"
#include "pages/settings/settings_validation.h"
#include "ui/button.h"
#include "ui/text_field.h"
#include "util/detached.h"
#include "widgets/effects.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace korvel::settings {

namespace {
constexpr int kFieldSpacing = 24;
constexpr int kResizeMs = 200;
} // namespace

PortDialog::PortDialog(const PortValues& values, app::GlobalState* state, QWidget* parent)
    : CommonDialog(l10n::currentAppLocalizations().port(), nullptr, {}, std::nullopt, parent),
      _controller(new PortDialogController(values, l10n::currentAppLocalizations(), this)),
      _state(state)
{
    const l10n::AppLocalizations& l = l10n::currentAppLocalizations();
    auto* body = new QWidget(content());
    _body = body;
    _resize = new QVariantAnimation(this);
    _resize->setDuration(kResizeMs);
    _resize->setEasingCurve(QEasingCurve::OutQuad);
    connect(_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _body->setFixedHeight(value.toInt());
        fitBody();
    });
    connect(_resize, &QVariantAnimation::finished, this, [this] {
        _body->setMinimumHeight(0);
        _body->setMaximumHeight(QWIDGETSIZE_MAX);
        fitBody();
    });
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(kFieldSpacing);
    content()->layout()->addWidget(body);
    for (int i = 0; i < PortDialogController::kFieldCount; ++i) {
        const auto which = static_cast<PortDialogController::Field>(i);
        widgets::FormField& field = _controller->field(which);
        auto* textField = new ui::TextField(_controller->label(which), body);
        textField->setObjectName(QStringLiteral("port%1").arg(i));
        textField->setText(field.text());
        textField->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        connect(textField->lineEdit(), &QLineEdit::textEdited, &field, &widgets::FormField::setText);
        connect(&field, &widgets::FormField::changed, textField, [this, textField, &field] {
            // A text set on the field (not typed here) shows too, so the error never stands under another value.
            if (textField->text() != field.text()) {
                textField->setText(field.text());
            }
            textField->setErrorText(field.error().value_or(QString()));
            // A message may take more lines than the field had: the dialog grows to show it whole.
            if (_resize->state() != QAbstractAnimation::Running) {
                fitBody();
            }
        });
        connect(textField->lineEdit(), &QLineEdit::returnPressed, this, &PortDialog::submit);
        column->addWidget(textField);
        _fields[i] = textField;
    }

    auto* more = new ui::IconButton(ui::IconButtonKind::tonal);
    more->setObjectName(QStringLiteral("more"));
    _more = more;
    auto* moreLayout = new QHBoxLayout(more);
    moreLayout->setContentsMargins(8, 8, 8, 8);
    _expandIcon = new widgets::CommonExpandIcon(false, more);
    _expandIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    moreLayout->addWidget(_expandIcon);
    more->setFixedSize(40, 40);
    // The arrow alone did not say what it opens.
    const auto nameMore = [more](bool expanded) {
        const auto& texts = l10n::currentAppLocalizations();
        const QString name = expanded ? texts.shrink() : texts.expand();
        more->setToolTip(name);
        more->setAccessibleName(name);
    };
    nameMore(false);
    connect(_controller, &PortDialogController::expandedChanged, more, nameMore);
    connect(more, &QAbstractButton::clicked, _controller, &PortDialogController::toggleExpanded);
    auto* reset = new ui::Button(ui::ButtonKind::text, l.reset());
    reset->setObjectName(QStringLiteral("reset"));
    _reset = reset;
    connect(reset, &QPushButton::clicked, this, [this] { detached(this->reset(), this); });
    // The one action that keeps the edits leads.
    auto* submit = new ui::Button(ui::ButtonKind::text, l.submit());
    submit->setObjectName(QStringLiteral("submit"));
    _submit = submit;
    connect(submit, &QPushButton::clicked, this, &PortDialog::submit);
    // Off while a field's error stands; the message under it says what to mend.
    const auto updateSubmit = [this, submit] { submit->setEnabled(_controller->canSubmit()); };
    for (int i = 0; i < PortDialogController::kFieldCount; ++i) {
        connect(&_controller->field(static_cast<PortDialogController::Field>(i)), &widgets::FormField::changed, submit,
                updateSubmit);
    }
    connect(_controller, &PortDialogController::expandedChanged, submit, updateSubmit);
    auto* stretch = new QWidget;
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* gap = new QWidget;
    gap->setFixedWidth(4);
    setActions({more, stretch, reset, gap, submit});
    // The row's own leading stretch would share the room and pull the arrow off the left edge.
    if (auto* row = qobject_cast<QBoxLayout*>(stretch->parentWidget()->layout())) {
        row->setStretchFactor(stretch, 1000);
    }

    connect(_controller, &PortDialogController::expandedChanged, this, &PortDialog::showExpanded);
    showExpanded(false);
}

void PortDialog::showExpanded(bool expanded)
{
    const int from = _body->height();
    const bool shown = isVisible();
    for (int i = 1; i < PortDialogController::kFieldCount; ++i) {
        _fields[i]->setVisible(expanded);
    }
    _expandIcon->setExpanded(expanded);
    if (!shown) {
        adjustSize();
        return;
    }
    _resize->stop();
    _resize->setStartValue(from);
    // At the column's own width: a message under a field may wrap onto more lines.
    QLayout* column = _body->layout();
    _resize->setEndValue(column->hasHeightForWidth() ? column->totalHeightForWidth(_body->width())
                                                     : column->sizeHint().height());
    _resize->start();
}

void PortDialog::fitBody()
{
    // The dialog sized its scroll box for the column it was shown with: the box follows the column as it grows,
    // up to the most the window allows, so the further ports are not squeezed into the mixed port's height.
    fitDialogToContent(*this);
}

void PortDialog::submit()
{
    std::optional<PortValues> ports = _controller->submit();
    if (!ports) {
        return;
    }
    _result = ports;
    accept();
}

QCoro::Task<> PortDialog::reset()
{
    const QPointer self(this);
    if (_state) {
        const std::optional<bool> confirmed = co_await _state->showMessage(l10n::currentAppLocalizations().resetTip());
        if (!self || confirmed != true) {
            co_return;
        }
    }
    _result = PortValues::defaults();
    accept();
}

} // namespace korvel::settings
