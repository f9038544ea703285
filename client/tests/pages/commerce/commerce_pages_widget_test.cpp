// The invite, gift-card and traffic pages offscreen, over the classic stand-in panel: what a user sees after the
// load, the clicks of the main path, and the error views with their Retry.

#include "pages/commerce/commerce_checkout.h"
#include "pages/commerce/commerce_routes.h"
#include "pages/commerce/commerce_screens.h"
#include "pages/commerce/gift_card_view.h"
#include "pages/commerce/balance_recharge_page.h"
#include "pages/commerce/invite_code_page.h"
#include "pages/commerce/page_snack_bar.h"
#include "pages/commerce/orders_page.h"
#include "pages/commerce/payment_method_tile.h"
#include "pages/commerce/plan_detail_page.h"
#include "pages/commerce/plans_page.h"
#include "pages/commerce/traffic_detail_page.h"

#include "pages/commerce/commerce_fixture.h"

#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "panel_server/commerce_routes.h"
#include "panel_server/rewards_routes.h"
#include "richtext/panel_file_trap.h"
#include "support/contrast.h"
#include "ui/button.h"
#include "ui/color_ext.h"
#include "ui/progress.h"
#include "ui/text_field.h"
#include "util/detached.h"
#include "widgets/load_state_view.h"
#include "widgets/status_view.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace korvel::commerce::test {
namespace {

using panel::test::ApiFixture;
using standin::CommerceRoute;
using standin::HttpReply;
using standin::PanelServer;
using standin::RewardsRoute;
using testing::waitUntil;

class CommercePages : public CommerceFixture {
protected:
    void serveInvites()
    {
        standin::serveRewards(panel, RewardsRoute::inviteCodes, PanelServer::classicOk(inviteCodes()));
        standin::serveCommerce(panel, CommerceRoute::userInfo,
                               Json{{"email", "u@example.com"}, {"balance", 500}, {"commission_balance", 1234}});
    }

    static QStringList texts(const QList<QLabel*>& labels)
    {
        QStringList out;
        for (const QLabel* label : labels) {
            out.append(label->text());
        }
        return out;
    }

    QStringList snacks;
};

TEST_F(CommercePages, InvitePageShowsTheAccountStatisticsAndCodes)
{
    serveInvites();
    InviteCodePage page(inviteServices(), nullptr);
    page.snackBar = [this](const QString& text, SnackTone) { snacks.append(text); };
    page.resize(420, 900);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return !page.controller().isLoading(); }));
    const QStringList stats = texts(page.statValues());
    EXPECT_EQ(stats, (QStringList{QStringLiteral("12"), QStringLiteral("20%"), QStringLiteral("¥345.00"),
                                  QStringLiteral("¥12.00")}));
    EXPECT_TRUE(texts(page.amountValues()).contains(QStringLiteral("¥12.34")));
    // The two tiles of a row read on the same lines, in both widths.
    for (const int width : {420, 1280}) {
        SCOPED_TRACE(width);
        page.resize(width, 900);
        QCoreApplication::processEvents();
        const QList<QLabel*> values = page.statValues();
        ASSERT_EQ(values.size(), 4);
        for (int i = 0; i < 4; i += 2) {
            EXPECT_EQ(values[i]->mapTo(&page, QPoint()).y(), values[i + 1]->mapTo(&page, QPoint()).y());
        }
    }
    QPushButton* transfer = page.transferButton();
    ASSERT_TRUE(transfer);
    EXPECT_TRUE(transfer->isEnabled());

    // Copying from the row: no invite link configured, so the bare code.
    ASSERT_FALSE(page.codeRows().isEmpty());
    QPushButton* row = page.codeRows().front();
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(clipboard, u"ABC123");
    EXPECT_EQ(snacks.last(), u"Invitation code copied to clipboard");

    // The records tab loads on its first visit.
    standin::serveRewards(panel, RewardsRoute::commission, HttpReply::json(commissionRecords()));
    ASSERT_EQ(page.tabButtons().size(), 2);
    QTest::mouseClick(page.tabButtons().at(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.controller().commissionRecords().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return !page.recordRows().isEmpty(); }));
    const QStringList values = texts(page.amountValues());
    EXPECT_TRUE(values.contains(QStringLiteral("¥20.00")));
    EXPECT_TRUE(values.contains(QStringLiteral("¥2.00")));
}

// Every line of the wrapped texts the page shows has room.
void expectWholeTexts(const QWidget& page)
{
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        if (label->isVisible() && label->wordWrap() && !label->text().isEmpty()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
}

TEST_F(CommercePages, InvitePageErrorViewRetries)
{
    const QString failure = QStringLiteral("The invite service is down for maintenance, please come back later");
    standin::serveRewards(panel, RewardsRoute::inviteCodes, PanelServer::classicFailure(failure));
    InviteCodePage page(inviteServices(), nullptr);
    page.resize(420, 720);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.controller().error().has_value(); }));
    QPushButton* retry = page.body()->retryButton();
    ASSERT_TRUE(retry);
    ASSERT_TRUE(waitUntil([&] { return retry->isVisible(); }));
    for (const int width : {420, 1280}) {
        SCOPED_TRACE(width);
        page.resize(width, 720);
        QCoreApplication::processEvents();
        expectWholeTexts(page);
    }
    serveInvites();
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.controller().inviteData().has_value(); }));
    EXPECT_FALSE(page.controller().error());
    ASSERT_TRUE(waitUntil([&] { return !page.codeRows().isEmpty(); }));
}

