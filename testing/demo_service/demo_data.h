#pragma once

// The demo service's fixed content: the plans on sale, notices, knowledge articles, the staff's canned answers and
// the subscription's configuration text. Shown to people, so short and plausible; English only.

#include "base/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace korvel::demo {

// A text as the JSON values take it.
inline std::string s(const QString& text) { return text.toStdString(); }

inline constexpr qint64 kGiB = 1024LL * 1024 * 1024;

struct DemoPlan {
    qint64 id = 0;
    QString name;
    qint64 transferGb = 0;
    qint64 deviceLimit = 0;
    QString content; // HTML shown on the plan card
    // Prices in cents by the panel's period names ("month_price", ...); none: not sold for that period.
    std::optional<qint64> month;
    std::optional<qint64> quarter;
    std::optional<qint64> halfYear;
    std::optional<qint64> year;
    std::optional<qint64> onetime;
    std::optional<qint64> reset;
};

QList<DemoPlan> demoPlans();
std::optional<DemoPlan> findPlan(qint64 id);
// The price of a plan for a period name; none when the plan is not sold for it.
std::optional<qint64> priceFor(const DemoPlan& plan, const QString& period);
// Months a period adds to the expiry; 0 for a one-time or reset purchase.
int monthsOf(const QString& period);
// The plan as the panel's plan list shows it.
Json planRow(const DemoPlan& plan, qint64 createdAt);

// The notices, newest first; times relative to nowSecs.
Json demoNotices(qint64 nowSecs);

struct DemoArticle {
    qint64 id = 0;
    QString category;
    QString title;
    QString body; // HTML
};
QList<DemoArticle> demoArticles();

// The support staff's reply to a ticket, picked by the words of its subject and message.
QString staffAnswer(const QString& subject, const QString& message);
// The staff's reply to a commission withdrawal request.
QString withdrawalAnswer(const QString& method);

// The subscription's configuration: twelve named nodes in six countries, a "Proxy" selector, an "Auto" url-test
// group whose test address is on this service (origin), and rules. A nodeCount above twelve adds numbered nodes
// up to that many (for the memory benchmark's large subscription).
QByteArray subscriptionYaml(const QString& origin, int nodeCount = 0);
// The node names of the subscription, in order.
QStringList subscriptionNodeNames(int nodeCount = 0);

} // namespace korvel::demo
