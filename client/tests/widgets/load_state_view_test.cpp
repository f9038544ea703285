/*
 * Checks a view that switches between loading, error, empty and content. The first test walks
 * through the states and compares the reported one with the widgets really visible, then ties the
 * retry callback to the life of a context object. The second covers reloading, where the reported
 * state and the page on screen may differ.
 */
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
    // The language is loaded before the view is built, because the retry button's text is compared
    // in English below.
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    // Held by pointer so that the test can destroy it while the view lives on.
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
        // The view holds more than one status message, so the empty one is told apart by its tone.
        if (message->tone() == StatusTone::empty) {
            empty = message;
        }
    }
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), u"Nothing here");
    // Looks at the widgets and not at state(). Loading has no entry, so an empty list means that
    // none of the three is on screen. Capturing content by reference lets the later swap redirect
    // this check to the new label.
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
    // Setting the content beforehand does not leave the loading state.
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

    QPushButton* retry = view.retryButton();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), u"Retry");
    retry->click();
    EXPECT_EQ(retries, 1);
    context.reset();
    // With the context gone the click must do nothing, so the count stays at 1.
    retry->click();
    EXPECT_EQ(retries, 1);
}

TEST(LoadStateViewTest, AReloadKeepsTheContentOnScreenAndOnlyAFirstLoadShowsTheRing)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    QObject context;
    const struct {
        const char* name;
        QList<LoadState> before; // the states the page went through before it reloads
        LoadState shown;         // the page on screen while the reload runs
    } cases[] = {
        {"first load", {}, LoadState::loading},
        {"reload of content", {LoadState::content}, LoadState::content},
        {"second reload of content", {LoadState::content, LoadState::loading}, LoadState::content},
        {"retry after a failure", {LoadState::content, LoadState::error}, LoadState::loading},
        {"reload of an empty answer", {LoadState::empty}, LoadState::loading},
    };
    // Content stays up only if it was on screen when the reload began. After content then loading
    // it still is, so a second reload keeps it; after content then error it is not, so the ring
    // returns.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadStateView view(&context, [] {});
        view.setEmpty(QStringLiteral("inbox"), QStringLiteral("Nothing here"));
        auto* content = new QLabel(QStringLiteral("the list"));
        view.setContent(content);
        view.show();
        for (const LoadState state : c.before) {
            view.setState(state);
        }
        view.setState(LoadState::loading);
        // The view reports loading in every case, even while shownState() still names the content.
        EXPECT_EQ(view.state(), LoadState::loading);
        EXPECT_EQ(view.shownState(), c.shown);
        EXPECT_EQ(content->isVisible(), c.shown == LoadState::content);
        // New content set during the reload takes the old one's place on screen.
        if (c.shown == LoadState::content) {
            auto* other = new QLabel(QStringLiteral("the new list"));
            view.setContent(other);
            // The replacement shows at once, without waiting for the reload to end.
            EXPECT_TRUE(other->isVisible());
        }
        view.setState(LoadState::content);
        EXPECT_EQ(view.shownState(), LoadState::content);
    }
}

} // namespace
} // namespace korvel::widgets