// The tab outlives window resizes: the cards go to two columns above 600 and back to one below.
TEST_F(CommercePages, PlanCardsFollowTheWidthAcrossTheBreakpoint)
{
    panel.enqueueApi(QStringLiteral("/user/plan/fetch"),
                     PanelServer::classicOk(Json::array({
                         Json{{"id", 1}, {"group_id", 1}, {"name", "A"}, {"month_price", 1000}},
                         Json{{"id", 2}, {"group_id", 1}, {"name", "B"}, {"month_price", 2000}},
                     })));
    PlansPage page(api);
    page.resize(1000, 700);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.cards(PlanFilter::all).size() == 2; }));
    const auto sideBySide = [&] {
        const QList<PlanCard*> cards = page.cards(PlanFilter::all);
        return cards.size() == 2 && cards[0]->mapTo(&page, QPoint()).y() == cards[1]->mapTo(&page, QPoint()).y();
    };
    EXPECT_TRUE(waitUntil(sideBySide));
    page.resize(420, 700);
    EXPECT_TRUE(waitUntil([&] { return page.cards(PlanFilter::all).size() == 2 && !sideBySide(); }));
    for (PlanCard* card : page.cards(PlanFilter::all)) {
        EXPECT_LE(card->width(), 420);
    }
    page.resize(1000, 700);
    EXPECT_TRUE(waitUntil(sideBySide));
}

// Past 600 the cards flow into as many columns as leave each 300 wide or more: four on a 1280 window.
TEST_F(CommercePages, PlanCardsFlowIntoAsManyColumnsAsFit)
{
    for (const auto& [width, columns] : {std::pair{420, 1}, {600, 1}, {601, 2}, {1000, 3}, {1280, 4}, {1920, 6}}) {
        EXPECT_EQ(planColumns(width), columns) << width;
    }
    Json plans = Json::array();
    for (int id = 1; id <= 5; ++id) {
        plans.push_back(Json{{"id", id}, {"group_id", 1}, {"name", "P"}, {"month_price", 1000 * id}});
    }
    panel.enqueueApi(QStringLiteral("/user/plan/fetch"), PanelServer::classicOk(plans));
    PlansPage page(api);
    page.resize(1280, 800);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.cards(PlanFilter::all).size() == 5; }));
    QCoreApplication::processEvents();
    const QList<PlanCard*> cards = page.cards(PlanFilter::all);
    const int top = cards[0]->mapTo(&page, QPoint()).y();
    for (int i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cards[i]->mapTo(&page, QPoint()).y() == top, i < 4);
        EXPECT_GE(cards[i]->width(), 300);
        EXPECT_LE(cards[i]->width(), 360);
    }
}

// Markup in the panel's plan and payment texts shows as it is written: a label that read it as rich text would
// load the file an image tag names (and show it).
TEST_F(CommercePages, PanelTextsShowAsWrittenAndLoadNothing)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("local.png"));
    QImage large(400, 400, QImage::Format_RGB32);
    large.fill(Qt::red);
    ASSERT_TRUE(large.save(picture));
    const QString markup = QStringLiteral("<img src=\"%1\">").arg(picture);
    panel.enqueueApi(QStringLiteral("/user/plan/fetch"),
                     PanelServer::classicOk(Json::array({Json{
                         {"id", 1},
                         {"group_id", 1},
                         {"name", markup.toStdString()},
                         {"month_price", 1000},
                         {"content", dumpJson(Json{{"description", markup.toStdString()},
                                                   {"features", Json::array({markup.toStdString()})}})
                                         .toStdString()},
                     }})));
    PlansPage plans(api);
    plans.resize(420, 900);
    plans.show();
    ASSERT_TRUE(waitUntil([&] { return plans.cards(PlanFilter::all).size() == 1; }));
    PaymentMethod method;
    method.id = 3;
    method.name = markup;
    QWidget methods;
    paymentMethodTile(method, QString(), true, nullptr, &methods);

    for (const QWidget* page : {static_cast<QWidget*>(&plans), &methods}) {
        QStringList shown;
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            if (label->text().contains(QStringLiteral("<img"))) {
                shown << label->text();
                EXPECT_LT(label->sizeHint().height(), 200) << label->text().toStdString();
            }
        }
        EXPECT_FALSE(shown.isEmpty());
    }
}

// A plan description in HTML that names local files, a share and another machine wherever HTML can name a
// resource: the plan cards' views open none of them and answer every resource empty.
TEST_F(CommercePages, PlanDescriptionsOpenNoFileTheyName)
{
    richtext::test::PanelFileTrap trap;
    panel.enqueueApi(QStringLiteral("/user/plan/fetch"),
                     PanelServer::classicOk(Json::array({Json{{"id", 1},
                                                              {"group_id", 1},
                                                              {"name", "Pro"},
                                                              {"month_price", 1000},
                                                              {"content", trap.html().toStdString()}}})));
    PlansPage plans(api);
    plans.resize(420, 900);
    plans.show();
    ASSERT_TRUE(waitUntil([&] { return plans.cards(PlanFilter::all).size() == 1; }));
    const QList<PanelContentView*> views = plans.findChildren<PanelContentView*>();
    ASSERT_FALSE(views.isEmpty());
    for (PanelContentView* view : views) {
        trap.pointAt(*view);
        trap.expectNothingLoaded(*view);
    }
}

TEST(InviteQrImage, SizesAndColours)
{
    const QImage light = inviteQrImage(QStringLiteral("https://x.example/#/register?code=ABC"), Qt::gray, 3);
    ASSERT_FALSE(light.isNull());
    EXPECT_EQ(light.size(), QSize(696, 696));
    // Inside the rounded area the background is white.
    EXPECT_EQ(QColor(light.pixel(30 * 3, 30 * 3 - 20)).name(), u"#ffffff");
    EXPECT_EQ(inviteQrImage(QStringLiteral("X"), Qt::gray, 1).size(), QSize(232, 232));
    EXPECT_TRUE(inviteQrImage(QString(8000, QLatin1Char('x')), Qt::gray, 1).isNull());
}

