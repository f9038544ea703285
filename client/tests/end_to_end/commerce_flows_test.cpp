// The commerce pages in the running client: the plans, the plan detail and the order payment page stay readable
// through a live theme switch; a refresh of the plans keeps the cards on screen; a payment page left open follows
// its order when it is paid elsewhere; a refused coupon says why; one purchase brings one success message.

#include "demo_fixture.h"

#include "navigation/status_manager.h"
#include "pages/commerce/orders_page.h"
#include "pages/commerce/payment_page.h"
#include "pages/commerce/plan_detail_page.h"
#include "pages/commerce/plans_page.h"
#include "pages/home/support_card.h"
#include "pages/settings/theme_view.h"
#include "providers/panel_notifiers.h"
#include "support/contrast.h"
#include "ui/text_field.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "widgets/card.h"
#include "widgets/load_state_view.h"

#include <algorithm>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace korvel::demo {
namespace {

// The lowest contrast among the texts a page draws, and the text that has it.
struct Reading {
    double ratio = 21;
    QString text;
};

class CommerceFlowsTest : public DemoEndToEndTest {
protected:
    navigation::StatusManager& messages() const { return client->shell()->statusManager(); }

    template <typename Page>
    Page* shown() const
    {
        Page* page = nullptr;
        waitUntil([&] { return (page = window()->findChild<Page*>()) && page->isVisible(); }, kWaitMs);
        return page && page->isVisible() ? page : nullptr;
    }

    commerce::PlanCard* buyablePlan(std::optional<qint64> except = std::nullopt) const
    {
        return korvel::demo::buyablePlan(window(), except);
    }

    // The plans tab in the wide layout, opened from the rail; null when it does not show in time.
    commerce::PlansPage* openPlansWide()
    {
        window()->resize(1280, 860);
        openHomePage(PageLabel::plans);
        return HasFatalFailure() ? nullptr : shown<commerce::PlansPage>();
    }

    // The plans tab, then Buy on a plan other than the one in force: the plan detail page.
    commerce::PlanDetailPage* openPlanDetail()
    {
        openHomePage(PageLabel::plans);
        if (HasFatalFailure()) {
            return nullptr;
        }
        const std::optional<SubscribeInfo> info = container().read(providers::subscribeInfoProvider);
        commerce::PlanCard* plan = buyablePlan(info ? std::optional<qint64>(info->plan.id) : std::nullopt);
        if (!plan) {
            return nullptr;
        }
        QTest::mouseClick(plan->buyButton(), Qt::LeftButton);
        return shown<commerce::PlanDetailPage>();
    }

    // A period chosen and Buy now pressed on the plan detail page: the order's payment page, loaded.
    commerce::PaymentPage* buyNow(commerce::PlanDetailPage* detail)
    {
        choosePeriod(detail);
        QPushButton* buy = detail->buyButton();
        if (::testing::Test::HasFatalFailure() || !waitUntil([&] { return buy->isEnabled(); }, kWaitMs)) {
            return nullptr;
        }
        QTest::mouseClick(buy, Qt::LeftButton);
        commerce::PaymentPage* payment = shown<commerce::PaymentPage>();
        if (!payment || !waitUntil([&] { return payment->controller().orderDetail().has_value(); }, kWaitMs)) {
            return nullptr;
        }
        return payment;
    }

    // Pays on a loaded payment page with the demo's method, which settles at once, confirming a change of plan.
    void pay(commerce::PaymentPage* payment)
    {
        ASSERT_NO_FATAL_FAILURE(choosePaymentMethod(payment));
        ASSERT_TRUE(waitUntil([&] { return payment->payButton() && payment->payButton()->isEnabled(); }, kWaitMs));
        const bool changesPlan = payment->controller().orderDetail()->type == 3;
        QTest::mouseClick(payment->payButton(), Qt::LeftButton);
        if (changesPlan) {
            QAbstractButton* confirm = nullptr;
            ASSERT_TRUE(waitUntil(
                [&] { return (confirm = visibleButton(window(), texts().confirmChangePlan())) != nullptr; }, kWaitMs));
            QTest::mouseClick(confirm, Qt::LeftButton);
        }
    }

