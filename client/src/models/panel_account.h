#pragma once

// The signed-in account and its current subscription as the panel reports them. The readers are tolerant:
// both panel families send numbers as numbers or text, booleans as booleans, numbers or words, and the e-mail in
// different places. Money is in cents, traffic in bytes.

#include "base/record.h"
#include "models/panel_values.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvel {

struct UserInfo {
    QString email;
    QString uuid;
    qint64 balance = 0;
    qint64 commissionBalance = 0;

    // The generated reading, and resolveUserEmailFromPanelJson of the whole object when "email" is empty.
    static UserInfo fromJson(const Json& map);
};
KORVEL_RECORD(UserInfo, KORVEL_FIELD(email).readWith(&trimmedTextForm), KORVEL_FIELD(uuid).readWith(&trimmedTextForm),
              KORVEL_FIELD(balance).readWith(&safeParseIntRequired),
              KORVEL_FIELD(commissionBalance)
                  .key("commission_balance")
                  .alt("commissionBalance")
                  .alt("commission")
                  .readWith(&safeParseIntRequired))

struct UserInfoResponse {
    UserInfo data;

    // Anything but an object gives the empty account.
    static UserInfo readData(const Json& value);
};
KORVEL_RECORD(UserInfoResponse, KORVEL_FIELD(data).readWith(&Self::readData))

struct SubscriptionPlan {
    qint64 id = 0;
    QString name;
    std::optional<qint64> monthPrice;

    // No id, no price and no name (shown as the unknownPlanName text, PanelTexts::planName).
    static SubscriptionPlan empty();
};
KORVEL_RECORD(SubscriptionPlan, KORVEL_FIELD(id).readWith(&safeParseIntRequired),
              KORVEL_FIELD(name).readWith(&textForm),
              KORVEL_FIELD(monthPrice).key("month_price").readWith(&safeParseInt))

struct SubscribeInfo {
    std::optional<qint64> expiredAt; // Unix seconds or milliseconds; none: no expiry
    qint64 u = 0;
    qint64 d = 0;
    qint64 transferEnable = 0; // 0: no quota
    SubscriptionPlan plan;
    std::optional<QString> subscribeUrl;
    std::optional<qint64> resetDay;
    std::optional<qint64> deviceLimit;
    std::optional<qint64> aliveIp;
    bool allowNewPeriod = false; // the next period may be bought before this one ends

    static SubscribeInfo empty();

    bool isExpired(const QDateTime& now) const;
    qint64 remainingTraffic() const { return transferEnable - u - d; } // may be negative
    bool isTrafficExhausted() const { return transferEnable >= 1 && u + d >= transferEnable; }
    // Exhausted, or at most 10 percent left.
    bool isLowOrExhaustedTraffic() const;
    // Not clamped: use beyond the quota gives more than 100.
    double usagePercentage() const;

    // Field readers.
    static std::optional<qint64> readExpiry(const Json& value);
    static SubscriptionPlan readPlan(const Json& value);
    static bool readAllowNewPeriod(const Json& value);
};
KORVEL_RECORD(SubscribeInfo, KORVEL_FIELD(expiredAt).key("expired_at").readWith(&Self::readExpiry),
              KORVEL_FIELD(u).readWith(&safeParseIntRequired), KORVEL_FIELD(d).readWith(&safeParseIntRequired),
              KORVEL_FIELD(transferEnable).key("transfer_enable").readWith(&safeParseIntRequired),
              KORVEL_FIELD(plan).readWith(&Self::readPlan), KORVEL_FIELD(subscribeUrl).key("subscribe_url"),
              KORVEL_FIELD(resetDay).key("reset_day").readWith(&safeParseInt),
              KORVEL_FIELD(deviceLimit).key("device_limit").readWith(&safeParseInt),
              KORVEL_FIELD(aliveIp).key("alive_ip").readWith(&safeParseInt),
              KORVEL_FIELD(allowNewPeriod).key("allow_new_period").readWith(&Self::readAllowNewPeriod))

struct SubscribeResponse {
    SubscribeInfo data = SubscribeInfo::empty();

    // Anything but an object gives SubscribeInfo::empty().
    static SubscribeInfo readData(const Json& value);
};
KORVEL_RECORD(SubscribeResponse, KORVEL_FIELD(data).readWith(&Self::readData))

// The account's e-mail from a panel user row: "email" when it holds an at sign, else an e-mail-like entry of
// "auth_methods" ("authMethods"), else any identifier there, else "identifier" when it holds an at sign, else
// the trimmed "email" as it is.
QString resolveUserEmailFromPanelJson(const Json& map);

} // namespace korvel