TEST_F(CommercePages, GiftCardEntryOpensClearsAndRedeems)
{
    int redeemed = 0;
    GiftCardController::Services s;
    s.api = &api;
    s.exchange = [] { return std::optional<qint64>(1); };
    s.snack = [this](const QString& text, SnackTone) { snacks.append(text); };
    s.onRedeemed = [&] { ++redeemed; };
    GiftCardView view(s);
    view.resize(420, 240);
    view.show();
    auto* field = view.codeField();
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->isVisible());
    QTest::mouseClick(view.header(), Qt::LeftButton);
    EXPECT_TRUE(field->isVisible());
    auto* clear = view.clearButton();
    ASSERT_TRUE(clear);
    EXPECT_FALSE(clear->isVisible());
    QTest::keyClicks(field->lineEdit(), QStringLiteral(" GIFT-9 "));
    EXPECT_TRUE(clear->isVisible());
    // The clear mark sits inside the field's box at its end, and the typed text stops short of it.
    const QRect clearBox(clear->mapTo(field, QPoint()), clear->size());
    EXPECT_TRUE(QRect(QPoint(), field->size()).contains(clearBox));
    EXPECT_GT(clearBox.left(), field->width() / 2);
    EXPECT_GE(field->lineEdit()->textMargins().right(), clear->width() - 16);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());

    QTest::keyClicks(field->lineEdit(), QStringLiteral(" GIFT-9 "));
    standin::serveRewards(panel, RewardsRoute::giftCard, PanelServer::classicOk(true));
    QPushButton* redeem = view.redeemButton();
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    // While the request runs a ring turns in the icon's place, the label stays and the button is off.
    EXPECT_TRUE(ui::isButtonBusy(redeem));
    EXPECT_FALSE(redeem->isEnabled());
    EXPECT_EQ(redeem->text(), u"Redeem");
    // The code being redeemed cannot be changed or cleared meanwhile.
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return redeemed == 1; }));
    EXPECT_FALSE(ui::isButtonBusy(redeem));
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(snacks.last(), u"Redeem gift card successfully");
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(standin::rewardsRequests(panel, RewardsRoute::giftCard).front().json(), (Json{{"giftcard", "GIFT-9"}}));
    EXPECT_TRUE(redeem->isEnabled());
}

TEST_F(CommercePages, TrafficPageShowsDaysAndRetries)
{
    TrafficDetailController::Services s;
    s.api = &api;
    s.clock = &clock;
    standin::serveRewards(panel, RewardsRoute::trafficLog,
                          PanelServer::classicFailure(QStringLiteral("Stats offline")));
    TrafficDetailPage page(s);
    page.resize(420, 720);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.controller().errorMessage().has_value(); }));
    EXPECT_EQ(*page.controller().errorMessage(), u"Stats offline");
    standin::serveRewards(panel, RewardsRoute::trafficLog,
                          PanelServer::classicOk(Json::array(
                              {Json{{"u", 1024}, {"d", 2048}, {"record_at", 1700000000}, {"server_rate", "1.5"}}})));
    QPushButton* retry = page.body()->retryButton();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), u"Retry");
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page.dayCards().isEmpty(); }));
    QStringList shown;
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        shown.append(label->text());
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("3KB")));
    // The rate in its chip at the strip's end.
    QLabel* chip = page.dayCards().front().rate;
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), u"Magnification: 1.5x");
}

Json orderRow(const char* tradeNo, qint64 status)
{
    return Json{{"plan_id", 3},
                {"type", 1},
                {"period", "month_price"},
                {"trade_no", tradeNo},
                {"total_amount", 1000},
                {"status", status},
                {"commission_status", 0},
                {"commission_balance", 0},
                {"created_at", 1700000000},
                {"updated_at", 1700000000}};
}

// Failures and empty lists take the house form: an icon over the sentence and, for a failure, Retry under it.
TEST_F(CommercePages, ErrorAndEmptyStatesTakeTheStatusView)
{
    const struct {
        const char* name;
        std::function<void(bool)> serve;
        std::function<QWidget*()> page;
        QString empty;
    } cases[] = {
        {"orders",
         [&](bool fail) {
             fail ? standin::refuseCommerce(panel, CommerceRoute::orders, QStringLiteral("Orders offline"))
                  : standin::serveCommerce(panel, CommerceRoute::orders, Json::array());
         },
         [&] { return new OrdersPage(ordersServices()); }, QStringLiteral("No order record")},
        {"traffic",
         [&](bool fail) {
             standin::serveRewards(panel, RewardsRoute::trafficLog,
                                   fail ? PanelServer::classicFailure(QStringLiteral("Stats offline"))
                                        : PanelServer::classicOk(Json::array()));
         },
         [&] { return new TrafficDetailPage(trafficServices()); }, QStringLiteral("No traffic record")},
        {"plans",
         [&](bool fail) {
             panel.enqueueApi(QStringLiteral("/user/plan/fetch"),
                              fail ? PanelServer::classicFailure(QStringLiteral("Plans offline"))
                                   : PanelServer::classicOk(Json::array()));
         },
         [&] { return new PlansPage(api); }, QStringLiteral("No available plan")},
    };
    for (const auto& c : cases) {
        for (const bool fail : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fail ? " failing" : " empty"));
            c.serve(fail);
            std::unique_ptr<QWidget> page(c.page());
            page->resize(420, 720);
            page->show();
            const widgets::StatusTone tone = fail ? widgets::StatusTone::error : widgets::StatusTone::empty;
            widgets::StatusMessage* shown = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                for (widgets::StatusMessage* message : page->findChildren<widgets::StatusMessage*>()) {
                    if (message->isVisible() && message->tone() == tone) {
                        shown = message;
                    }
                }
                return shown != nullptr;
            }));
            EXPECT_FALSE(shown->iconLabel()->pixmap().isNull());
            EXPECT_EQ(shown->buttons().size(), fail ? 1 : 0);
            if (!fail) {
                EXPECT_EQ(shown->text(), c.empty);
            }
            // No plan in any category: no filter to choose among above the message.
            if (auto* plans = qobject_cast<PlansPage*>(page.get()); plans && !fail) {
                EXPECT_FALSE(plans->filterBar()->isVisible());
            }
        }
    }
}

