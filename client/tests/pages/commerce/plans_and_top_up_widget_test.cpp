// The plan cards' feature lines and rows, and the top-up page's amount field, marks and balance card, offscreen
// over the classic stand-in panel, in both themes and across a live theme switch.

#include "pages/commerce/balance_recharge_page.h"
#include "pages/commerce/payment_method_tile.h"
#include "pages/commerce/plans_page.h"

#include "pages/commerce/commerce_fixture.h"
#include "panel_server/commerce_routes.h"
#include "support/contrast.h"
#include "ui/accent.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace korvel::commerce::test {
namespace {

using standin::CommerceRoute;
using standin::PanelServer;
using testing::waitUntil;

// The colour an icon label's picture was drawn in.
QColor inkOf(const QLabel* label) { return testing::inkOf(label->pixmap().toImage()); }

// Looked up at each use, so an expectation evaluated after a switch compares with the colours then
// in force.
const ui::Theme& theme() { return ui::Theme::app(); }

// Adds panel replies for the two pages to the shared fixture. They have to be served before a page
// is created, since the page loads its data from them.
class PlansAndTopUp : public CommerceFixture {
protected:
    void serveTopUp(const Json& methods)
    {
        standin::serveCommerce(panel, CommerceRoute::paymentMethods, methods);
        standin::serveCommerce(panel, CommerceRoute::userInfo, Json{{"email", "u@example.com"}, {"balance", 500}});
    }