    // The theme mode chosen as a user does: the tools page's theme row, the mode's card, then back.
    void chooseThemeMode(AppThemeMode mode)
    {
        widgets::ListItem* row = toolsRow(home::ToolsEntry::theme);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
        settings::ThemeView* view = shown<settings::ThemeView>();
        ASSERT_NE(view, nullptr);
        widgets::CommonCard* card = view->modeCard(mode);
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return ui::Theme::app().isDark() == (mode == AppThemeMode::dark); }, kWaitMs));
        navigation::Navigator& root = client->shell()->navigator();
        const navigation::Route* first = root.routes().front();
        root.popUntil([first](const navigation::Route& route) { return &route == first; });
        ASSERT_TRUE(waitUntil([&] { return window()->findChild<settings::ThemeView*>() == nullptr; }, kWaitMs));
    }

    // What the window draws: for each text of the page in view (labels and panel HTML), the pixel of its area
    // furthest from the colour most of the area shows (its ground), against that ground.
    Reading lowestContrast(QWidget* page) const
    {
        const QImage picture = window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = picture.devicePixelRatio();
        QList<std::pair<QWidget*, QString>> texts;
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (!label->text().trimmed().isEmpty()) {
                texts.append({label, label->text()});
            }
        }
        for (QTextEdit* view : page->findChildren<QTextEdit*>()) {
            if (!view->document()->isEmpty()) {
                texts.append({view->viewport(), view->toPlainText()});
            }
        }
        Reading lowest;
        for (const auto& [widget, text] : texts) {
            const QRect seen = widget->visibleRegion().boundingRect();
            if (!widget->isVisible() || seen.isEmpty()) {
                continue;
            }
            const QRect inWindow(widget->mapTo(window(), seen.topLeft()), seen.size());
            const QRect area =
                QRect((QPointF(inWindow.topLeft()) * ratio).toPoint(), (QSizeF(inWindow.size()) * ratio).toSize())
                & picture.rect();
            if (area.isEmpty()) {
                continue;
            }
            const QColor ground = korvel::testing::commonColour(picture, area);
            double best = 1;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    best = std::max(best, korvel::testing::contrastRatio(picture.pixelColor(x, y), ground));
                }
            }
            if (best < lowest.ratio) {
                lowest = {best, text};
            }
        }
        return lowest;
    }

    // The colour most of what the window draws for the widget shows.
    QColor groundOf(QWidget* widget) const
    {
        const QImage picture = window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = picture.devicePixelRatio();
        const QRect inWindow(widget->mapTo(window(), QPoint(0, 0)), widget->size());
        return korvel::testing::commonColour(
            picture, QRect((QPointF(inWindow.topLeft()) * ratio).toPoint(), (QSizeF(inWindow.size()) * ratio).toSize())
                         & picture.rect());
    }

    // Every text the page draws reads against its ground (WCAG AA, 4.5:1) after switching the theme to mode; in
    // the dark theme the page's cards and pills (as containersOf hands them out) are dark too, not the light theme's
    // or the seed's colour.
    void expectReadableAfterSwitchingTo(QWidget* page, AppThemeMode mode,
                                        const std::function<QList<QWidget*>()>& containersOf)
    {
        SCOPED_TRACE(enumName(mode).toStdString());
        chooseThemeMode(mode);
        ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }, kWaitMs));
        // A page shown again may read its data again first: measured once its content is back.
        const auto shownContainers = [&] {
            QList<QWidget*> shown;
            for (QWidget* widget : containersOf()) {
                if (widget && widget->isVisible()) {
                    shown << widget;
                }
            }
            return shown;
        };
        ASSERT_TRUE(waitUntil([&] { return !shownContainers().isEmpty(); }, kWaitMs))
            << page->metaObject()->className();
        Reading lowest;
        // Settled once the page has drawn itself again in the new colours.
        waitUntil([&] { return (lowest = lowestContrast(page)).ratio >= 4.5; }, 2'000);
        EXPECT_GE(lowest.ratio, 4.5) << lowest.text.toStdString();
        if (mode != AppThemeMode::dark) {
            return;
        }
        for (QWidget* widget : shownContainers()) {
            const QColor ground = groundOf(widget);
            EXPECT_LT(ui::color_ext::relativeLuminance(ground), 0.1)
                << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " "
                << ui::color_ext::hex(ground).toStdString();
        }
    }
};

// Each page open while the theme is switched, to dark and back, keeps every text readable on its ground.
TEST_F(CommerceFlowsTest, PagesOpenThroughALiveThemeSwitchKeepTheirTextsReadable)
{
    signedIn();
    auto* plans = openPlansWide();
    ASSERT_NE(plans, nullptr);
    ASSERT_NE(buyablePlan(), nullptr);
    for (const AppThemeMode mode : {AppThemeMode::dark, AppThemeMode::light}) {
        // The plans' cards and their stock pills.
        expectReadableAfterSwitchingTo(plans, mode, [plans] {
            QList<QWidget*> containers;
            for (commerce::PlanCard* card : plans->findChildren<commerce::PlanCard*>()) {
                containers << card;
                if (card->stockLabel()) {
                    containers << card->stockLabel()->parentWidget();
                }
            }
            return containers;
        });
    }

    commerce::PlanDetailPage* detail = openPlanDetail();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(waitUntil([&] { return detail->controller().selectedOption().has_value(); }, kWaitMs));
    // The chosen period's card and the summary.
    const auto chosenAndSummary = [detail] {
        const QList<commerce::PriceOption> options = detail->controller().priceOptions();
        const QList<QPushButton*> cards = detail->priceCards();
        QList<QWidget*> containers{detail->summary()};
        for (qsizetype i = 0; i < options.size() && i < cards.size(); ++i) {
            if (options[i].type == detail->controller().selectedOption()->type) {
                containers << cards[i];
            }
        }
        return containers;
    };
    for (const AppThemeMode mode : {AppThemeMode::dark, AppThemeMode::light}) {
        expectReadableAfterSwitchingTo(detail, mode, chosenAndSummary);
    }

    commerce::PaymentPage* payment = buyNow(detail);
    ASSERT_NE(payment, nullptr);
    for (const AppThemeMode mode : {AppThemeMode::dark, AppThemeMode::light}) {
        expectReadableAfterSwitchingTo(payment, mode, [payment] {
            const QList<QFrame*> boxes = payment->boxes();
            return QList<QWidget*>(boxes.begin(), boxes.end());
        });
    }
}

