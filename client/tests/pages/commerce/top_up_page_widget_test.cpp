// The top-up page's currency symbol before the amount, the switch of a payment tile's mark and the box shown when
// no method may pay, through the real page offscreen over the classic stand-in panel, in both themes.

#include "pages/commerce/balance_recharge_page.h"
#include "pages/commerce/payment_method_tile.h"

#include "l10n/app_localizations.h"
#include "pages/commerce/commerce_fixture.h"
#include "pages/screen/readable_colour.h"
#include "panel_server/commerce_routes.h"
#include "support/contrast.h"
#include "ui/animation.h"
#include "ui/manual_animation_driver.h"

#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace korvel::commerce::test::top_up_page {
namespace {

using standin::CommerceRoute;
using testing::inkOf;
using testing::waitUntil;

const ui::Theme& theme() { return ui::Theme::app(); }

int pixelsOf(const QImage& source, const QColor& colour)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// Drains the widgets a rebuild let go of, as the event loop would.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class TopUpPage : public CommerceFixture {
protected:
    void serveTopUp(const Json& methods)
    {
        standin::serveCommerce(panel, CommerceRoute::paymentMethods, methods);
        standin::serveCommerce(panel, CommerceRoute::userInfo, Json{{"email", "u@example.com"}, {"balance", 500}});
    }

    // The page loaded and shown at the side sheet's size, its currency symbol read from symbol.
    std::unique_ptr<BalanceRechargePage> openPage()
    {
        BalanceRechargeController::Services s = balanceServices();
        s.currencySymbol = [this] { return symbol; };
        auto page = std::make_unique<BalanceRechargePage>(s);
        page->resize(450, 800);
        page->show();
        EXPECT_TRUE(waitUntil([&] { return !page->controller().isLoading(); }));
        return page;
    }

    QString symbol = QStringLiteral("¥");
};

const Json twoMethods = Json::array(
    {Json{{"id", 1}, {"name", "Card"}, {"payment", "card"}}, Json{{"id", 2}, {"name", "Coin"}, {"payment", "coin"}}});

