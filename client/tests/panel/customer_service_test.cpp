#include "panel/customer_service.h"
#include "panel_server/panel_stand_ins.h"

#include <gtest/gtest.h>

namespace korvel::panel::test {
namespace {

using Kind = CustomerServiceTarget::Kind;

// The three texts are compared in full, so rewording one in the resolver means rewording it here.
const QString kNoChat = QStringLiteral("Contact customer service for help and support");
const QString kChatwootError = QStringLiteral("Chatwoot configuration format error");
const QString kSalesmartlyError = QStringLiteral("Salesmartly configuration format error");

TEST(CustomerService, WhatAValueOpens)
{
    // The meaning of first follows kind, and second is compared only for chatwoot; text put there
    // for another kind would go unchecked.
    struct Case {
        const char* name;
        std::optional<QString> value;
        Kind kind;
        QString first;  // message, base address or page
        QString second; // website token
    };
    const Case cases[] = {
        {"no configuration", std::nullopt, Kind::message, kNoChat, {}},
        {"empty", QString(), Kind::message, kNoChat, {}},
        {"blanks", QStringLiteral("   "), Kind::message, kNoChat, {}},
        {"chatwoot, prefix in capitals", QStringLiteral("ChatWoot://Chat.Example/AbC"), Kind::chatwoot,
         QStringLiteral("https://Chat.Example"), QStringLiteral("AbC")},
        {"chatwoot token with slashes", QStringLiteral("chatwoot://chat.example/a/b"), Kind::chatwoot,
         QStringLiteral("https://chat.example"), QStringLiteral("a/b")},
        {"chatwoot with a repeated https scheme", QStringLiteral("chatwoot://https://chat.example/tok"), Kind::chatwoot,
         QStringLiteral("https://chat.example"), QStringLiteral("tok")},
        {"chatwoot with a port", QStringLiteral("chatwoot://chat.example:8443/tok"), Kind::chatwoot,
         QStringLiteral("https://chat.example:8443"), QStringLiteral("tok")},
        {"chatwoot without a token", QStringLiteral("chatwoot://chat.example"), Kind::message, kChatwootError, {}},
        // Chat pages never load over plain http, nor from a host hidden behind user information.
        {"chatwoot over plain http",
         QStringLiteral("chatwoot://http://chat.example/tok"),
         Kind::message,
         kChatwootError,
         {}},
        {"chatwoot with user information",
         QStringLiteral("chatwoot://evil@chat.example/tok"),
         Kind::message,
         kChatwootError,
         {}},
        {"salesmartly",
         QStringLiteral("salesmartly://https://chat.example/s/1?x=2"),
         Kind::salesmartly,
         QStringLiteral("https://chat.example/s/1?x=2"),
         {}},
        {"salesmartly alone", QStringLiteral("salesmartly://"), Kind::message, kSalesmartlyError, {}},
        {"salesmartly over plain http",
         QStringLiteral("SALESMARTLY://http://chat.example/s"),
         Kind::message,
         kSalesmartlyError,
         {}},
        {"salesmartly with another scheme",
         QStringLiteral("salesmartly://javascript:alert(1)"),
         Kind::message,
         kSalesmartlyError,
         {}},
        {"crisp website id", QStringLiteral("1f2e-3d4c"), Kind::crisp, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CustomerServiceTarget target = resolveCustomerService(c.value);
        EXPECT_EQ(target.kind, c.kind);
        // Branching on the expected kind still compares the row's fields when the resolved kind is
        // wrong, which shows more of the failure.
        switch (c.kind) {
        case Kind::message:
            EXPECT_EQ(target.message, c.first);
            break;
        case Kind::chatwoot:
            EXPECT_EQ(target.baseUrl, c.first);
            EXPECT_EQ(target.websiteToken, c.second);
            break;
        case Kind::salesmartly:
            EXPECT_EQ(target.pageUrl, c.first);
            break;
        // Only the kind is checked here, as the row carries no strings to compare.
        case Kind::crisp:
            break;
        }
    }
}

// One showChat call appends to both chats and withSubscription, so the same index in each
// describes the same call. The user info is not recorded.
struct RecordingPresenter : CustomerServicePresenter {
    QStringList messages;
    QList<CustomerServiceTarget> chats;
    QList<bool> withSubscription;
    void showMessage(const QString& text) override { messages << text; }
    void showChat(const CustomerServiceTarget& target, const std::optional<UserInfo>&,
                  const std::optional<SubscribeInfo>& subscribeInfo) override
    {
        chats << target;
        withSubscription << subscribeInfo.has_value();
    }
};

TEST(CustomerService, OpensFromTheConfigurationInForce)
{
    standin::StandInConfigService config;
    RecordingPresenter presenter;
    // No configuration has been assigned yet, which must end in the same message as a missing
    // value.
    openCustomerService(config, presenter);
    EXPECT_EQ(presenter.messages, QStringList{kNoChat});

    RemoteConfig remote;
    remote.customerServiceEndpoint = QStringLiteral("salesmartly://https://chat.example/s");
    config.config = remote;
    openCustomerService(config, presenter, UserInfo{}, SubscribeInfo::empty());
    remote.customerServiceEndpoint = QStringLiteral("crisp-id");
    config.config = remote;
    openCustomerService(config, presenter, UserInfo{}, SubscribeInfo::empty());
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(presenter.chats.size(), 2);
    EXPECT_EQ(presenter.chats[0].kind, Kind::salesmartly);
    EXPECT_EQ(presenter.chats[1].kind, Kind::crisp);
    // Both calls pass subscription info, but only the crisp chat receives it: false for
    // salesmartly, then true for crisp.
    EXPECT_EQ(presenter.withSubscription, QList<bool>({false, true}));
}

} // namespace
} // namespace korvel::panel::test
