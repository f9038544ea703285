/*
 * Opens the settings editor page through makeEditorPage and checks that this is what brings
 * libqscintilla2 into the process. The page's title, code and save widgets are then fetched
 * through a registered function, the title is changed and save is clicked. The new title and the
 * unchanged content reach onSave, and after its true answer the page passes itself to the close
 * callback.
 */
#include "l10n/app_localizations.h"
#include "pages/settings/editor_props.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>

#include <memory>

namespace korvel {
namespace {

bool editorComponentMapped()
{
    // Linux lists the files mapped into the process here. A failed open also gives false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqscintilla2");
}

TEST(EditorModule, TheEditorPageComesFromTheModuleAndClosesThroughItsCaller)
{
    // Has to run before the page is made: once mapped, the library would hide whether
    // makeEditorPage loaded it.
    ASSERT_FALSE(editorComponentMapped());
    // The module reads the executable's texts: an unset one is a fatal soft assert in the module too.
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    QStringList saved;
    settings::EditorProps props;
    props.title = QStringLiteral("t");
    props.content = QStringLiteral("key: 1");
    props.languages = {settings::EditorLanguage::yaml};
    props.onSave = [&saved](QString title, QString text) -> QCoro::Task<bool> {
        saved << title + QLatin1Char('|') + text;
        co_return true;
    };
    QWidget* closed = nullptr;
    const std::unique_ptr<QWidget> page(settings::makeEditorPage(
        props, [&closed](QWidget* asking) { closed = asking; }, nullptr));
    ASSERT_TRUE(page);
    EXPECT_TRUE(editorComponentMapped());
    EXPECT_STREQ(page->metaObject()->className(), "korvel::code_editor::EditorPage");
    auto* partsOf = ui::registeredModuleFunction(settings::kEditorPageParts);
    ASSERT_NE(partsOf, nullptr);
    EXPECT_EQ(partsOf(nullptr).code, nullptr);
    const settings::EditorPageParts parts = partsOf(page.get());
    ASSERT_TRUE(parts.code && parts.title && parts.save);
    EXPECT_TRUE(parts.code->inherits("QsciScintilla"));
    EXPECT_TRUE(page->isAncestorOf(parts.code));

    page->resize(600, 400);
    page->show();
    parts.title->setText(QStringLiteral("u"));
    QAbstractButton* save = parts.save;
    ASSERT_TRUE(save->isEnabled());
    save->click();
    // onSave is a coroutine, so the close request may arrive after click() has returned.
    EXPECT_TRUE(testing::waitUntil([&closed] { return closed != nullptr; }));
    EXPECT_EQ(closed, page.get());
    EXPECT_EQ(saved, QStringList({QStringLiteral("u|key: 1")}));
}

} // namespace
} // namespace korvel