// The account tab's orders sheet: its refresh button reloads the list without the loading view, shows a ring and
// takes no press while the reload runs, and comes back 300 ms after it.
TEST_F(CommercePages, OrdersRefreshButtonReloadsSilently)
{
    standin::serveCommerce(panel, CommerceRoute::orders, Json::array({orderRow("A-1", 0)}));
    OrdersController::Services s;
    s.api = &api;
    s.clock = &clock;
    s.currencySymbol = [] { return QStringLiteral("¥"); };
    s.isTessiv = [] { return false; };
    OrdersPage page(s, nullptr, OrdersPage::RefreshButton::shown);
    page.resize(420, 720);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.orderCards().size() == 1; }));
    auto* refresh = page.refreshButton();
    ASSERT_TRUE(refresh);
    ASSERT_TRUE(refresh->isVisible());

    standin::serveCommerce(panel, CommerceRoute::orders, Json::array({orderRow("A-1", 3), orderRow("A-2", 0)}));
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_TRUE(page.controller().isRefreshing());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_FALSE(page.controller().isLoading());
    QWidget* ring = page.refreshRing();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    ASSERT_TRUE(waitUntil([&] { return page.orderCards().size() == 2; }));
    // A second press while the reload settles asks the panel nothing.
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return clock.hasTimerDueAt(OrdersController::kRefreshSettleMs); }));
    clock.advance(OrdersController::kRefreshSettleMs);
    ASSERT_TRUE(waitUntil([&] { return refresh->isEnabled(); }));
    EXPECT_TRUE(refresh->isVisible());
    EXPECT_FALSE(ring->isVisible());
    EXPECT_EQ(standin::commerceRequests(panel, CommerceRoute::orders).size(), 2);

    // Opened from the plans, the list has no refresh button.
    standin::serveCommerce(panel, CommerceRoute::orders, Json::array());
    OrdersPage plain(s);
    EXPECT_EQ(plain.refreshButton(), nullptr);
}

// While an order is cancelled its Cancel button keeps its label beside a turning ring, and Pay on the same order takes
// no press; the refusal hands both back.
TEST_F(CommercePages, AnOrderBeingCancelledCannotBePaidMeanwhile)
{
    standin::serveCommerce(panel, CommerceRoute::orders, Json::array({orderRow("A-1", 0)}));
    OrdersPage page(ordersServices(), nullptr);
    page.askCancel = []() -> QCoro::Task<std::optional<bool>> { co_return true; };
    page.resize(420, 720);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.orderCards().size() == 1; }));
    standin::serveCommerce(panel, CommerceRoute::cancelOrder, false);
    QTest::mouseClick(page.orderCards().front().cancel, Qt::LeftButton);
    ASSERT_TRUE(page.controller().isCancelling(QStringLiteral("A-1")));
    // The cards are drawn anew: the old ones go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(page.orderCards().size(), 1);
    QAbstractButton* cancel = page.orderCards().front().cancel;
    QAbstractButton* pay = page.orderCards().front().pay;
    ASSERT_TRUE(cancel && pay);
    EXPECT_TRUE(ui::isButtonBusy(cancel));
    EXPECT_EQ(cancel->text(), u"Cancel");
    EXPECT_FALSE(pay->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return !page.controller().isCancelling(QStringLiteral("A-1")); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(page.orderCards().size(), 1);
    pay = page.orderCards().front().pay;
    cancel = page.orderCards().front().cancel;
    ASSERT_TRUE(cancel && pay);
    EXPECT_FALSE(ui::isButtonBusy(cancel));
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_TRUE(pay->isEnabled());
}

// Each status pill's text reads on the pill as drawn, in both themes.
TEST_F(CommercePages, OrderStatusPillsReachTextContrastInBothThemes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const korvel::testing::ThemeScope theme(dark);
        standin::serveCommerce(panel, CommerceRoute::orders,
                               Json::array({orderRow("A-0", 0), orderRow("A-1", 1), orderRow("A-2", 2),
                                            orderRow("A-3", 3), orderRow("A-4", 4), orderRow("A-5", 5)}));
        OrdersPage page(ordersServices(), nullptr);
        page.resize(420, 1400);
        page.show();
        ASSERT_TRUE(waitUntil([&] { return page.orderCards().size() == 6; }));
        const QImage drawn = page.grab().toImage();
        for (const OrdersPage::OrderCard& card : page.orderCards()) {
            const QLabel* pill = card.status;
            const QPoint at = pill->mapTo(&page, QPoint(4, pill->height() / 2));
            const QColor back = drawn.pixelColor(at * drawn.devicePixelRatio());
            const QColor text = pill->palette().color(QPalette::WindowText);
            EXPECT_GE(korvel::testing::contrastRatio(text, back), 4.5) << pill->text().toStdString();
        }
    }
}

// The price card of the option of type, as drawn; null while there is none.
QPushButton* priceCardOf(PlanDetailPage& page, const QString& type)
{
    const QList<PriceOption> options = page.controller().priceOptions();
    const QList<QPushButton*> cards = page.priceCards();
    for (qsizetype i = 0; i < options.size() && i < cards.size(); ++i) {
        if (options[i].type == type) {
            return cards[i];
        }
    }
    return nullptr;
}

// On a desktop window the form and "Buy now" keep a readable width, centred; narrowed to a phone's width after
// being wide, the price cards fill their two columns, with no empty third one beside them.
TEST_F(CommercePages, PlanDetailKeepsAReadableWidthAndItsColumns)
{
    PlanDetailArgs args = monthlyPro();
    args.plan.quarterPrice = 4200;
    args.plan.yearPrice = 15000;
    PlanDetailPage page(args, planDetailServices());
    page.resize(1280, 800);
    page.show();
    QWidget* buy = page.buyButton();
    ASSERT_TRUE(buy);
    ASSERT_TRUE(waitUntil([&] { return priceCardOf(page, QStringLiteral("year_price")) != nullptr; }));
    QCoreApplication::processEvents();
    const auto centre = [&](const QWidget* w) { return w->mapTo(&page, QPoint()).x() + w->width() / 2; };
    for (const QWidget* shown : {buy, page.summary()}) {
        ASSERT_TRUE(shown);
        EXPECT_LE(shown->width(), 840) << shown->objectName().toStdString();
        EXPECT_GE(shown->width(), 720) << shown->objectName().toStdString();
        EXPECT_NEAR(centre(shown), 640, 2) << shown->objectName().toStdString();
    }

    page.resize(420, 720);
    QCoreApplication::processEvents();
    // The cards of the wide layout are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QWidget* quarter = priceCardOf(page, QStringLiteral("quarter_price"));
    ASSERT_TRUE(quarter);
    // The second column ends at the right margin.
    EXPECT_NEAR(quarter->mapTo(&page, QPoint()).x() + quarter->width(), 420 - 16, 2);
    EXPECT_EQ(buy->width(), 420 - 32);
}

