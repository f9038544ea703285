/*
 * Checks the page scaffold on three levels. The helper genActions and ScaffoldState are called
 * directly, with signal spies and a SearchLog recording what the state reports. CommonScaffold is
 * then shown as a window of its own at fixed sizes, where its geometry is compared with the
 * readable column. Last, the fixture pushes it as a second route, so that clicks, typed keys, Back
 * and wheel events travel through real widgets to the state behind them. Geometry is read only
 * after pending events have run, since layouts settle there.
 */
#include "widgets/page_scaffold.h"

#include "dialog_fixture.h"
#include "navigation/page_route.h"
#include "support/contrast.h"
#include "ui/chip.h"
#include "ui/progress.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace korvel::widgets {
namespace {

using korvel::testing::start;
using korvel::testing::waitUntil;
using testing::DialogFixture;

// Each action is followed by a gap: 4 wide between two actions, 8 after the last. An empty list
// still yields the closing gap, so the result is never empty, and two actions give four widgets.
TEST(GenActions, SpacesActionsAndEndsWithAnEightWideGap)
{
    const QList<QWidget*> none = genActions({});
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0]->minimumWidth(), 8);
    qDeleteAll(none);

    auto* a = new QWidget;
    auto* b = new QWidget;
    const QList<QWidget*> two = genActions({a, b});
    ASSERT_EQ(two.size(), 4);
    EXPECT_EQ(two[0], a);
    EXPECT_EQ(two[1]->minimumWidth(), 4);
    EXPECT_EQ(two[2], b);
    EXPECT_EQ(two[3]->minimumWidth(), 8);
    // The list holds a and b themselves next to the two gaps, so this one call frees all four.
    qDeleteAll(two);
}

// What onSearch heard, in order.
struct SearchLog {
    QStringList heard;
    // The callback captures this, so the log must stay alive and in place for as long as a search
    // may be reported. autoAdd decides whether the scaffold adds its own search button. The last
    // member starts as nullopt, and a state built from it is not searching until enterSearch.
    AppBarSearchState setup(bool autoAdd = true)
    {
        return AppBarSearchState{[this](const QString& q) { heard << q; }, autoAdd, std::nullopt};
    }
};

// Closing works in two steps. With text in the field clearSearch only empties it; with an empty
// field it emits popLayerRequested instead and leaves the rest to whoever listens.
TEST(ScaffoldState, SearchEntersClearsAndLeavesReportingTheEmptyText)
{
    SearchLog log;
    ScaffoldState state(log.setup());
    QSignalSpy popRequests(&state, &ScaffoldState::popLayerRequested);
    EXPECT_FALSE(state.isSearching());
    state.enterSearch();
    EXPECT_TRUE(state.isSearching());
    EXPECT_EQ(state.appBarState().searchState->query, QString());
    state.setSearchText(QStringLiteral("hk"));
    state.clearSearch();
    // The exact list also shows that enterSearch reports nothing by itself: only the typed text
    // and the clearing are heard.
    EXPECT_EQ(log.heard, (QStringList{"hk", ""}));
    EXPECT_TRUE(state.isSearching()) << "the first close only clears";
    EXPECT_EQ(popRequests.count(), 0);
    state.clearSearch();
    EXPECT_EQ(popRequests.count(), 1) << "the second leaves the layer";

    // Only the spy listens to the request, so the state is still searching here.
    // handleExitSearching is what ends the search, dropping the text and reporting the empty one.
    state.setSearchText(QStringLiteral("jp"));
    state.handleExitSearching();
    EXPECT_FALSE(state.isSearching());
    EXPECT_EQ(state.searchText(), QString());
    EXPECT_EQ(log.heard.last(), QString());
    // Kept to show that a second exit adds no further report to the log.
    const int heard = log.heard.size();
    state.handleExitSearching();
    EXPECT_EQ(log.heard.size(), heard) << "nothing when not searching";
}

TEST(ScaffoldState, SearchTextIsCutAt256)
{
    SearchLog log;
    ScaffoldState state(log.setup());
    state.enterSearch();
    // One character over the limit: the text is shortened to 256, not refused.
    state.setSearchText(QString(257, u'x'));
    EXPECT_EQ(state.searchText().size(), 256);
}

