#pragma once

// What the demo service remembers while it runs: the demo account, its sessions, orders, tickets and invite codes.
// Held in memory only; every route reads and changes this one record.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace korvel::demo {

struct DemoOrder {
    QString tradeNo;
    qint64 planId = 0; // 0 for a balance top-up
    QString period;    // a price name ("month_price"), or "deposit"
    qint64 type = 1;   // 1 new, 2 renewal, 3 change of plan, 4 traffic reset, 9 top-up
    qint64 totalAmount = 0;
    qint64 discountAmount = 0;
    std::optional<qint64> couponId;
    std::optional<qint64> paymentId;
    qint64 status = 0; // 0 waiting, 1 opening, 2 cancelled, 3 completed
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    std::optional<qint64> paidAt;
};

struct DemoTicketMessage {
    qint64 id = 0;
    bool isMe = false;
    QString message;
    qint64 createdAt = 0;
    // The staff's answers appear a moment after the user wrote, on the service's clock.
    qint64 visibleAtMs = 0;
};

struct DemoTicket {
    qint64 id = 0;
    QString subject;
    qint64 level = 0;
    qint64 status = 0; // 0 open, 1 closed
    qint64 createdAt = 0;
    QList<DemoTicketMessage> messages;
};

struct DemoInviteCode {
    qint64 id = 0;
    QString code;
    qint64 pv = 0;
    qint64 createdAt = 0;
};

struct DemoState {
    qint64 userId = 1;
    // The account signed in last: the demo keeps one set of data, which every account it knows shares.
    QString email;
    // The password of each account that can sign in, by its e-mail in lower case: the demo's own and each one
    // registered.
    QMap<QString, QString> passwords;
    // The code each address was sent last; a registration or reset for the address must carry it, once.
    QMap<QString, QString> emailCodes;
    qint64 nextEmailCode = 135'790;
    QString uuid = QStringLiteral("3b0d6c3e-6a1f-4d7e-9a51-5d1e0c2b8f47");
    // Every token handed out while the service runs stays valid, so a client that restarts stays signed in.
    QSet<QString> tokens;
    QString subscribeToken;
    qint64 createdAt = 0;

    // The plan in force (0: none) and its usage; traffic in bytes, times in Unix seconds, money in cents.
    qint64 planId = 0;
    qint64 upload = 0;
    qint64 download = 0;
    qint64 transferEnable = 0;
    std::optional<qint64> expiredAt;
    qint64 balance = 0;
    qint64 commissionBalance = 0;
    qint64 totalCommission = 0;
    qint64 invitedUsers = 0;
    QString lastCheckInDay; // "yyyy-MM-dd" in UTC
    bool giftCardRedeemed = false;
    // Nodes of the subscription; twelve at the least.
    int proxyCount = 0;

    QList<DemoOrder> orders;
    QList<DemoTicket> tickets;
    QList<DemoInviteCode> inviteCodes;
    qint64 nextOrderSerial = 1;
    qint64 nextTicketId = 1;
    qint64 nextMessageId = 1;
    qint64 nextInviteId = 1;

    DemoOrder* findOrder(const QString& tradeNo);
    DemoTicket* findTicket(qint64 id);
};

} // namespace korvel::demo