// While the coupon check runs, the Check button keeps its label beside a turning ring, never narrower than it was,
// and the code and Buy now wait for the answer.
TEST_F(CommercePages, PlanDetailCheckStaysLabelledAndBuyWaitsWhileTheCouponIsChecked)
{
    standin::serveCommerce(panel, CommerceRoute::coupon,
                           Json{{"code", "OFF15"}, {"name", "Fifteen"}, {"type", 2}, {"value", 15}});
    PlanDetailPage page(monthlyPro(), planDetailServices());
    page.resize(420, 720);
    page.show();
    QAbstractButton* check = page.checkButton();
    ASSERT_TRUE(check);
    ASSERT_TRUE(waitUntil([&] { return check->isVisible(); }));
    page.couponField()->setText(QStringLiteral("OFF15"));
    ASSERT_TRUE(waitUntil([&] { return check->isEnabled(); }));
    const int width = check->width();

    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_TRUE(page.controller().isCouponChecking());
    // The label stays beside the ring and the button never narrows; the code and Buy now wait for the answer.
    EXPECT_TRUE(ui::isButtonBusy(check));
    EXPECT_EQ(check->text(), QStringLiteral("Check"));
    EXPECT_GE(check->width(), width);
    QAbstractButton* buy = page.buyButton();
    ASSERT_TRUE(buy);
    EXPECT_FALSE(buy->isEnabled());
    EXPECT_FALSE(page.couponField()->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return !page.controller().isCouponChecking(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ui::isButtonBusy(check));
    EXPECT_EQ(check->text(), QStringLiteral("Check"));
    EXPECT_TRUE(page.controller().appliedCoupon());
    EXPECT_TRUE(buy->isEnabled());
    EXPECT_TRUE(page.couponField()->isEnabled());
}

// On the Tessiv panel each tier waits for the panel's preview: a ring stands in its card's price until it answers.
class TessivCommercePages : public ApiFixture {
protected:
    TessivCommercePages() : ApiFixture(PanelKind::tessiv) { api.setToken(QStringLiteral("t")); }
};

TEST_F(TessivCommercePages, PlanDetailTierCardsTurnARingUntilTheirPreviewArrives)
{
    panel.handleApi(QStringLiteral("public/order/pre"), [](const standin::HttpRequest&) {
        return PanelServer::tessivEnvelope(
                   200,
                   Json{
                       {"price", 3000}, {"amount", 2700}, {"discount", 300}, {"coupon_discount", 0}, {"fee_amount", 0}})
            .delayed(1000);
    });
    PlanDetailController::Services s;
    s.api = &api;
    s.clock = &clock;
    s.currencySymbol = [] { return QStringLiteral("¥"); };
    s.isTessiv = [this] { return api.isTessiv(); };
    s.showRenewalNotice = [] { return false; };
    s.subscribeInfo = [] { return std::optional<SubscribeInfo>(); };
    s.signedIn = [] { return true; };
    PlanDetailArgs args;
    args.plan.id = 9;
    args.plan.planName = QStringLiteral("Pro");
    PlanBillingOption tier;
    tier.quantity = 3;
    tier.price = 3000;
    tier.months = 3;
    tier.periodType = QStringLiteral("tessiv_q_3");
    args.plan.billingOptions = QList<PlanBillingOption>{tier};
    PlanDetailPage page(args, s);
    page.resize(420, 720);
    page.show();
    const auto cardShows = [&page](bool ring) {
        const QList<QPushButton*> cards = page.priceCards();
        return cards.size() == 1 && !cards.front()->findChildren<ui::CircularProgress*>().isEmpty() == ring;
    };
    ASSERT_TRUE(waitUntil([&] { return cardShows(true); }));
    for (const QLabel* label : page.priceCards().front()->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(u'¥')) << label->text().toStdString();
    }

    ASSERT_TRUE(waitUntil([&] { return panel.apiRequests(QStringLiteral("public/order/pre")).size() == 1; }));
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return cardShows(false); }));
    QStringList prices;
    for (const QLabel* label : page.priceCards().front()->findChildren<QLabel*>()) {
        prices.append(label->text());
    }
    EXPECT_TRUE(prices.join(u'|').contains(QStringLiteral("¥27"))) << prices.join(u'|').toStdString();
}

// The traffic-reset purchase ends on the payment page: the order it made, the plan, the reset period and the price.
TEST(ResetTrafficCheckout, OpensThePaymentPageWithTheResetOrder)
{
    navigation::Navigator navigator;
    navigator.resize(420, 720);
    std::optional<PaymentPageArgs> opened;
    navigator.define(routes::payment, [&](const QVariant& arguments) -> navigation::Route* {
        opened = arguments.value<PaymentPageArgs>();
        return new navigation::PageRoute([](QWidget* parent) { return new QLabel(QStringLiteral("payment"), parent); },
                                         true);
    });
    QPointer<QWidget> home;
    testing::start(navigator.push(new navigation::PageRoute(
        [&](QWidget* parent) {
            auto* page = new QLabel(QStringLiteral("home"), parent);
            home = page;
            return page;
        },
        true)));
    navigator.show();
    ASSERT_TRUE(waitUntil([&] { return home != nullptr; }));
    panel::PaymentPageRequest request;
    request.tradeNo = QStringLiteral("R-1");
    request.planId = 3;
    request.period = QStringLiteral("reset_price");
    request.totalAmountCents = 990;
    request.payAmountCents = 990;
    testing::start(pushPaymentPage(home, request));
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(opened->orderNo, u"R-1");
    EXPECT_EQ(opened->planId, 3);
    EXPECT_EQ(opened->period, u"reset_price");
    EXPECT_EQ(opened->listAmount, 990);
    EXPECT_EQ(opened->amount, 990);
}