TEST(ScaffoldState, ANewSetupEndsTheSearchWithoutClearingTheField)
{
    SearchLog log;
    ScaffoldState state(log.setup());
    state.enterSearch();
    state.setSearchText(QStringLiteral("us"));
    // The new setup carries no query, and that alone ends the search. The text is held apart from
    // the setup, so "us" survives the swap.
    state.setSearchSetup(log.setup(false));
    EXPECT_FALSE(state.isSearching());
    EXPECT_EQ(state.searchText(), QStringLiteral("us"));
}

TEST(ScaffoldState, KeywordsAreUniqueAndOnlyChangesNotify)
{
    ScaffoldState state;
    QSignalSpy changes(&state, &ScaffoldState::keywordsChanged);
    state.addKeyword(QStringLiteral("tcp"));
    state.addKeyword(QStringLiteral("udp"));
    // A duplicate is dropped without a signal, so three calls leave two keywords and two
    // notifications.
    state.addKeyword(QStringLiteral("tcp"));
    EXPECT_EQ(state.keywords(), (QStringList{"tcp", "udp"}));
    EXPECT_EQ(changes.count(), 2);
    // Deleting a keyword that is not in the list is no change either, and the count stays at 2.
    state.deleteKeyword(QStringLiteral("dns"));
    EXPECT_EQ(changes.count(), 2);
}

// The button starts collapsed. forward extends it, reverse collapses it, and idle keeps the last
// state, so it does not flicker when a scroll comes to rest.
TEST(ScaffoldState, ScrollingTowardsTheEndCollapsesTheButton)
{
    ScaffoldState state;
    EXPECT_FALSE(state.fabExtended());
    state.onUserScroll(ScaffoldState::ScrollDirection::forward);
    EXPECT_TRUE(state.fabExtended());
    state.onUserScroll(ScaffoldState::ScrollDirection::idle);
    EXPECT_TRUE(state.fabExtended());
    state.onUserScroll(ScaffoldState::ScrollDirection::reverse);
    EXPECT_FALSE(state.fabExtended());
}