// A payment page left open beside the rail while its order is paid from the orders list: back on it, it shows the
// order paid, offers no payment, and leaving it asks nothing (there is nothing left to cancel).
TEST_F(CommerceFlowsTest, APaymentPageLeftOpenFollowsItsOrderPaidFromTheOrdersList)
{
    signedIn();
    window()->resize(1280, 860);
    commerce::PlanDetailPage* detail = openPlanDetail();
    ASSERT_NE(detail, nullptr);
    QPointer<commerce::PaymentPage> stale = buyNow(detail);
    ASSERT_NE(stale, nullptr);
    ASSERT_EQ(stale->controller().orderDetail()->status, 0);
    const QString tradeNo = stale->controller().effectiveOrderNo();
    const QString waiting = texts().byKey(QStringLiteral("waitingPayment"));
    ASSERT_TRUE(waitUntil([&] { return showsText(stale, waiting); }, kWaitMs));

    // The account tab's Orders row, then Pay on the order.
    ASSERT_NO_FATAL_FAILURE(openHomePage(PageLabel::profile));
    QWidget* ordersRow = shownSupportRow(home::SupportEntry::orders);
    ASSERT_NE(ordersRow, nullptr);
    QTest::mouseClick(ordersRow, Qt::LeftButton);
    auto* orders = shown<commerce::OrdersPage>();
    ASSERT_NE(orders, nullptr);
    QAbstractButton* payOrder = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (payOrder = orders->orderCardOf(tradeNo).pay) && payOrder->isVisible(); }, kWaitMs));
    QTest::mouseClick(payOrder, Qt::LeftButton);
    commerce::PaymentPage* fromOrders = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* page : window()->findChildren<commerce::PaymentPage*>()) {
                if (page != stale && page->isVisible() && page->controller().orderDetail()) {
                    fromOrders = page;
                    return true;
                }
            }
            return false;
        },
        kWaitMs));
    pay(fromOrders);
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<SubscribeInfo> info = container().read(providers::subscribeInfoProvider);
            return info && info->plan.id == stale->controller().args().planId;
        },
        kWaitMs));

    // Back on the plans tab, the page left open there.
    ASSERT_NO_FATAL_FAILURE(openHomePage(PageLabel::plans));
    ASSERT_TRUE(waitUntil([&] { return stale && stale->isVisible(); }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return stale->controller().orderDetail()->status != 0; }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return !showsText(stale, waiting); }, kWaitMs));
    EXPECT_FALSE(stale->payButton() && stale->payButton()->isEnabled());

    QStringList said;
    const QObject listening; // the connection ends with the test, before the client does
    QObject::connect(&messages(), &navigation::StatusManager::shownChanged, &listening, [&] {
        if (const std::optional<CommonMessage> message = messages().shown()) {
            said.append(message->text);
        }
    });
    ASSERT_NE(stale->backButton(), nullptr);
    QTest::mouseClick(stale->backButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return stale.isNull() || !stale->isVisible(); }, kWaitMs));
    EXPECT_EQ(visibleButton(window(), texts().continueCancel()), nullptr);
    EXPECT_FALSE(said.contains(texts().orderCanceled()));
    for (const QString& text : said) {
        EXPECT_FALSE(text.startsWith(texts().cancelOrderFailed())) << text.toStdString();
        EXPECT_NE(text, texts().orderCancelFailed());
    }
}