// The stock pill: sold out only at exactly 0, a count when positive, "In stock" without a limit or below 0.
TEST(PlanCardStock, FollowsTheCapacityLimit)
{
    struct Case {
        std::optional<qint64> capacity;
        const char* shown;
        bool buyable;
    };
    for (const Case c : {Case{0, "Sold out", false}, Case{5, "Remaining 5", true}, Case{std::nullopt, "In stock", true},
                         Case{-1, "In stock", true}}) {
        SCOPED_TRACE(c.shown);
        Plan plan;
        plan.id = 1;
        plan.name = QStringLiteral("Pro");
        plan.monthPrice = 1500;
        plan.capacityLimit = c.capacity;
        PlanCard card(plan, priceOptionsFor(plan), std::nullopt, QStringLiteral("¥"));
        const QLabel* stock = card.stockLabel();
        ASSERT_TRUE(stock);
        EXPECT_EQ(stock->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(card.canBuy(), c.buyable);
    }
}

// A plan sold for five periods.
Plan fivePeriodPlan()
{
    Plan plan;
    plan.id = 1;
    plan.name = QStringLiteral("Pro");
    plan.monthPrice = 1000;
    plan.quarterPrice = 2800;
    plan.halfYearPrice = 5400;
    plan.yearPrice = 10000;
    plan.twoYearPrice = 19000;
    return plan;
}

// Period chips share a row four at a time from 280 wide, three below, fewer where a label would be cut; all of one
// width, 8 apart, and every label whole.
TEST(PlanCardPeriods, ChipsWrapInRowsOfFourOrThreeAndShowTheirLabelsWhole)
{
    const Plan plan = fivePeriodPlan();
    PlanCard card(plan, priceOptionsFor(plan), std::nullopt, QStringLiteral("¥"));
    const QList<QAbstractButton*> chips = card.periodChips();
    ASSERT_EQ(chips.size(), 5);
    // The chips share one grid.
    QWidget* grid = chips.first()->parentWidget();
    card.show();
    QCoreApplication::processEvents();
    // The chosen chip's weight, the heavier one, and its insets.
    QFont font = ui::Theme::of(&card).font(ui::TextRole::labelLarge);
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    // The card's margins and border around the chips.
    const int frame = card.width() - grid->width();
    struct Case {
        int width;
        int mostPerRow;
    };
    for (const Case c : {Case{600, 4}, Case{400, 4}, Case{280, 4}, Case{279, 3}, Case{200, 3}}) {
        SCOPED_TRACE(c.width);
        card.resize(c.width + frame, 600);
        QCoreApplication::processEvents();
        ASSERT_EQ(grid->width(), c.width);
        int perRow = 0;
        while (perRow < chips.size() && chips[perRow]->y() == chips[0]->y()) {
            ++perRow;
        }
        EXPECT_LE(perRow, c.mostPerRow);
        if (c.width == 600) {
            EXPECT_EQ(perRow, 4); // every label fits a quarter
        }
        const int chipWidth = (c.width - (perRow - 1) * 8) / perRow;
        for (int i = 0; i < chips.size(); ++i) {
            EXPECT_EQ(chips[i]->x(), (i % perRow) * (chipWidth + 8)) << i;
            EXPECT_EQ(chips[i]->width(), chipWidth) << i;
            EXPECT_LE(metrics.horizontalAdvance(chips[i]->text()) + 16, chipWidth) << i;
        }
        const int rows = (int(chips.size()) + perRow - 1) / perRow;
        EXPECT_EQ(grid->heightForWidth(c.width), rows * chips[0]->height() + (rows - 1) * 8);
    }
}

// The chosen chip's check badge sits in its top-right corner; the label stays clear of it, in the narrowest rows
// too: the band below the badge, where only a label's end could reach, holds nothing but the chip's ground.
TEST(PlanCardPeriods, TheChosenChipsLabelStaysClearOfItsBadge)
{
    const Plan plan = fivePeriodPlan();
    PlanCard card(plan, priceOptionsFor(plan), std::nullopt, QStringLiteral("¥"));
    const QList<QAbstractButton*> chips = card.periodChips();
    ASSERT_EQ(chips.size(), 5);
    QWidget* grid = chips.first()->parentWidget();
    card.show();
    QCoreApplication::processEvents();
    const int frame = card.width() - grid->width();
    // The badge (14) with its margin (2) and a gap (2).
    const int badgeRoom = 18;
    // Every width where a row's chips come near their labels' widths.
    for (int width = 160; width <= 480; ++width) {
        card.resize(width + frame, 600);
        QCoreApplication::processEvents();
        for (int i = 0; i < chips.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("%1 wide, %2").arg(width).arg(chips[i]->text()).toStdString());
            card.selectOption(i);
            ASSERT_TRUE(chips[i]->isChecked());
            const QImage image = chips[i]->grab().toImage();
            const qreal ratio = image.devicePixelRatio();
            // Short of the rounded corner (radius 10) on the right.
            const QRect band(chips[i]->width() - badgeRoom, 18, badgeRoom - 12, chips[i]->height() - 22);
            const QRect scaled = QRectF(QPointF(band.topLeft()) * ratio, QSizeF(band.size()) * ratio).toRect();
            const QRgb ground = image.pixel(scaled.topLeft());
            int inked = 0;
            for (int y = scaled.top(); y <= scaled.bottom(); ++y) {
                for (int x = scaled.left(); x <= scaled.right(); ++x) {
                    inked += image.pixel(x, y) != ground ? 1 : 0;
                }
            }
            EXPECT_EQ(inked, 0);
        }
    }
}