TEST(CommonScaffoldWidth, ContentKeepsAReadableWidthCentredOnAWideWindow)
{
    // One layout to try: the window's width and the limits going in, the content's left edge and
    // width expected out.
    struct Case {
        const char* name;
        bool scrolls;
        // nullopt lifts the limit, and the content then spans the whole window.
        std::optional<int> most;
        int window;
        int left;                  // of the content in the scaffold
        int width;                 // of the content
        // QWIDGETSIZE_MAX is Qt's default maximum, so a case that leaves this out puts no limit of
        // its own on the content.
        int own = QWIDGETSIZE_MAX; // the content's own maximum width
    };
    // Half of what the column leaves free at 1280. Content capped at 500 of its own is centred the
    // same way, with its left edge at (1280 - 500) / 2 = 390.
    constexpr int kColumn = (1280 - kReadableWidth) / 2;
    const Case cases[] = {
        {"scrolled list, desktop", true, kReadableWidth, 1280, kColumn, kReadableWidth},
        {"plain body, desktop", false, kReadableWidth, 1280, kColumn, kReadableWidth},
        {"scrolled list, narrow", true, kReadableWidth, 420, 0, 420},
        {"full width asked", true, std::nullopt, 1280, 0, 1280},
        {"content narrower of its own", true, kReadableWidth, 1280, (1280 - 500) / 2, 500, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* content = new QWidget;
        content->setMinimumHeight(100);
        content->setMaximumWidth(c.own);
        QWidget* body = content;
        if (c.scrolls) {
            auto* scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            // Makes the content follow the viewport's width; otherwise it would keep its own size
            // and the width checks would say nothing about the scaffold.
            scroll->setWidgetResizable(true);
            // A visible bar would take its width from the viewport, and the content could no
            // longer match the expected width exactly.
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidget(content);
            body = scroll;
        }
        CommonScaffoldProps props;
        props.title = QStringLiteral("Page");
        props.body = body;
        props.maxContentWidth = c.most;
        CommonScaffold scaffold(props);
        scaffold.resize(c.window, 600);
        scaffold.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(content->width(), c.width);
        EXPECT_EQ(content->mapTo(&scaffold, QPoint(0, 0)).x(), c.left);
        // The scroll bars stay at the window's edge: the scroll area itself still spans the window.
        if (c.scrolls) {
            EXPECT_EQ(body->width(), c.window);
        }
        // The title lines up with the readable column.
        const QLabel* title = scaffold.titleLabel();
        ASSERT_NE(title, nullptr);
        // The column's left edge. In a window narrower than the limit the difference is negative,
        // so it is held at 0; at 420 the column starts at the window's edge.
        const int column = c.most ? std::max(0, (c.window - *c.most) / 2) : 0;
        // The title may sit up to 31 pixels inside the column, which leaves room for padding but
        // not for a title stuck to the edge of a wide window.
        EXPECT_GE(title->mapTo(&scaffold, QPoint(0, 0)).x(), column);
        EXPECT_LT(title->mapTo(&scaffold, QPoint(0, 0)).x(), column + 32);
    }
}

// The button sits 16 pixels inside the column's right edge. That edge is (1280 - kReadableWidth) /
// 2 + kReadableWidth, or (1280 + kReadableWidth) / 2; where the column fills the window, it is the
// window's own edge, giving 404 at 420.
TEST(CommonScaffoldWidth, TheFloatingButtonKeepsToTheContentColumnsCorner)
{
    const struct {
        const char* name;
        std::optional<int> most;
        int window;
        int right; // of the button
    } cases[] = {
        {"readable column, desktop", kReadableWidth, 1280, (1280 + kReadableWidth) / 2 - 16},
        {"readable column, narrow", kReadableWidth, 420, 420 - 16},
        {"full width asked", std::nullopt, 1280, 1280 - 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommonScaffoldProps props;
        props.title = QStringLiteral("Tickets");
        props.body = new QWidget;
        props.maxContentWidth = c.most;
        props.floatingActionButton = new QPushButton(QStringLiteral("Create"));
        CommonScaffold scaffold(props);
        scaffold.resize(c.window, 600);
        scaffold.show();
        QCoreApplication::processEvents();
        const QWidget* fab = scaffold.floatingActionButton();
        // QRect::right() and bottom() name the last pixel inside the rectangle, so 1 is added to
        // get the edge itself.
        EXPECT_EQ(fab->geometry().right() + 1, c.right);
        EXPECT_EQ(fab->geometry().bottom() + 1, 600 - 16);
    }
}

// On the wide window the scroll area shrinks to its 200 high form, and the button follows at y
// 200. On the narrow one it keeps filling the height and pushes the button down to 700.
TEST(HugContentWhenWide, ActionsFollowTheFormBesideAWideWindowAndKeepToTheBottomOnAPhone)
{
    for (const int window : {1280, 420}) {
        SCOPED_TRACE(window);
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* form = new QWidget;
        form->setMinimumHeight(200);
        scroll->setWidget(form);
        column->addWidget(scroll, 1);
        hugContentWhenWide(scroll);
        auto* submit = new QPushButton(QStringLiteral("Pay"));
        column->addWidget(submit);
        // With stretch 0 this space yields to the scroll area, which has stretch 1, as long as
        // that can grow. Once the scroll area is held to its form's height, the rest goes here and
        // the button stays up under the form.
        column->addStretch(0);
        page.resize(window, 700);
        page.show();
        // Polls with the event loop running until the height is right. The 600 here only tells the
        // two window widths apart.
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return window > 600 ? scroll->height() == 200 : scroll->height() > 200;
        }));
        if (window > 600) {
            EXPECT_EQ(submit->y(), 200) << "right under the form";
        } else {
            EXPECT_EQ(submit->geometry().bottom() + 1, 700) << "at the window's bottom";
        }
    }
}

