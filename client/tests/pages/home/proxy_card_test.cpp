// The proxy card: its delay chip for every kind of stored value, and the choice of a member in selector, computed,
// load-balance and GLOBAL groups against the stand-in core as a process.

#include "actions_fixture.h"

#include "pages/home/proxy_card.h"
#include "providers/proxy_group_state.h"

namespace korvel::home {
namespace {

using actions::testing::ActionsFixture;
using actions::testing::awaitTask;
using actions::testing::kWaitMs;
using actions::testing::waitUntil;

TEST(DelayChipLookTest, StoredValuesGiveTheirChip)
{
    // The English texts are loaded explicitly, so the expected "Timeout" and "ms" do not depend on
    // the language of the machine.
    const l10n::AppLocalizations& texts = l10n::AppLocalizations::load({QStringLiteral("en"), {}, {}});
    struct Case {
        const char* label;
        std::optional<qint64> value;
        DelayChipLook::Kind kind;
        QString text;
        std::optional<QColor> color;
    };
    // Zero marks a running test and -1 a failed one, so real delays start at 1. The pair 599 and
    // 600 pins the border: 600 is already slow. The untested and testing chips have neither text
    // nor colour.
    const Case cases[] = {
        {"never tested", std::nullopt, DelayChipLook::Kind::untested, QString(), std::nullopt},
        {"running", 0, DelayChipLook::Kind::testing, QString(), std::nullopt},
        {"failed", -1, DelayChipLook::Kind::failed, QStringLiteral("Timeout"), QColor(Qt::red)},
        {"fast", 1, DelayChipLook::Kind::fast, QStringLiteral("1 ms"), QColor(Qt::darkGreen)},
        {"just fast", 599, DelayChipLook::Kind::fast, QStringLiteral("599 ms"), QColor(Qt::darkGreen)},
        {"slow", 600, DelayChipLook::Kind::slow, QStringLiteral("600 ms"), QColor::fromRgba(kSlowDelayColor)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DelayChipLook look = delayChipLook(c.value, texts);
        EXPECT_EQ(look.kind, c.kind);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.color, c.color);
    }
}

// A selector, a url-test and a load-balance group over two proxies.
QByteArray typedGroupsYaml()
{
    // Auto is listed as a member of Proxy, which the test of choosing a group inside a selector
    // needs. Both servers are on the local machine, so the profile names no outside host.
    return "proxies:\n"
           "  - {name: A, type: ss, server: 127.0.0.1, port: 9, cipher: aes-128-gcm, password: secret}\n"
           "  - {name: B, type: ss, server: 127.0.0.1, port: 9, cipher: aes-128-gcm, password: secret}\n"
           "proxy-groups:\n"
           "  - {name: Proxy, type: select, proxies: [Auto, A, B, DIRECT]}\n"
           "  - {name: Auto, type: url-test, proxies: [A, B]}\n"
           "  - {name: Spread, type: load-balance, proxies: [A, B]}\n"
           "rules:\n  - MATCH,Proxy\n";
}

class ProxyCardTest : public ActionsFixture {
protected:
    // The order matters: the profile is written and stored first, the core is connected before the
    // profile is applied to it, and the groups are fetched last, so they are the ones of this
    // profile.
    void connectTyped()
    {
        writePlainProfile(1, typedGroupsYaml());
        storeProfiles({actions::testing::profileOf(1)});
        awaitTask(actions->core().connectCore(), kWaitMs);
        ASSERT_EQ(container->read(providers::coreStatusProvider), CoreStatus::connected);
        container->notifier(providers::initProvider).setState(true);
        ASSERT_TRUE(awaitTask(actions->setup().applyProfile(true), kWaitMs));
        awaitTask(actions->proxies().updateGroups(), kWaitMs);
    }

    // Tells three states apart: nullopt where no choice was ever stored, an empty string after a
    // fixed member was released, and otherwise the member's name.
    std::optional<QString> storedChoice(const QString& group)
    {
        return container->read(providers::getProxyNameProvider(group));
    }