QByteArray pngOf(const QColor& color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A method's icon is the panel's picture, its path taken from the panel in use; without an icon, or when the
// picture cannot be had, the card glyph stays.
TEST_F(CommercePages, PaymentMethodTilesShowThePanelsPictureOrTheGlyph)
{
    panel.handle(QStringLiteral("/uploads/pay.png"),
                 [](const standin::HttpRequest&) { return HttpReply::text(pngOf(Qt::red), 200, "image/png"); });
    const auto tile = [](qint64 id, std::optional<QString> icon) {
        return Json{
            {"id", id}, {"name", "M"}, {"payment", "card"}, {"icon", icon ? Json(icon->toStdString()) : Json()}};
    };
    standin::serveCommerce(panel, CommerceRoute::paymentMethods,
                           Json::array({tile(1, QStringLiteral("/uploads/pay.png")), tile(2, std::nullopt),
                                        tile(3, QStringLiteral("/uploads/missing.png"))}));
    standin::serveCommerce(panel, CommerceRoute::userInfo, Json{{"email", "u@example.com"}, {"balance", 500}});
    BalanceRechargePage page(balanceServices());
    page.resize(420, 800);
    page.show();
    const auto iconOf = [&](qint64 id) -> QWidget* {
        PaymentMethodTile* method = page.methodTile(id);
        return method ? method->icon() : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return iconOf(3) != nullptr; }));
    EXPECT_EQ(iconOf(1)->size(), QSize(36, 36));

    ASSERT_TRUE(waitUntil([&] {
        auto* picture = qobject_cast<widgets::ImageCacheWidget*>(iconOf(1));
        return picture && picture->showsImage();
    }));
    EXPECT_EQ(qobject_cast<widgets::ImageCacheWidget*>(iconOf(2)), nullptr);
    EXPECT_TRUE(qobject_cast<QLabel*>(iconOf(2))) << "the glyph";
    ASSERT_TRUE(waitUntil([&] {
        const QList<standin::HttpRequest>& all = panel.requests();
        return std::any_of(all.begin(), all.end(),
                           [](const standin::HttpRequest& r) { return r.path == u"/uploads/missing.png"; });
    }));
    QCoreApplication::processEvents();
    auto* missing = qobject_cast<widgets::ImageCacheWidget*>(iconOf(3));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->showsImage());
    EXPECT_TRUE(missing->placeholder()->isVisible());
}

// Under the amount, the top-up's figures as rows of a label and a value at the right: the fee and the total only
// when the chosen method charges one.
// On a desktop window the top-up form and its button, the orders and the traffic days keep a readable width,
// centred.
TEST_F(CommercePages, PagesKeepAReadableWidthOnADesktopWindow)
{
    standin::serveCommerce(panel, CommerceRoute::paymentMethods,
                           Json::array({Json{{"id", 1}, {"name", "Card"}, {"payment", "card"}}}));
    standin::serveCommerce(panel, CommerceRoute::userInfo, Json{{"email", "u@example.com"}, {"balance", 500}});
    standin::serveCommerce(panel, CommerceRoute::orders, Json::array({orderRow("A-1", 0)}));
    standin::serveRewards(panel, RewardsRoute::trafficLog,
                          PanelServer::classicOk(Json::array(
                              {Json{{"u", 1024}, {"d", 2048}, {"record_at", 1700000000}, {"server_rate", "1"}}})));
    // Each page, and the widget of it that is measured (null until it is drawn).
    const struct {
        const char* shown;
        std::function<QWidget*()> page;
        std::function<QWidget*(QWidget*)> measured;
    } cases[] = {
        {"submit", [&] { return new BalanceRechargePage(balanceServices()); },
         [](QWidget* page) -> QWidget* { return static_cast<BalanceRechargePage*>(page)->submitButton(); }},
        {"orderCard", [&] { return new OrdersPage(ordersServices()); },
         [](QWidget* page) -> QWidget* {
             const QList<OrdersPage::OrderCard> cards = static_cast<OrdersPage*>(page)->orderCards();
             return cards.isEmpty() ? nullptr : cards.front().card;
         }},
        {"dayCard", [&] { return new TrafficDetailPage(trafficServices()); },
         [](QWidget* page) -> QWidget* {
             const QList<TrafficDetailPage::DayCard> cards = static_cast<TrafficDetailPage*>(page)->dayCards();
             return cards.isEmpty() ? nullptr : cards.front().card;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::unique_ptr<QWidget> page(c.page());
        page->resize(1280, 800);
        page->show();
        QWidget* shown = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            shown = c.measured(page.get());
            return shown && shown->isVisible();
        }));
        QCoreApplication::processEvents();
        EXPECT_LE(shown->width(), 760);
        EXPECT_GE(shown->width(), 700);
        EXPECT_NEAR(shown->mapTo(page.get(), QPoint()).x() + shown->width() / 2, 640, 10);
    }
}

TEST_F(CommercePages, TopUpSummaryListsTheFiguresAsRows)
{
    standin::serveCommerce(
        panel, CommerceRoute::paymentMethods,
        Json::array({Json{{"id", 1}, {"name", "Card"}, {"payment", "card"}, {"handling_fee_percent", "2.5"}}}));
    standin::serveCommerce(panel, CommerceRoute::userInfo, Json{{"email", "u@example.com"}, {"balance", 500}});
    BalanceRechargePage page(balanceServices());
    page.resize(420, 800);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return !page.controller().isLoading(); }));
    const auto rows = [&] {
        QStringList out;
        auto* summary = page.summary();
        if (!summary || !summary->isVisible()) {
            return out;
        }
        for (const BalanceRechargePage::SummaryRow& row : page.summaryRows()) {
            EXPECT_TRUE(row.value->alignment() & Qt::AlignRight);
            EXPECT_EQ(row.value->geometry().center().y(), row.label->geometry().center().y());
            out.append(row.label->text() + u'=' + row.value->text());
        }
        return out;
    };
    page.amountField()->setText(QStringLiteral("0.99"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(rows().isEmpty());
    page.amountField()->setText(QStringLiteral("10.20"));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Top-up amount=¥10.20")});
    page.controller().selectPaymentMethod(page.controller().paymentMethods().front());
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("Top-up amount=¥10.20"), QStringLiteral("Handling amount=¥0.26"),
                                   QStringLiteral("Amount to pay=¥10.46")}));
}