    // The content goes in as one string, either a JSON list of features or HTML. Two prices give
    // every card two periods, so a test can choose one that is not the first.
    static Json plan(qint64 id, const char* name, const std::string& content)
    {
        return Json{{"id", id},           {"group_id", 1},     {"name", name}, {"month_price", 1000},
                    {"year_price", 9000}, {"content", content}};
    }
};

// Typed, inserted or pasted through the real field: of what comes in only the leading part that keeps the text an
// amount stays, and the amount in cents follows the text that stayed.
TEST_F(PlansAndTopUp, TheAmountFieldKeepsTheLeadingValidPartOfAnEdit)
{
    serveTopUp(Json::array({Json{{"id", 1}, {"name", "Card"}, {"payment", "card"}}}));
    BalanceRechargePage page(balanceServices());
    page.resize(420, 800);
    page.show();
    // Loading runs through the event loop; the field is used after it has ended, so that a late
    // reply cannot interfere with an edit.
    ASSERT_TRUE(waitUntil([&] { return !page.controller().isLoading(); }));
    QLineEdit* field = page.amountField();
    field->setFocus();
    // Goes through the clipboard and the real shortcut, so the whole text arrives as a single
    // edit, as it does with insert below.
    const auto paste = [field](const QString& text) {
        QApplication::clipboard()->setText(text);
        QTest::keySequence(field, QKeySequence::Paste);
    };
    // Sends one key at a time. A refused character is skipped and the next is tried again, so
    // "1a.b5.6" ends as 1.56, while a pasted "50abc" stops at the first letter.
    const auto type = [field](const QString& text) { QTest::keyClicks(field, text); };
    const auto insert = [field](const QString& text) { field->insert(text); };
    // Entering "3.45" between the digits of "12" keeps "3.4", because the full text would give
    // 13.452 with three decimals. The field shows 13.42, the cursor stands after the inserted part
    // at 4, and the amount is 1342 cents.
    const struct {
        const char* name;
        std::function<void(const QString&)> enter;
        const char* before;
        int cursor; // in before
        const char* entered;
        const char* shown;
        int shownCursor;
        std::optional<qint64> cents;
    } cases[] = {
        {"pasted third decimal", paste, "", 0, "12.345", "12.34", 5, 1234},
        {"pasted letters", paste, "", 0, "50abc", "50", 2, 5000},
        {"inserted third decimal", insert, "", 0, "12.345", "12.34", 5, 1234},
        {"inserted letters", insert, "", 0, "50abc", "50", 2, 5000},
        {"typed", type, "", 0, "12.345", "12.34", 5, 1234},
        {"typed letters and a second point", type, "", 0, "1a.b5.6", "1.56", 4, 156},
        {"pasted before what is there", paste, "9", 0, "1x", "19", 1, 1900},
        {"pasted into the middle", paste, "12", 1, "3.45", "13.42", 4, 1342},
        {"pasted nothing that fits", paste, "7", 1, "abc", "7", 1, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->setText(QString::fromLatin1(c.before));
        // Set after the text, because setText() moves the cursor to the end.
        field->setCursorPosition(c.cursor);
        c.enter(QString::fromLatin1(c.entered));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(field->cursorPosition(), c.shownCursor);
        // The cents are read from the controller, which shows that it was told of the text that
        // stayed and not of the text that was entered.
        EXPECT_EQ(page.controller().amountCents(), c.cents);
    }
}

// The balance card's bubbles, the captions' icons and the methods' marks, in both themes and after a switch made
// while the page is open.
TEST_F(PlansAndTopUp, TopUpMarksFollowTheTheme)
{
    // Two methods, so that one chosen and one unchosen mark can be compared side by side.
    serveTopUp(Json::array({Json{{"id", 1}, {"name", "Card"}, {"payment", "card"}},
                            Json{{"id", 2}, {"name", "Coin"}, {"payment", "coin"}}}));
    // Fixes the theme the page is built in, whatever the test run started with. The loop's light
    // pass then sees the page as built and its dark pass sees a live switch.
    const korvel::testing::ThemeScope light(false);
    BalanceRechargePage page(balanceServices());
    page.resize(420, 800);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return !page.controller().isLoading(); }));
    // Chosen once, before the loop: the choice has to survive the tiles being drawn again for the
    // other theme.
    page.controller().selectPaymentMethod(page.controller().paymentMethods().front());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const korvel::testing::ThemeScope scheme(dark);
        // The tiles drawn before are gone, as the event loop would have them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // processEvents() alone does not deliver deferred deletions posted outside a running event
        // loop, so they are sent by type just before. This call then handles the remaining events,
        // such as layout.
        QCoreApplication::processEvents();
        ASSERT_EQ(page.sectionIcons().size(), 2);
        for (const QLabel* icon : page.sectionIcons()) {
            EXPECT_EQ(inkOf(icon), theme().primary());
        }
        // Fetched anew in each pass, because a pointer from the pass before may belong to a
        // deleted tile.
        const PaymentMethodTile* chosen = page.methodTile(1);
        const PaymentMethodTile* other = page.methodTile(2);
        ASSERT_TRUE(chosen && other);
        const QLabel* check = chosen->mark();
        EXPECT_TRUE(chosen->isSelected());
        EXPECT_EQ(inkOf(check), theme().primary());
        const QLabel* empty = other->mark();
        EXPECT_FALSE(other->isSelected());
        EXPECT_EQ(inkOf(empty), theme().outline());
        // The unchosen mark is drawn in the outline colour, so that colour itself has to stand out
        // from the surface by at least 3:1.
        EXPECT_GE(korvel::testing::contrastRatio(theme().outline(), theme().surface()), 3.0);

        QFrame* hero = page.hero();
        ASSERT_TRUE(hero);
        // Converted to a format without alpha, so the pixels can be compared directly with the
        // theme's colours.
        const QImage card = hero->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor ground = theme().color(ui::accentRoles(theme()).container);
        const QColor ink = theme().color(ui::accentRoles(theme()).onContainer);
        // Allows a difference of 2 in each channel for rounding while painting.
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
                   && std::abs(a.blue() - b.blue()) <= 2;
        };
        // The centre lies outside both bubbles and has to show the plain ground.
        EXPECT_TRUE(near(card.pixelColor(card.width() / 2, card.height() / 2), ground));
        // White over the ground, at most 14 % and 10 %, never so much that the texts over it fall below 4.5:1.
        const QColor topRight = card.pixelColor(card.width() - 20, 20);
        const QColor bottomLeft = card.pixelColor(12, card.height() - 12);
        // Each sample must be no darker than the ground and no lighter than the ground mixed with
        // its share of white. The added 0.01 leaves room for rounding: 15 % at the top right and
        // 11 % at the bottom left.
        for (const auto& [bubble, most] : {std::pair{topRight, 0.14}, {bottomLeft, 0.10}}) {
            EXPECT_GE(ui::color_ext::relativeLuminance(bubble), ui::color_ext::relativeLuminance(ground));
            EXPECT_LE(ui::color_ext::relativeLuminance(bubble),
                      ui::color_ext::relativeLuminance(ui::color_ext::blend(ground, Qt::white, most + 0.01)));
            EXPECT_GE(korvel::testing::contrastRatio(ink, bubble), 4.5);
        }
        // Bubbles may be weakened until the texts stay readable, even to nothing. They have to be
        // visible just where the full 14 % of white would still leave 4.5:1.
        if (korvel::testing::contrastRatio(ink, ui::color_ext::blend(ground, Qt::white, 0.14)) >= 4.5) {
            EXPECT_FALSE(near(topRight, ground));
            EXPECT_FALSE(near(bottomLeft, ground));
        }
        // Cut off by the rounded edge: the very corner shows the page.
        EXPECT_FALSE(near(card.pixelColor(card.width() - 1, 0), topRight));
        for (const QLabel* text : hero->findChildren<QLabel*>()) {
            // A label without text has no letters whose contrast could be measured.
            if (!text->text().isEmpty()) {
                EXPECT_GE(korvel::testing::shownContrast(*text), 4.5) << text->text().toStdString();
            }
        }
        QWidget* wallet = page.walletIcon();
        ASSERT_TRUE(wallet);
        const QImage walletPicture = wallet->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int inked = 0;
        for (int y = 0; y < walletPicture.height(); ++y) {
            for (int x = 0; x < walletPicture.width(); ++x) {
                // Counts exact matches, so softened edge pixels are left out. More than 40 of them
                // show a drawn shape instead of a few stray dots.
                inked += walletPicture.pixelColor(x, y) == ink ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 40);
    }
}