class CommonScaffoldTest : public DialogFixture {
protected:
    // A scaffold as a second page, so Back has somewhere to go.
    CommonScaffold* pushScaffold(CommonScaffoldProps props)
    {
        CommonScaffold* made = nullptr;
        // The lambda is not mutable, so its captures are const; through the shared pointer it can
        // still move the props out. The builder is therefore good for one run, as a second would
        // get props already moved from.
        auto holder = std::make_shared<CommonScaffoldProps>(std::move(props));
        start(root.push(new navigation::PageRoute(
            [holder, &made](QWidget* parent) {
                made = new CommonScaffold(std::move(*holder), parent);
                return made;
            },
            false)));
        // made is a local captured by reference, so the builder has to run before this method
        // returns. If it has not, the caller gets null.
        settle();
        return made;
    }

    // A "Logs" page with search, pushed and in search mode.
    CommonScaffold* searchingScaffold(SearchLog& log)
    {
        CommonScaffoldProps props;
        props.title = QStringLiteral("Logs");
        props.body = new QWidget;
        // Relies on setup's default autoAdd. With false, searchButton() is null and the click
        // below would go through a null pointer.
        props.searchState = log.setup();
        CommonScaffold* scaffold = pushScaffold(std::move(props));
        scaffold->searchButton()->click();
        settle();
        return scaffold;
    }
};

TEST_F(CommonScaffoldTest, BackClosesTheSearchFirstThenLeavesThePage)
{
    SearchLog log;
    CommonScaffoldProps props;
    props.title = QStringLiteral("Connections");
    props.body = new QListWidget;
    props.searchState = log.setup();
    CommonScaffold* scaffold = pushScaffold(std::move(props));
    ASSERT_NE(scaffold, nullptr);
    ASSERT_NE(scaffold->backArrow(), nullptr) << "a page that can pop shows a back button";
    scaffold->searchButton()->click();
    settle();
    ASSERT_NE(scaffold->searchField(), nullptr);
    QTest::keyClicks(scaffold->searchField(), QStringLiteral("hk"));
    EXPECT_EQ(log.heard.last(), QStringLiteral("hk"));

    // The search is a layer above the page and takes the first Back. Both routes remain, and only
    // the next Back, with no search left, pops the page.
    EXPECT_TRUE(root.handleBack());
    settle();
    EXPECT_FALSE(scaffold->state().isSearching());
    EXPECT_EQ(log.heard.last(), QString()) << "leaving reports the empty text";
    EXPECT_EQ(root.routes().size(), 2u) << "the page stays";

    EXPECT_TRUE(root.handleBack());
    settle();
    EXPECT_EQ(root.routes().size(), 1u);
}

TEST_F(CommonScaffoldTest, TheSearchHintReadsOnTheSearchBarInBothThemes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before the scaffold is made, so that the page is built under the theme being
        // checked.
        const korvel::testing::ThemeScope theme(dark);
        SearchLog log;
        const QLineEdit* field = searchingScaffold(log)->searchField();
        ASSERT_NE(field, nullptr);
        const QColor bar = QColor::fromRgba(dark ? CommonScaffold::kSearchDark : CommonScaffold::kSearchLight);
        EXPECT_GE(korvel::testing::contrastRatio(field->palette().color(QPalette::PlaceholderText), bar), 4.5);
        // Takes the page off again, so the next theme starts from the fixture's single route.
        root.pop();
        settle();
    }
}

TEST_F(CommonScaffoldTest, CloseButtonClearsThenLeavesSearchAndTheFieldTakesAtMost256)
{
    SearchLog log;
    CommonScaffold* scaffold = searchingScaffold(log);
    QLineEdit* field = scaffold->searchField();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QString(257, u'y'));
    EXPECT_EQ(field->text().size(), 256);
    scaffold->searchCloseButton()->click();
    settle();
    EXPECT_TRUE(scaffold->state().isSearching());
    EXPECT_EQ(scaffold->searchField()->text(), QString());
    // The field is empty now, so this close asks to leave the layer. The scaffold answers by
    // ending the search, while the page stays among the two routes.
    scaffold->searchCloseButton()->click();
    settle();
    EXPECT_FALSE(scaffold->state().isSearching());
    EXPECT_EQ(root.routes().size(), 2u);
}

