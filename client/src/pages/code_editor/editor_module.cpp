// The editor module's one entry: registers the editor page under the name its callers ask for.

#include "pages/code_editor/editor_page.h"
#include "ui/web_module.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT void korvel_register_editor()
{
    using namespace korvel;
    // The explicit signature makes a factory that does not match it fail to compile here, not at the call.
    settings::EditorPageFactory* make = [](settings::EditorProps props, std::function<void(QWidget*)> onClose,
                                           QWidget* parent) -> QWidget* {
        auto* page = new code_editor::EditorPage(std::move(props), parent);
        if (onClose) {
            QObject::connect(page, &code_editor::EditorPage::closeRequested, page,
                             [page, onClose = std::move(onClose)] { onClose(page); });
        }
        return page;
    };
    ui::registerWebFunction(QString::fromLatin1(settings::kEditorPageFactory), reinterpret_cast<ui::WebFunction>(make));
}

namespace korvel::code_editor {
namespace {

// Linked into a test or the gallery (which keep this object with --undefined), the page is there from the start;
// loaded as the module, this runs before the entry, which then registers the same function again.
const bool registeredAtStart = (korvel_register_editor(), true);

} // namespace
} // namespace korvel::code_editor
