/*
 * Shows a form filled from a draft, checks it on Create and returns the result through a
 * coroutine. The stored draft changes only in submit, directly before accept, so until then
 * draft() gives the values the dialog was opened with. ask runs the dialog in one of two ways that
 * differ in ownership: a caller's show function takes the dialog over, otherwise ask opens it and
 * deletes it itself.
 */
#include "pages/support/ticket_create_dialog.h"

#include "l10n/app_localizations.h"
#include "pages/support/support_views.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/text_field.h"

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
    // A widget can have only one layout, so the one the base dialog may have set on its content is
    // reused.
    auto* column = qobject_cast<QVBoxLayout*>(content()->layout());
    if (!column) {
        column = new QVBoxLayout(content());
    }
    column->setSpacing(12);

    _title = new ui::TextField(l.ticketTitle(), content());
    _title->setObjectName(QStringLiteral("ticketTitle"));
    _title->setText(draft.title);
    column->addWidget(_title);

    // The outlined drop-down with its label on the outline, as the title above it.
    _priority = new ui::DropdownField(l.priority(), content());
    _priority->setObjectName(QStringLiteral("priority"));
    _priority->addItem(l.low(), 0);
    _priority->addItem(l.medium(), 1);
    _priority->addItem(l.high(), 2);
    // findData gives -1 for a priority that is not in the list, and max turns that into index 0,
    // low. A draft with priority 7 thus opens as low.
    _priority->setCurrentIndex(std::max(0, _priority->findData(static_cast<int>(draft.priority))));
    column->addWidget(_priority);

    column->addWidget(styledLabel(l.ticketContent(), ui::TextRole::labelLarge,
                                  theme.color(ui::ColorRole::onSurfaceVariant), content()));
    _content = new QPlainTextEdit(content());
    _content->setObjectName(QStringLiteral("ticketContent"));
    _content->setPlainText(draft.content);
    // Tab moves on to the next field instead of putting a tab character into the text.
    _content->setTabChangesFocus(true);
    // Room for three lines and 16 pixels around them: with a line spacing of 20 the box is 76
    // high.
    _content->setFixedHeight(_content->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(_content);
    _contentError = styledLabel(QString(), ui::TextRole::bodySmall, theme.color(ui::ColorRole::error), content());
    _contentError->setObjectName(QStringLiteral("contentError"));
    _contentError->hide();
    column->addWidget(_contentError);

    _cancel = new ui::Button(ui::ButtonKind::text, l.cancel());
    _cancel->setObjectName(QStringLiteral("cancel"));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    _create = new ui::Button(ui::ButtonKind::filled, l.create());
    _create->setObjectName(QStringLiteral("create"));
    _create->setDefault(true);
    connect(_create, &QPushButton::clicked, this, &TicketCreateDialog::submit);
    setActions({_cancel, _create});
}

void TicketCreateDialog::submit()
{
    const auto& l = l10n::currentAppLocalizations();
    const QString title = _title->text().trimmed();
    const QString body = _content->toPlainText().trimmed();
    // Both fields are checked before returning, so both errors can show at once. An empty error
    // text clears the one left by an earlier attempt. Text of blanks only is empty after trimming
    // and is refused.
    _title->setErrorText(title.isEmpty() ? l.pleaseInputTicketTitle() : QString());
    _contentError->setText(body.isEmpty() ? l.pleaseInputTicketContent() : QString());
    _contentError->setVisible(body.isEmpty());
    if (title.isEmpty() || body.isEmpty()) {
        return;
    }
    // Stored before accept, because the accepted signal runs its handlers at once and the one in
    // ask copies the draft then.
    _draft.title = title;
    _draft.content = body;
    _draft.priority = _priority->currentIndex() < 0 ? 0 : _priority->currentData().toLongLong();
    accept();
}

QCoro::Task<std::optional<TicketDraft>> TicketCreateDialog::ask(QWidget* context, TicketDraft draft, ShowDialog show)
{
    if (show) {
        // Made without a parent, since the dialog layer behind show becomes its owner.
        auto* dialog = new TicketCreateDialog(draft);
        // The dialog layer may delete the dialog as it ends: the form is read when it is accepted.
        auto filled = std::make_shared<std::optional<TicketDraft>>();
        connect(dialog, &QDialog::accepted, dialog, [dialog, filled] { *filled = dialog->draft(); });
        QCoro::Task<std::optional<int>> shown = show(dialog);
        const std::optional<int> code = co_await shown;
        // A dismissal gives no code, which does not equal Accepted, so it ends like Cancel with no
        // draft.
        co_return code == QDialog::Accepted ? *filled : std::nullopt;
    }
    // Deleted only after its end is read: the finished signal reaches this coroutine through a queued call.
    const QPointer<TicketCreateDialog> dialog = new TicketCreateDialog(draft, context ? context->window() : nullptr);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) {
        co_return std::nullopt;
    }
    std::optional<TicketDraft> filled;
    if (code == QDialog::Accepted) {
        filled = dialog->draft();
    }
    dialog->deleteLater();
    co_return filled;
}

} // namespace korvel::support