TEST_F(CommonScaffoldTest, WithoutAutoSearchThereIsNoSearchButton)
{
    SearchLog log;
    CommonScaffoldProps props;
    props.title = QStringLiteral("Rules");
    props.body = new QWidget;
    // Search is still set up, but without autoAdd the accessor returns null; there is no hidden
    // button to find.
    props.searchState = log.setup(false);
    CommonScaffold* scaffold = pushScaffold(std::move(props));
    EXPECT_EQ(scaffold->searchButton(), nullptr);
}

// A supplied bar replaces the built-in one together with its search button, even though autoAdd is
// on.
TEST_F(CommonScaffoldTest, ASuppliedAppBarKeepsTheLoadingBarOverItsBottomEdge)
{
    SearchLog log;
    CommonScaffoldProps props;
    props.appBar = new QLabel(QStringLiteral("own bar"));
    props.body = new QWidget;
    props.loading = true;
    props.searchState = log.setup();
    CommonScaffold* scaffold = pushScaffold(std::move(props));
    EXPECT_EQ(scaffold->searchButton(), nullptr);
    ASSERT_TRUE(scaffold->loadingBar()->isVisible());
    // bottom() is the last pixel row inside the rectangle, so the loading bar ends on the app
    // bar's own last row and takes no height from the body.
    EXPECT_EQ(scaffold->loadingBar()->geometry().bottom(), CommonScaffold::kAppBarHeight - 1);
    scaffold->setLoading(false);
    EXPECT_FALSE(scaffold->loadingBar()->isVisible());
}

TEST_F(CommonScaffoldTest, KeywordChipsShowAndDeletingTheLastHidesTheRow)
{
    QList<QStringList> reported;
    CommonScaffoldProps props;
    props.title = QStringLiteral("Connections");
    props.body = new QWidget;
    // Gets the whole list after each change, not the keyword that changed: first {"tcp"}, then an
    // empty list.
    props.onKeywordsUpdate = [&](const QStringList& keywords) { reported << keywords; };
    CommonScaffold* scaffold = pushScaffold(std::move(props));
    EXPECT_FALSE(scaffold->keywordRow()->isVisible());
    scaffold->addKeyword(QStringLiteral("tcp"));
    EXPECT_TRUE(scaffold->keywordRow()->isVisible());
    ASSERT_EQ(scaffold->keywordChips().size(), 1);
    ui::Chip* chip = scaffold->keywordChips().front();
    EXPECT_EQ(chip->text(), u"tcp");
    // Emits the chip's signal directly, which tests the scaffold's reaction without having to hit
    // the chip's remove area.
    emit chip->removeRequested();
    settle();
    EXPECT_FALSE(scaffold->keywordRow()->isVisible());
    EXPECT_EQ(reported, (QList<QStringList>{{"tcp"}, {}}));
}

TEST_F(CommonScaffoldTest, WheelingTheBodyTellsTheFloatingButton)
{
    auto* list = new QListWidget;
    for (int i = 0; i < 100; ++i) {
        list->addItem(QString::number(i));
    }
    CommonScaffoldProps props;
    props.title = QStringLiteral("Profiles");
    props.body = list;
    props.floatingActionButton = new QPushButton(QStringLiteral("Add"));
    CommonScaffold* scaffold = pushScaffold(std::move(props));
    // A scroll area receives its wheel events on the viewport, so they are sent there and not to
    // the list itself.
    QWidget* viewport = list->viewport();
    const auto wheel = [&](int dy) {
        QWheelEvent event(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, dy),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    // The list is already at its top and cannot move further up, yet the button extends: the
    // wheel's direction counts, not a change of the scroll position. Qt reports a turn towards the
    // start as a positive delta.
    wheel(120);
    EXPECT_TRUE(scaffold->state().fabExtended());
    wheel(-120);
    EXPECT_FALSE(scaffold->state().fabExtended());
}

} // namespace
} // namespace korvel::widgets
