// The account screens' controllers against a stand-in panel of each family over loopback HTTP: what they send and
// what the user is shown.

#include "pages/account/register_controller.h"

#include "l10n/app_localizations.h"
#include "panel/api_fixture.h"
#include "panel_server/account_routes.h"
#include "panel_server/sign_up_routes.h"

namespace korvel::account {
namespace {

using korvel::testing::awaitTask;
using panel::test::ApiFixture;

class AccountPanelTest : public ApiFixture, public ::testing::WithParamInterface<PanelKind> {
protected:
    AccountPanelTest() : ApiFixture(GetParam())
    {
        standin::installAccountRoutes(panel, account);
        standin::installSignUpRoutes(panel, account, signUp);
    }

    std::shared_ptr<standin::StandInAccount> account = std::make_shared<standin::StandInAccount>();
    std::shared_ptr<standin::StandInSignUp> signUp = std::make_shared<standin::StandInSignUp>();
};

TEST_P(AccountPanelTest, RegistrationWithTheEmailedCodeAndTheWhitelist)
{
    RegisterServices services = RegisterServices::fromPanel(api, config);
    QMap<QString, QString> saved;
    services.writeSecure = [&](QString k, QString v) -> QCoro::Task<> {
        saved[k] = v;
        co_return;
    };
    RegisterController controller(services, clock);
    awaitTask(controller.initConfig());
    ASSERT_FALSE(controller.configLoading());
    EXPECT_TRUE(controller.flags().emailVerify);
    ASSERT_FALSE(controller.flags().suffixes.isEmpty());

    // The name part and the suffix picked from the site's list.
    controller.email = QStringLiteral("new");
    controller.selectedSuffix = QStringLiteral("@example.com");
    controller.password = QStringLiteral("secret 12");
    awaitTask(controller.sendEmailCode());
    EXPECT_EQ(signUp->codes.value(QStringLiteral("new@example.com")), QStringLiteral("246810"));
    EXPECT_TRUE(controller.countdown().isActive());

    controller.emailCode = QStringLiteral("000000");
    awaitTask(controller.submit());
    EXPECT_EQ(controller.bannerError(), QStringLiteral("Incorrect email verification code"));
    EXPECT_TRUE(signUp->registered.isEmpty());

    controller.emailCode = QStringLiteral("246810");
    awaitTask(controller.submit());
    EXPECT_EQ(signUp->registered, QStringList{"new@example.com"});
    EXPECT_EQ(saved.value(QStringLiteral("email")), QStringLiteral("new@example.com"));
    EXPECT_EQ(saved.value(QStringLiteral("password")), QStringLiteral("secret 12"));
    // The stand-in panel knows one account to sign in with: the new one stays on the screen with the panel's words.
    ASSERT_TRUE(controller.bannerError());
    EXPECT_FALSE(controller.bannerError()->isEmpty());
    EXPECT_FALSE(controller.submitting());
}

INSTANTIATE_TEST_SUITE_P(Families, AccountPanelTest, ::testing::Values(PanelKind::v2board, PanelKind::tessiv),
                         [](const auto& info) { return enumName(info.param).toStdString(); });

} // namespace
} // namespace korvel::account
