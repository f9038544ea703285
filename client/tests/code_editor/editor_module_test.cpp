#include "l10n/app_localizations.h"
#include "pages/settings/editor_props.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QToolButton>

#include <memory>

namespace korvel {
namespace {

bool editorComponentMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqscintilla2");
}

TEST(EditorModule, TheEditorPageComesFromTheModuleAndClosesThroughItsCaller)
{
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
    auto* code = page->findChild<QWidget*>(QStringLiteral("code"));
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->inherits("QsciScintilla"));

    page->resize(600, 400);
    page->show();
    page->findChild<QLineEdit*>(QStringLiteral("title"))->setText(QStringLiteral("u"));
    auto* save = page->findChild<QToolButton*>(QStringLiteral("save"));
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    save->click();
    EXPECT_TRUE(testing::waitUntil([&closed] { return closed != nullptr; }));
    EXPECT_EQ(closed, page.get());
    EXPECT_EQ(saved, QStringList({QStringLiteral("u|key: 1")}));
}

} // namespace
} // namespace korvel