// The top-up page's balance card: in the dark theme a dark container, not the seed's saturated colour; its texts
// read in both themes.
TEST_F(CommercePages, TheBalanceCardIsADarkContainerInTheDarkTheme)
{
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array());
    standin::serveCommerce(panel, CommerceRoute::userInfo, Json{{"email", "u@example.com"}, {"balance", 500}});
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const korvel::testing::ThemeScope theme(dark);
        BalanceRechargePage page(balanceServices());
        page.resize(420, 800);
        page.show();
        ASSERT_TRUE(waitUntil([&] { return !page.controller().isLoading(); }));
        QFrame* hero = page.hero();
        ASSERT_TRUE(hero);
        for (const QLabel* text : hero->findChildren<QLabel*>()) {
            EXPECT_GE(korvel::testing::shownContrast(*text), 4.5) << text->text().toStdString();
        }
        const QImage picture = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor card = korvel::testing::commonColour(picture, QRect(hero->mapTo(&page, QPoint(0, 0)), hero->size())
                                                                       & picture.rect());
        if (dark) {
            EXPECT_LT(ui::color_ext::relativeLuminance(card), 0.1) << ui::color_ext::hex(card).toStdString();
        }
    }
}

// The plans' and the traffic page's refresh buttons turn a ring while their reload runs.
TEST_F(CommercePages, RefreshButtonsTurnARingWhileTheReloadRuns)
{
    const Json plans = Json::array({Json{{"id", 1}, {"group_id", 1}, {"name", "A"}, {"month_price", 1000}}});
    panel.enqueueApi(QStringLiteral("/user/plan/fetch"), PanelServer::classicOk(plans));
    PlansPage plansPage(api);
    plansPage.show();
    ASSERT_TRUE(waitUntil([&] { return plansPage.cards(PlanFilter::all).size() == 1; }));
    auto* plansRefresh = plansPage.refreshButton();
    ASSERT_TRUE(plansRefresh);
    panel.enqueueApi(QStringLiteral("/user/plan/fetch"), PanelServer::classicOk(plans));
    QTest::mouseClick(plansRefresh, Qt::LeftButton);
    ASSERT_TRUE(plansPage.controller().isRefreshing());
    EXPECT_TRUE(ui::isButtonBusy(plansRefresh));
    ASSERT_TRUE(waitUntil([&] { return !plansPage.controller().isRefreshing(); }));
    EXPECT_FALSE(ui::isButtonBusy(plansRefresh));

    TrafficDetailController::Services s;
    s.api = &api;
    s.clock = &clock;
    const Json day = Json::array({Json{{"u", 1}, {"d", 2}, {"record_at", 1700000000}, {"server_rate", "1"}}});
    standin::serveRewards(panel, RewardsRoute::trafficLog, PanelServer::classicOk(day));
    TrafficDetailPage traffic(s);
    traffic.show();
    ASSERT_TRUE(waitUntil([&] { return !traffic.controller().isLoading(); }));
    auto* trafficRefresh = traffic.refreshButton();
    ASSERT_TRUE(trafficRefresh);
    standin::serveRewards(panel, RewardsRoute::trafficLog, PanelServer::classicOk(day));
    QTest::mouseClick(trafficRefresh, Qt::LeftButton);
    ASSERT_TRUE(traffic.controller().isRefreshing());
    EXPECT_TRUE(ui::isButtonBusy(trafficRefresh));
    ASSERT_TRUE(waitUntil([&] { return !traffic.controller().isLoading(); }));
    // The ring stays the half second after the reload.
    ASSERT_TRUE(waitUntil([&] { return clock.hasTimerDueAt(clock.nowMs() + 500); }));
    EXPECT_TRUE(ui::isButtonBusy(trafficRefresh));
    clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return !traffic.controller().isRefreshing(); }));
    EXPECT_FALSE(ui::isButtonBusy(trafficRefresh));
}

// The plan detail's messages on the page: a refused order on red, with "Orders" and no time limit when the panel
// speaks of an unpaid order; a refresh that worked on green for a second.
TEST_F(CommercePages, PlanDetailMessagesTakeTheirTone)
{
    standin::refuseCommerce(panel, CommerceRoute::createOrder, QStringLiteral("You have an order 未付款"));
    PlanDetailController::Services s = planDetailServices();
    s.fetchSubscribeInfo = []() -> QCoro::Task<> { co_return; };
    PlanDetailPage page(monthlyPro(), s);
    page.resize(420, 720);
    page.show();
    PageSnackBar* snack = page.snack();
    ASSERT_TRUE(waitUntil([&] { return page.buyButton()->isEnabled(); }));
    QTest::mouseClick(page.buyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack->isVisible(); }));
    EXPECT_EQ(snack->text(), u"You have an order 未付款");
    EXPECT_EQ(snack->tone(), SnackTone::error);
    EXPECT_EQ(snack->grab().toImage().pixelColor(snack->width() / 2, 2), QColor(0xD3, 0x2F, 0x2F));
    ASSERT_TRUE(snack->actionButton()->isVisible());
    EXPECT_EQ(snack->actionButton()->text(), u"Orders");
    clock.advance(60'000);
    EXPECT_TRUE(snack->isVisible());

    detached(page.controller().refreshData(), &page);
    ASSERT_TRUE(waitUntil([&] { return snack->tone() == SnackTone::success; }));
    EXPECT_EQ(snack->text(), u"Refresh successful");
    EXPECT_FALSE(snack->actionButton()->isVisible());
    clock.advance(999);
    EXPECT_TRUE(snack->isVisible());
    clock.advance(1);
    EXPECT_FALSE(snack->isVisible());
}

// Without an application there is nothing to check out with, and the gift-card entry is not offered.
TEST(CommerceScreensEntry, RoutesAndViewsWithoutServices)
{
    const screen::Screens all = screens();
    for (const navigation::RouteName& name :
         {routes::inviteCode, routes::trafficDetail, routes::orders, routes::balanceRecharge}) {
        EXPECT_NE(screen::findRoute({all}, name), nullptr) << name.text().toStdString();
    }
    for (const screen::ViewName name :
         {kOrdersView, kBalanceRechargeView, kTrafficDetailView, kInviteCodeView, kGiftCardView}) {
        EXPECT_NE(screen::findView({all}, name), nullptr) << enumName(name).toStdString();
    }
    const screen::ScreenContext none;
    EXPECT_EQ(screen::findView({all}, kGiftCardView)->build(none, nullptr), nullptr);
    EXPECT_FALSE(checkoutScreens(none).paymentPage);
    EXPECT_EQ(makeCheckoutHost(none, nullptr), nullptr);
}

} // namespace
} // namespace korvel::commerce::test