// The symbol stands just before the field, level with it, in the primary colour; none from the state is "¥".
TEST_F(TopUpPage, TheCurrencySymbolStandsBeforeTheAmount)
{
    const struct {
        const char* name;
        QString given;
        QString shown;
        bool dark;
    } cases[] = {
        {"the state's symbol, light", QStringLiteral("$"), QStringLiteral("$"), false},
        {"the state's symbol, dark", QStringLiteral("€"), QStringLiteral("€"), true},
        {"none from the state", QString(), QStringLiteral("¥"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const korvel::testing::ThemeScope scheme(c.dark);
        symbol = c.given;
        serveTopUp(twoMethods);
        const auto page = openPage();
        ASSERT_FALSE(page->controller().errorMessage()) << page->controller().errorMessage()->toStdString();
        QLabel* currency = page->currencyLabel();
        ASSERT_TRUE(currency);
        EXPECT_TRUE(currency->isVisible());
        EXPECT_EQ(currency->text(), c.shown);
        EXPECT_EQ(currency->palette().color(QPalette::WindowText), theme().primary());
        EXPECT_GE(korvel::testing::shownContrast(*currency), 4.5);
        QWidget* field = page->amountField();
        const QRect symbolBox(currency->mapTo(page.get(), QPoint()), currency->size());
        const QRect fieldBox(field->mapTo(page.get(), QPoint()), field->size());
        EXPECT_LT(symbolBox.right(), fieldBox.left());
        EXPECT_LE(std::abs(symbolBox.center().y() - fieldBox.center().y()), 12);
    }
}

// A tap keeps the tiles and turns the marks over 180 ms: half-way both marks show through each other, at the end
// only the new one; a second tap turns the first tile back the same way.
TEST_F(TopUpPage, ChoosingAMethodTurnsItsMarkOver180Ms)
{
    ui::ManualAnimationDriver driver;
    serveTopUp(twoMethods);
    const korvel::testing::ThemeScope light(false);
    const auto page = openPage();
    PaymentMethodTile* card = page->methodTile(1);
    PaymentMethodTile* coin = page->methodTile(2);
    ASSERT_TRUE(card && coin);
    const auto markOf = [](const PaymentMethodTile* tile) { return tile->mark(); };
    QLabel* cardMark = markOf(card);
    QLabel* coinMark = markOf(coin);
    ASSERT_TRUE(cardMark && coinMark);
    ui::AnimationController* cardSwitch = card->markSwitch();
    ui::AnimationController* coinSwitch = coin->markSwitch();
    ASSERT_TRUE(cardSwitch && coinSwitch);
    EXPECT_EQ(cardSwitch->duration(), kPaymentMarkSwitchMs);
    EXPECT_EQ(kPaymentMarkSwitchMs, 180);
    const QImage empty = cardMark->grab().toImage();
    EXPECT_GT(pixelsOf(empty, theme().outline()), 20);

    QTest::mouseClick(card, Qt::LeftButton);
    settle();
    ASSERT_EQ(page->controller().selectedPaymentMethod()->id, 1);
    EXPECT_EQ(page->methodTile(1), card);
    EXPECT_EQ(markOf(card), cardMark);
    EXPECT_TRUE(card->isSelected());
    EXPECT_TRUE(cardSwitch->isAnimating());
    EXPECT_FALSE(coinSwitch->isAnimating());

    driver.advance(90);
    EXPECT_TRUE(cardSwitch->isAnimating());
    EXPECT_GT(cardSwitch->value(), 0.3);
    EXPECT_LT(cardSwitch->value(), 0.7);
    const QImage halfway = cardMark->grab().toImage();
    driver.advance(75);
    EXPECT_TRUE(cardSwitch->isAnimating()) << "still turning at 165 ms";
    driver.advance(25);
    EXPECT_FALSE(cardSwitch->isAnimating());
    EXPECT_DOUBLE_EQ(cardSwitch->value(), 1.0);
    const QImage checked = cardMark->grab().toImage();
    EXPECT_EQ(inkOf(cardMark->pixmap().toImage()), theme().primary());
    EXPECT_GT(pixelsOf(checked, theme().primary()), 20);
    EXPECT_EQ(pixelsOf(checked, theme().outline()), 0);
    EXPECT_NE(halfway, checked);
    EXPECT_NE(halfway, empty);
    EXPECT_LT(pixelsOf(halfway, theme().primary()), pixelsOf(checked, theme().primary()));

    QTest::mouseClick(coin, Qt::LeftButton);
    settle();
    EXPECT_EQ(page->controller().selectedPaymentMethod()->id, 2);
    EXPECT_FALSE(card->isSelected());
    EXPECT_TRUE(coin->isSelected());
    EXPECT_TRUE(cardSwitch->isAnimating());
    EXPECT_TRUE(coinSwitch->isAnimating());
    driver.advance(190);
    EXPECT_FALSE(cardSwitch->isAnimating());
    EXPECT_FALSE(coinSwitch->isAnimating());
    EXPECT_EQ(cardMark->grab().toImage(), empty);
    EXPECT_EQ(coinMark->grab().toImage(), checked);

    // Typing an amount redraws the page but leaves the tiles and their marks at rest.
    QTest::keyClicks(page->amountField(), QStringLiteral("12"));
    settle();
    EXPECT_EQ(page->methodTile(2), coin);
    EXPECT_FALSE(coinSwitch->isAnimating());
}

// No method offered: the error-coloured box with its info mark in place of the tiles, readable in both themes and
// after a switch made while the page is open; a valid amount still enables the button, which then says why not.
TEST_F(TopUpPage, NoPaymentMethodShowsTheErrorBox)
{
    serveTopUp(Json::array({Json{{"id", -1}, {"name", "Balance"}, {"payment", "balance"}}}));
    const korvel::testing::ThemeScope light(false);
    const auto page = openPage();
    QStringList snacks;
    page->snackBar = [&snacks](const QString& text) { snacks.append(text); };
    EXPECT_EQ(page->methodTile(-1), nullptr);
    for (const bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const korvel::testing::ThemeScope scheme(dark);
        settle();
        const BalanceRechargePage::NoMethodNotice notice = page->noMethodNotice();
        QFrame* box = notice.box;
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        QLabel* text = notice.text;
        QLabel* icon = notice.icon;
        ASSERT_TRUE(text && icon);
        EXPECT_EQ(text->text(), QStringLiteral("No payment method"));
        EXPECT_EQ(text->palette().color(QPalette::WindowText), theme().onErrorContainer());
        EXPECT_EQ(inkOf(icon->pixmap().toImage()), theme().onErrorContainer());
        EXPECT_LT(icon->geometry().right(), text->geometry().left());
        // The error block: the error container in light, a dark red in dark.
        const QColor fill = screen::errorBlock(theme()).fill;
        const QImage ground = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(ground.pixelColor(ground.width() - 6, ground.height() / 2), fill);
        EXPECT_EQ(ground.pixelColor(ground.width() / 2, 2), fill);
        EXPECT_GE(korvel::testing::shownContrast(*text), 4.5);
        EXPECT_GE(korvel::testing::contrastRatio(theme().onErrorContainer(), fill), 4.5);
    }

    // With nothing to pay with the button is off whatever the amount; Enter in the field still says why.
    QTest::keyClicks(page->amountField(), QStringLiteral("10"));
    EXPECT_FALSE(page->submitButton()->isEnabled());
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(snacks.isEmpty());
    QTest::keyClick(page->amountField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("No payment method")});
}

} // namespace
} // namespace korvel::commerce::test::top_up_page
