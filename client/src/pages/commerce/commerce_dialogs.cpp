#include "pages/commerce/commerce_dialogs.h"

#include "app/global_state.h"
#include "l10n/app_localizations.h"
#include "ui/button.h"
#include "widgets/dialog.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvel::commerce {

QCoro::Task<std::optional<bool>> askQuestion(app::GlobalState& globalState, QWidget* context, QString title,
                                             QString message, QString cancelLabel, QString confirmLabel)
{
    auto* text = new QLabel;
    text->setTextFormat(Qt::PlainText);
    text->setText(message);
    text->setWordWrap(true);
    auto* cancel = new ui::Button(ui::ButtonKind::outlined, cancelLabel);
    auto* confirm = new ui::Button(ui::ButtonKind::filled, confirmLabel);
    auto* dialog = new widgets::CommonDialog(title, text, {cancel, confirm});
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
    const std::optional<int> code = co_await globalState.showCommonDialog(dialog, context);
    if (!code) {
        co_return std::nullopt;
    }
    co_return *code == 1;
}

QCoro::Task<std::optional<bool>> askGiveUp(app::GlobalState& globalState, QPointer<QWidget> context)
{
    if (!context) {
        co_return std::nullopt;
    }
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    const std::optional<bool> answer =
        co_await askQuestion(globalState, context, texts.cancelOrderConfirm(), texts.cancelOrderDesc(),
                             texts.confirmReturn(), texts.continueCancel());
    co_return answer;
}

} // namespace korvel::commerce
