#include "pages/support/ticket_create_dialog.h"

#include "l10n/app_localizations.h"
#include "pages/support/support_views.h"
#include "ui/button.h"
#include "ui/text_field.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace korvel::support {

TicketCreateDialog::TicketCreateDialog(const TicketDraft& draft, QWidget* parent)
    : widgets::CommonDialog(l10n::currentAppLocalizations().createTicket(), nullptr, {}, std::nullopt, parent),
      _draft(draft)
{
    const auto& l = l10n::currentAppLocalizations();
    const ui::Theme& theme = ui::Theme::of(this);
    auto* column = qobject_cast<QVBoxLayout*>(content()->layout());
    if (!column) {
        column = new QVBoxLayout(content());
    }
    column->setSpacing(12);

    _title = new ui::TextField(l.ticketTitle(), content());
    _title->setObjectName(QStringLiteral("ticketTitle"));
    _title->setText(draft.title);
    column->addWidget(_title);

    column->addWidget(
        styledLabel(l.priority(), ui::TextRole::labelLarge, theme.color(ui::ColorRole::onSurfaceVariant), content()));
    _priority = new QComboBox(content());
    _priority->setObjectName(QStringLiteral("priority"));
    _priority->addItem(l.low(), 0);
    _priority->addItem(l.medium(), 1);
    _priority->addItem(l.high(), 2);
    _priority->setCurrentIndex(std::max(0, _priority->findData(static_cast<int>(draft.priority))));
    column->addWidget(_priority);

    column->addWidget(styledLabel(l.ticketContent(), ui::TextRole::labelLarge,
                                  theme.color(ui::ColorRole::onSurfaceVariant), content()));
    _content = new QPlainTextEdit(content());
    _content->setObjectName(QStringLiteral("ticketContent"));
    _content->setPlainText(draft.content);
    _content->setTabChangesFocus(true);
    _content->setFixedHeight(_content->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(_content);
    _contentError = styledLabel(QString(), ui::TextRole::bodySmall, theme.color(ui::ColorRole::error), content());
    _contentError->setObjectName(QStringLiteral("contentError"));
    _contentError->hide();
    column->addWidget(_contentError);

    auto* cancel = new ui::Button(ui::ButtonKind::text, l.cancel());
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* create = new ui::Button(ui::ButtonKind::filled, l.create());
    create->setObjectName(QStringLiteral("create"));
    create->setDefault(true);
    connect(create, &QPushButton::clicked, this, &TicketCreateDialog::submit);
    setActions({cancel, create});
}

void TicketCreateDialog::submit()
{
    const auto& l = l10n::currentAppLocalizations();
    const QString title = _title->text().trimmed();
    const QString body = _content->toPlainText().trimmed();
    _title->setErrorText(title.isEmpty() ? l.pleaseInputTicketTitle() : QString());
    _contentError->setText(body.isEmpty() ? l.pleaseInputTicketContent() : QString());
    _contentError->setVisible(body.isEmpty());
    if (title.isEmpty() || body.isEmpty()) {
        return;
    }
    _draft.title = title;
    _draft.content = body;
    _draft.priority = _priority->currentIndex() < 0 ? 0 : _priority->currentData().toLongLong();
    accept();
}

QCoro::Task<std::optional<TicketDraft>> TicketCreateDialog::ask(QWidget* context, TicketDraft draft)
{
    const QPointer<TicketCreateDialog> dialog = new TicketCreateDialog(draft, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || code != QDialog::Accepted) {
        co_return std::nullopt;
    }
    const TicketDraft filled = dialog->draft();
    co_return filled;
}

} // namespace korvel::support