// A feature line is a primary check mark and its text ("feature" trimmed, else "label"); the cards of one row are
// as high as each other, with their Buy buttons level; a card keeps its period through a theme switch.
TEST_F(PlansAndTopUp, PlanCardsShowCheckedFeaturesInRowsOfOneHeight)
{
    // Five lines, one line and an HTML paragraph: equal heights cannot come from equal contents.
    // The reply is queued before the page that asks for it exists.
    panel.enqueueApi(
        QStringLiteral("/user/plan/fetch"),
        PanelServer::classicOk(Json::array({
            plan(1, "Long",
                 R"([{"feature": "  200 GB  "}, {"feature": "", "label": "5 devices"}, {"label": "All regions"},
                     {"feature": "Priority support"}, {"feature": "Streaming"}])"),
            plan(2, "Short", R"([{"feature": "50 GB"}])"),
            plan(3, "Plain", "<p>Shared</p>"),
        })));
    const korvel::testing::ThemeScope light(false);
    PlansPage page(api);
    // Wide enough for the three cards to share one row, which the level check below relies on.
    page.resize(1280, 800);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.cards(PlanFilter::all).size() == 3; }));
    // Lets pending layout work finish before heights and positions are read.
    QCoreApplication::processEvents();

    // Returns the texts and checks the marks on the way, so a call after the theme switch also
    // tests the new colour.
    const auto features = [&](const PlanCard* card) {
        QStringList out;
        for (const PlanCard::Feature& line : card->features()) {
            EXPECT_TRUE(line.check && inkOf(line.check) == theme().primary());
            out << line.text->text();
        }
        return out;
    };
    // The padded feature is trimmed, and the empty and the missing one fall back to their labels.
    EXPECT_EQ(features(page.cards(PlanFilter::all)[0]),
              (QStringList{QStringLiteral("200 GB"), QStringLiteral("5 devices"), QStringLiteral("All regions"),
                           QStringLiteral("Priority support"), QStringLiteral("Streaming")}));
    EXPECT_EQ(features(page.cards(PlanFilter::all)[1]), QStringList{QStringLiteral("50 GB")});
    // The mark is a picture of its own, so no label may still carry a bullet in its text.
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().startsWith(QStringLiteral("• "))) << label->text().toStdString();
    }

    // Positions are mapped to the page because each button sits in its own card. The cards are
    // fetched at every call, so the check also holds if the theme switch replaced them.
    const auto level = [&] {
        const QList<PlanCard*> cards = page.cards(PlanFilter::all);
        const int top = cards[0]->buyButton()->mapTo(&page, QPoint()).y();
        return std::all_of(cards.begin(), cards.end(), [&](const PlanCard* card) {
            return card->height() == cards[0]->height() && card->buyButton()->mapTo(&page, QPoint()).y() == top;
        });
    };
    EXPECT_TRUE(level());

    // Index 1 is not the default, so finding it again after the switch proves that the choice was
    // carried over.
    page.cards(PlanFilter::all)[0]->selectOption(1);
    {
        const korvel::testing::ThemeScope dark(true);
        QCoreApplication::processEvents();
        ASSERT_EQ(page.cards(PlanFilter::all).size(), 3);
        EXPECT_EQ(page.cards(PlanFilter::all)[0]->selectedIndex(), 1);
        EXPECT_EQ(features(page.cards(PlanFilter::all)[1]), QStringList{QStringLiteral("50 GB")});
        // Waits instead of checking once, as the layout may need several rounds of events after
        // the switch.
        EXPECT_TRUE(waitUntil(level));
    }
}

} // namespace
} // namespace korvel::commerce::test
