/*
 * Tests the transition in which a card grows into a full page and shrinks back. The motion object
 * is fed the animation values one by one and works out from their course whether the run is a
 * reverse and whether it was interrupted, which selects the curves for opacity and rectangle. The
 * second test runs the whole path through a navigator on a manual clock: open, hide the card,
 * close with a value and get that value back in the callback.
 */
#include "widgets/container_transform.h"

#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "ui/motion.h"

#include "support/event_wait.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace korvel::widgets {
namespace {

using korvel::testing::start;
using korvel::testing::waitUntil;

TEST(ContainerMotionTest, ReverseRunsUseTheFlippedFormsUnlessInterrupted)
{
    const auto& forward = openOpacitySequence();
    EXPECT_EQ(forward.at(0.1), 0.0);
    EXPECT_NEAR(forward.at(0.3), 0.5, 1e-9);
    EXPECT_EQ(forward.at(0.5), 1.0);

    ContainerMotion closing;
    // A first value of 1.0 followed by a smaller one is an ordinary close. Its opacity is the
    // forward sequence mirrored, 1 - forward(1 - v): at 0.7 that is 1 - forward(0.3) = 0.5, and at
    // 0.5 it is 1 - 1 = 0.
    for (double v : {1.0, 0.9}) {
        closing.step(v);
    }
    EXPECT_TRUE(closing.reversing());
    EXPECT_FALSE(closing.interrupted());
    EXPECT_EQ(closing.pageOpacity(0.9), 1.0) << "opaque while the value falls to 0.8";
    EXPECT_NEAR(closing.pageOpacity(0.7), 0.5, 1e-9);
    EXPECT_EQ(closing.pageOpacity(0.5), 0.0);

    ContainerMotion turned;
    // The value turns back at 0.5 without having reached the end. Staying on the forward sequence
    // keeps the opacity continuous at the turn, where the mirrored one would jump from 1 to 0.
    for (double v : {0.0, 0.2, 0.5, 0.4}) {
        turned.step(v);
    }
    EXPECT_TRUE(turned.interrupted());
    EXPECT_NEAR(turned.pageOpacity(0.3), 0.5, 1e-9) << "the forward sequence both ways";
    EXPECT_DOUBLE_EQ(turned.rectProgress(0.5), ui::curves::standard().valueForProgress(0.5));
}

TEST(OpenContainerTest, OpensOverTheNavigatorAndHandsBackTheCloseValue)
{
    ManualClock clock;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    navigation::Navigator root(&window, clock);
    layout->addWidget(&root);
    window.resize(400, 600);
    // Set only when the route builds its page, and owned by that page, so it is a guarded pointer
    // that must be checked for null first.
    QPointer<OpenContainer> container;
    OpenContainer::Close close;
    std::optional<navigation::RouteResult> closedWith;
    start(root.push(new navigation::PageRoute(
        [&](QWidget* parent) {
            auto* page = new QWidget(parent);
            auto* column = new QVBoxLayout(page);
            container = new OpenContainer(
                [](QWidget* p, OpenContainer::Action) { return new QLabel(QStringLiteral("row"), p); },
                [&](QWidget* p, OpenContainer::Close c) {
                    // Kept so that the test can close the page later, as the detail page itself
                    // would.
                    close = c;
                    return new QLabel(QStringLiteral("detail"), p);
                },
                [&](navigation::RouteResult r) { closedWith = r; }, true, page);
            column->addWidget(container);
            column->addStretch(1);
            return page;
        },
        false)));
    window.show();
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return container && container->card()->isVisible(); }));

    start(container->openContainer());
    // Two routes are the page that holds the card and the opened detail page above it.
    ASSERT_TRUE(waitUntil([&] { return root.routes().size() == 2; }));
    clock.advance(OpenContainer::kTransitionMs / 2);
    EXPECT_FALSE(container->card()->isVisible()) << "the card's place stays empty while the container grows";
    // The hidden card keeps its size in the layout, so its neighbours do not move and the
    // container has a place to shrink back to.
    EXPECT_EQ(container->card()->sizePolicy().retainSizeWhenHidden(), true);
    clock.advance(OpenContainer::kTransitionMs);
    // The close function is set only by the builder of the detail page, so this also proves that
    // the page was built.
    ASSERT_TRUE(close);

    close(QVariant(7));
    // Goes slightly past the full transition, so the closing run has ended before the result is
    // awaited.
    clock.advance(OpenContainer::kTransitionMs + 16);
    ASSERT_TRUE(waitUntil([&] { return closedWith.has_value(); }));
    EXPECT_EQ(*closedWith, navigation::RouteResult(QVariant(7)));
    EXPECT_TRUE(container->card()->isVisible());
    EXPECT_FALSE(container->isOpen());
}

} // namespace
} // namespace korvel::widgets