// A coupon the panel refuses: the fixed failure under the coupon field, nothing applied.
TEST_F(CommerceFlowsTest, ARefusedCouponSaysSoUnderTheFieldAndAppliesNothing)
{
    signedIn();
    commerce::PlanDetailPage* detail = openPlanDetail();
    ASSERT_NE(detail, nullptr);
    QLineEdit* coupon = detail->couponField();
    coupon->setFocus();
    QTest::keyClicks(coupon, QStringLiteral("NOSUCHCODE"));
    QPushButton* check = detail->checkButton();
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(waitUntil([&] { return check->isEnabled(); }, kWaitMs));
    QTest::mouseClick(check, Qt::LeftButton);
    auto* field = detail->findChild<ui::TextField*>();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !field->errorText().isEmpty(); }, kWaitMs));
    EXPECT_EQ(field->errorText(), l10n::texts().checkCouponFailed());
    EXPECT_FALSE(detail->controller().appliedCoupon());
}

// The plans tab's refresh button reloads the plans with the cards left on screen throughout: the button's ring is
// the one sign that it runs, never a full-page ring in place of the cards.
TEST_F(CommerceFlowsTest, RefreshingThePlansKeepsTheCardsOnScreenWithOneRing)
{
    signedIn();
    auto* plans = openPlansWide();
    ASSERT_NE(plans, nullptr);
    ASSERT_NE(buyablePlan(), nullptr);
    auto* body = plans->findChild<widgets::LoadStateView*>();
    ASSERT_NE(body, nullptr);
    QAbstractButton* refresh = plans->refreshButton();
    ASSERT_TRUE(refresh && refresh->isVisible());
    const auto cardsShown = [&] {
        const QList<commerce::PlanCard*> cards = plans->findChildren<commerce::PlanCard*>();
        return std::any_of(cards.begin(), cards.end(), [](commerce::PlanCard* card) { return card->isVisible(); });
    };

    // What the page showed at each step of the reload.
    struct Step {
        bool loading;
        bool cards;
        widgets::LoadState shown;
        bool buttonRing;
    };
    QList<Step> steps;
    const QObject listening;
    QObject::connect(&plans->controller(), &commerce::PlansController::changed, &listening, [&] {
        steps.append({plans->controller().isLoading(), cardsShown(), body->shownState(), ui::isButtonBusy(refresh)});
    });
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return !plans->controller().isRefreshing() && !plans->controller().isLoading(); }, kWaitMs));

    ASSERT_GE(steps.size(), 2);
    EXPECT_TRUE(steps.first().loading);
    for (const Step& step : steps) {
        EXPECT_EQ(step.shown, widgets::LoadState::content);
        if (step.loading) {
            EXPECT_TRUE(step.cards) << "the cards stay while the plans reload";
            EXPECT_TRUE(step.buttonRing) << "the refresh button shows the reload";
        }
    }
    EXPECT_TRUE(waitUntil(cardsShown, kWaitMs));
    EXPECT_FALSE(ui::isButtonBusy(refresh));
    EXPECT_NE(buyablePlan(), nullptr);
}

// A purchase paid at once says it was paid, then that it was bought, each once, in the wide and in the narrow
// layout alike.
TEST_F(CommerceFlowsTest, APurchasePaidAtOnceSaysPaidThenBoughtOnceInEitherLayout)
{
    signedIn();
    QStringList said;
    const QObject listening; // the connection ends with the test, before the client does
    QObject::connect(&messages(), &navigation::StatusManager::shownChanged, &listening, [&] {
        if (const std::optional<CommonMessage> message = messages().shown();
            message && (said.isEmpty() || said.last() != message->id + message->text)) {
            said.append(message->id + message->text);
        }
    });
    const auto successes = [&] {
        QStringList found;
        for (const QString& line : said) {
            if (line.endsWith(texts().paymentSuccess()) || line.endsWith(texts().buySuccess())) {
                found.append(line);
            }
        }
        return found;
    };
    for (const int width : {1280, 420}) {
        SCOPED_TRACE(width);
        window()->resize(width, 860);
        said.clear();
        commerce::PlanDetailPage* detail = openPlanDetail();
        ASSERT_NE(detail, nullptr);
        commerce::PaymentPage* payment = buyNow(detail);
        ASSERT_NE(payment, nullptr);
        const qint64 bought = payment->controller().args().planId;
        pay(payment);
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<SubscribeInfo> info = container().read(providers::subscribeInfoProvider);
                return info && info->plan.id == bought;
            },
            kWaitMs));
        ASSERT_TRUE(waitUntil([&] { return window()->findChild<commerce::PaymentPage*>() == nullptr; }, kWaitMs));
        ASSERT_TRUE(waitUntil([&] { return !successes().isEmpty(); }, kWaitMs));
        // Every message raised for the purchase has had its turn.
        ASSERT_TRUE(waitUntil([&] { return !messages().shown() && messages().pendingCount() == 0; }, kWaitMs));
        const QStringList found = successes();
        ASSERT_EQ(found.size(), 2) << said.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(found.at(0).endsWith(texts().paymentSuccess()));
        EXPECT_TRUE(found.at(1).endsWith(texts().buySuccess()));
    }
}

} // namespace
} // namespace korvel::demo
