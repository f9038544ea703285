#include "widgets/load_state_view.h"

#include "l10n/app_localizations.h"
#include "widgets/status_view.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace korvel::widgets {
namespace {

TEST(LoadStateViewTest, ShowsOneStateAtATimeAndRetriesWhileItsContextLives)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    auto context = std::make_unique<QObject>();
    int retries = 0;
    LoadStateView view(context.get(), [&] { ++retries; });
    view.resize(400, 600);
    view.setEmpty(QStringLiteral("inbox"), QStringLiteral("Nothing here"));
    auto* content = new QLabel(QStringLiteral("the list"));
    view.setContent(content);
    view.show();

    StatusMessage* empty = nullptr;
    for (StatusMessage* message : view.findChildren<StatusMessage*>()) {
        if (message->tone() == StatusTone::empty) {
            empty = message;
        }
    }
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), u"Nothing here");
    const auto shown = [&] {
        QList<LoadState> visible;
        if (view.errorMessage()->isVisible()) {
            visible.append(LoadState::error);
        }
        if (empty->isVisible()) {
            visible.append(LoadState::empty);
        }
        if (content->isVisible()) {
            visible.append(LoadState::content);
        }
        return visible;
    };
    EXPECT_EQ(view.state(), LoadState::loading);
    EXPECT_TRUE(shown().isEmpty());

    view.showError(QStringLiteral("Plan sold out"));
    EXPECT_EQ(view.state(), LoadState::error);
    EXPECT_EQ(shown(), QList{LoadState::error});
    EXPECT_EQ(view.errorMessage()->tone(), StatusTone::error);
    EXPECT_EQ(view.errorMessage()->text(), u"Plan sold out");

    for (const LoadState state : {LoadState::empty, LoadState::content}) {
        view.setState(state);
        EXPECT_EQ(view.state(), state);
        EXPECT_EQ(shown(), QList{state});
    }
    // A content set again replaces the shown one in place.
    auto* other = new QLabel(QStringLiteral("another list"));
    view.setContent(other);
    content = other;
    EXPECT_EQ(shown(), QList{LoadState::content});

    auto* retry = view.errorMessage()->findChild<QPushButton*>(QStringLiteral("retry"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), u"Retry");
    retry->click();
    EXPECT_EQ(retries, 1);
    context.reset();
    retry->click();
    EXPECT_EQ(retries, 1);
}

} // namespace
} // namespace korvel::widgets
