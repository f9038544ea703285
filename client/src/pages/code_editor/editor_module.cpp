// The editor module's one entry: registers the editor page under the name its callers ask for.

#include "pages/code_editor/editor_page.h"
#include "ui/web_module.h"

#include <Qsci/qsciscintilla.h>

#include <QLineEdit>
#include <QToolButton>
#include <QtGlobal>

extern "C" Q_DECL_EXPORT void korvel_register_editor()
{
    using namespace korvel;
    // The factory converts to the signature its declaration names, or this does not compile.
    const auto make = [](settings::EditorProps props, std::function<void(QWidget*)> onClose,
                         QWidget* parent) -> QWidget* {
        auto* page = new code_editor::EditorPage(std::move(props), parent);
        if (onClose) {
            QObject::connect(page, &code_editor::EditorPage::closeRequested, page,
                             [page, onClose = std::move(onClose)] { onClose(page); });
        }
        return page;
    };
    ui::registerModuleFunction(settings::kEditorPageFactory, make);
    const auto parts = [](QWidget* widget) -> settings::EditorPageParts {
        auto* page = qobject_cast<code_editor::EditorPage*>(widget);
        if (!page) {
            return {};
        }
        return {page->editor(), page->titleField(), page->saveButton()};
    };
    ui::registerModuleFunction(settings::kEditorPageParts, parts);
}

namespace korvel::code_editor {
namespace {

// Linked into a test or the gallery (which keep this object with --undefined), the page is there from the start;
// loaded as the module, this runs before the entry, which then registers the same function again.
const bool registeredAtStart = (korvel_register_editor(), true);

} // namespace
} // namespace korvel::code_editor