    // Waits for changeProxy to finish, so the stored choice can be checked right after it. The
    // core may learn of the choice later, since that step is debounced.
    void tap(const QString& group, GroupType type, const QString& name)
    {
        awaitTask(changeProxy(*actions, group, type, name), kWaitMs);
    }
};

TEST_F(ProxyCardTest, ASelectorChoiceIsStoredAndReachesTheCoreAfterTheDebounce)
{
    connectTyped();
    tap(QStringLiteral("Proxy"), GroupType::Selector, QStringLiteral("B"));
    EXPECT_EQ(storedChoice(QStringLiteral("Proxy")), QStringLiteral("B"));
    // The debounce runs on the fixture's clock and ends only when the test advances it. The core
    // is a separate process, so its answer is then polled for in real time.
    clock.advance(actions::ProxiesAction::kChangeProxyDebounceMs);
    EXPECT_TRUE(waitUntil([&] { return coreChoice(QStringLiteral("Proxy")) == QStringLiteral("B"); }, kWaitMs));
}

TEST_F(ProxyCardTest, ALoadBalanceMemberCannotBeChosen)
{
    connectTyped();
    tap(QStringLiteral("Spread"), GroupType::LoadBalance, QStringLiteral("B"));
    EXPECT_EQ(shell.notes, QStringList{QStringLiteral("The current proxy group cannot be selected.")});
    // The refusal leaves no trace: the choice is still nullopt, not the empty string of a release.
    EXPECT_FALSE(storedChoice(QStringLiteral("Spread")));
}

TEST_F(ProxyCardTest, AComputedGroupFixesAMemberAndTheSameTapReleasesIt)
{
    connectTyped();
    // The url-test group picks its member by itself, so the test asks which one is in use and
    // works with the other: with A in use, B gets fixed. If nothing is in use yet, A is taken and
    // the check in the block below is skipped.
    const QString used =
        container->read(providers::getSelectedProxyNameProvider(QStringLiteral("Auto"))).value_or(QString());
    const QString other = used == QStringLiteral("A") ? QStringLiteral("B") : QStringLiteral("A");
    if (!used.isEmpty()) {
        // The member the core already uses, nothing fixed: nothing changes.
        tap(QStringLiteral("Auto"), GroupType::URLTest, used);
        EXPECT_TRUE(storedChoice(QStringLiteral("Auto")).value_or(QString()).isEmpty());
    }

    tap(QStringLiteral("Auto"), GroupType::URLTest, other);
    EXPECT_EQ(storedChoice(QStringLiteral("Auto")), other);

    // The stored name equals the tapped one now, so the same call that fixed the member clears it
    // to an empty string.
    tap(QStringLiteral("Auto"), GroupType::URLTest, other);
    EXPECT_EQ(storedChoice(QStringLiteral("Auto")), QString());
}

TEST_F(ProxyCardTest, ChoosingAComputedGroupInASelectorReleasesItsFixedMember)
{
    connectTyped();
    // Two taps leave A fixed whichever member the core uses. If it uses A, a single tap on A would
    // change nothing, so B is fixed first; if it uses B, the first tap does nothing and the second
    // fixes A.
    tap(QStringLiteral("Auto"), GroupType::URLTest, QStringLiteral("B"));
    tap(QStringLiteral("Auto"), GroupType::URLTest, QStringLiteral("A"));
    ASSERT_EQ(storedChoice(QStringLiteral("Auto")), QStringLiteral("A"));

    tap(QStringLiteral("Proxy"), GroupType::Selector, QStringLiteral("Auto"));
    EXPECT_EQ(storedChoice(QStringLiteral("Proxy")), QStringLiteral("Auto"));
    // One tap in Proxy changes two stored choices: Proxy gets Auto, and Auto goes back to choosing
    // for itself.
    EXPECT_EQ(storedChoice(QStringLiteral("Auto")), QString());
}

} // namespace
} // namespace korvel::home
