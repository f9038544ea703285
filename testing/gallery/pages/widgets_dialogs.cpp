// The dialogs: an input dialog with its error, counter, suffix and Reset; an add dialog of a key and a value after
// an empty submit; an options dialog opened on a row far down its list.

#include "gallery.h"

#include "l10n/app_localizations.h"
#include "navigation/dialog_route.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "widgets/dialog.h"
#include "widgets/input_dialog.h"

#include <QLabel>

namespace korvel::gallery {
namespace {

// Shows a dialog over a plain page inside a navigator, the same way for all three gallery entries.
// The page is pushed at once, while the dialog is made and pushed in the after-show step, so it
// opens over a page already on screen. English texts are loaded first, and the add dialog depends
// on that order because it reads its labels from the current localizations when it is made. The
// maker functions prepare the state to be shown, submitting where needed, and return the dialog
// without opening it.
QWidget* dialogPage(PageContext& ctx, std::function<QDialog*()> make)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    auto* navigator = new navigation::Navigator;
    navigator->push(new navigation::PageRoute(
        [](QWidget* parent) {
            auto* page = new QLabel(QStringLiteral("Settings"), parent);
            page->setAlignment(Qt::AlignCenter);
            return page;
        },
        ctx.isMobile()));
    ctx.afterShow([navigator, make] { navigator->push(new navigation::DialogRoute(make(), true, true)); });
    return navigator;
}

QDialog* inputDialog()
{
    widgets::InputDialogProps props;
    props.title = QStringLiteral("Proxy guard interval");
    props.value = QStringLiteral("0");
    props.suffixText = QStringLiteral("s");
    props.labelText = QStringLiteral("Interval");
    props.resetValue = QStringLiteral("30");
    props.maxLength = 16;
    props.validator = [](const QString& text) -> std::optional<QString> {
        // toInt() gives 0 for text that is not a number, so an empty field, "abc" and "0" all get
        // the message, as does "-5"; "30" passes.
        return text.toInt() > 0 ? std::nullopt : std::optional(QStringLiteral("Enter a number above 0"));
    };
    auto* dialog = new widgets::InputDialog(std::move(props));
    // The starting value "0" fails the validator, so submitting here brings up the error before
    // the dialog is shown.
    dialog->controller().submit();
    return dialog;
}

QDialog* addDialog()
{
    widgets::AddDialogProps props;
    props.title = l10n::currentAppLocalizations().add();
    // As the hosts editor asks for a pair.
    props.keyField = Field{l10n::currentAppLocalizations().key(), QString(), std::nullopt};
    props.valueField = Field{l10n::currentAppLocalizations().value(), QStringLiteral("10.0.0.1"), std::nullopt};
    props.keyMaxLength = 512;
    auto* dialog = new widgets::AddDialog(std::move(props));
    // Submitted while the key is still empty and the value is already filled in.
    dialog->controller().submit();
    return dialog;
}

QDialog* optionsDialog()
{
    QStringList labels;
    for (int i = 1; i <= 16; ++i) {
        labels << QStringLiteral("%1 minutes").arg(i * 5);
    }
    // The index counts from 0: row 11 is the twelfth label, 12 * 5 = "60 minutes", of a list that
    // runs from 5 to 80.
    return new widgets::OptionsDialog(QStringLiteral("Update interval"), labels, 11);
}

KORVEL_GALLERY_PAGE("widgets-dialog-input", "Dialogs: input with error, counter and Reset",
                    [](PageContext& ctx) { return dialogPage(ctx, inputDialog); });
KORVEL_GALLERY_PAGE("widgets-dialog-add", "Dialogs: add a key and a value, submitted empty",
                    [](PageContext& ctx) { return dialogPage(ctx, addDialog); });
KORVEL_GALLERY_PAGE("widgets-dialog-options", "Dialogs: options, current row scrolled into view",
                    [](PageContext& ctx) { return dialogPage(ctx, optionsDialog); });

} // namespace
} // namespace korvel::gallery
