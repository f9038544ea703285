/*
 * Turns account and subscription data into the texts the Crisp and Chatwoot chats receive, and
 * builds the keys their stored state goes under. Values are gathered as a list of pairs and become
 * JSON text through objectOf and compactJson. The attributes from chatwootCustomAttributes fit
 * chatwootMessages, and chatwootConversationFromUrl reads back the parameter that
 * chatwootWidgetUrl writes. The functions keep no account state: the current time is passed in,
 * while fallback words such as the one for no expiry follow the current language.
 */
#include "pages/support/chat_values.h"

#include "l10n/app_localizations.h"
#include "pages/support/customer_service_support.h"
#include "util/format.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace korvel::support {
namespace {

using l10n::texts;

// Encodes the UTF-8 bytes with "-" and "_" in place of "+" and "/", keeping the "=" padding. The
// entry keys are built from this, so a change to the encoding would leave entries stored under the
// old keys unfound.
QString base64Url(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

// Amounts arrive in hundredths: 1234 with the symbol "$" gives "$12.34", and 50 gives "$0.50".
QString money(const QString& symbol, qint64 cents)
{
    return symbol + QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}

QJsonObject objectOf(const ChatValues& values)
{
    QJsonObject object;
    for (const auto& [key, value] : values) {
        // A repeated key replaces the earlier value, and QJsonObject keeps its keys sorted, so the
        // list's order does not carry over into the JSON.
        object.insert(key, value);
    }
    return object;
}

QString compactJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The fallback text stands in only for a missing user; a user with an empty e-mail gets an empty
// name.
QString crispUserName(const std::optional<UserInfo>& userInfo) { return userInfo ? userInfo->email : texts().user(); }

QString crispUserEmail(const std::optional<UserInfo>& userInfo) { return userInfo ? userInfo->email : QString(); }

ChatValues crispSessionData(const QString& appVersion, const std::optional<SubscribeInfo>& subscribeInfo)
{
    ChatValues values{{QStringLiteral("platform"), QStringLiteral("Windows")},
                      {QStringLiteral("app_version"), appVersion}};
    if (!subscribeInfo) {
        return values;
    }
    const SubscribeInfo& info = *subscribeInfo;
    // Traffic used is the sum of both counters: with u at 2 GB, d at 1 GB and a quota of 10 GB,
    // the values below read "3.00 GB" used and "7.00 GB" remaining.
    const qint64 used = info.u + info.d;
    values << qMakePair(QStringLiteral("plan_name"), info.plan.name)
           << qMakePair(QStringLiteral("plan_id"), QString::number(info.plan.id))
           << qMakePair(QStringLiteral("expired_at"), formatCustomerServiceExpiredAt(info.expiredAt))
           << qMakePair(QStringLiteral("transfer_enable"), formatCustomerServiceTraffic(info.transferEnable))
           << qMakePair(QStringLiteral("used_traffic"), formatCustomerServiceTraffic(used))
           << qMakePair(QStringLiteral("remaining_traffic"), formatCustomerServiceTraffic(info.transferEnable - used))
           << qMakePair(QStringLiteral("usage_percentage"),
                        QString::number(info.usagePercentage(), 'f', 2) + QStringLiteral("%"));
    // Without a reset day the key is left out altogether, not sent with an empty value.
    if (info.resetDay) {
        values << qMakePair(QStringLiteral("reset_day"), QString::number(*info.resetDay));
    }
    return values;
}

// The e-mail is part of the key, so two accounts on the same webid keep separate chat states.
QString crispChatCacheKey(const QString& webid, const QString& email)
{
    return QStringLiteral("crisp_chat_state_") + base64Url(webid + u'|' + email);
}

QString crispUploadInfo(const QString& webid, const QString& name, const QString& email, const ChatValues& session)
{
    return compactJson(QJsonObject{{QStringLiteral("webid"), webid},
                                   {QStringLiteral("name"), name},
                                   {QStringLiteral("email"), email},
                                   {QStringLiteral("session_data"), objectOf(session)}});
}

QString chatwootExpiredAt(std::optional<qint64> expiredAt, const QDateTime& now)
{
    if (!expiredAt) {
        return texts().noExpired();
    }
    // The comparison is strict: at the exact second of expiry the date is still shown, and the
    // expired text starts just after it. QDateTime compares instants, so the time zone of now does
    // not matter.
    if (now > dateTimeFromUnixEpoch(*expiredAt)) {
        return texts().expired() + QStringLiteral("!");
    }
    return formatCustomerServiceExpiredAt(expiredAt);
}

ChatValues chatwootCustomAttributes(const std::optional<UserInfo>& userInfo,
                                    const std::optional<SubscribeInfo>& subscribeInfo, const QString& currencySymbol,
                                    const QDateTime& now)
{
    ChatValues values;
    // The platform goes in only with a user, unlike in crispSessionData. With neither user nor
    // subscription the list stays empty, and chatwootMessages then posts no attributes message.
    if (userInfo) {
        values << qMakePair(QStringLiteral("platform"), QStringLiteral("Windows"));
        if (userInfo->balance > 0) {
            values << qMakePair(QStringLiteral("balance"), money(currencySymbol, userInfo->balance));
        }
        if (userInfo->commissionBalance > 0) {
            values << qMakePair(QStringLiteral("commission_balance"),
                                money(currencySymbol, userInfo->commissionBalance));
        }
    }
    if (subscribeInfo) {
        values << qMakePair(QStringLiteral("plan_name"), subscribeInfo->plan.name)
               << qMakePair(QStringLiteral("expired_at"), chatwootExpiredAt(subscribeInfo->expiredAt, now))
               << qMakePair(QStringLiteral("transfer_enable"),
                            formatCustomerServiceTraffic(subscribeInfo->transferEnable))
               << qMakePair(QStringLiteral("used_traffic"),
                            formatCustomerServiceTraffic(subscribeInfo->u + subscribeInfo->d));
    }
    return values;
}

QString chatwootLocale(const QString& localeName)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("zh_CN"), QStringLiteral("zh_CN")}, {QStringLiteral("zh_TW"), QStringLiteral("zh_TW")},
        {QStringLiteral("zh"), QStringLiteral("zh_CN")},    {QStringLiteral("en"), QStringLiteral("en")},
        {QStringLiteral("ja"), QStringLiteral("ja")},       {QStringLiteral("ko"), QStringLiteral("ko")},
        {QStringLiteral("ru"), QStringLiteral("ru")},       {QStringLiteral("vi"), QStringLiteral("vi")},
    };
    QString name = localeName.isEmpty() ? QStringLiteral("en") : localeName;
    // Both separators must look alike before the lookup, since the table's keys use "_": "zh-TW"
    // becomes "zh_TW" and matches directly.
    name.replace(u'-', u'_');
    if (const auto found = table.constFind(name); found != table.constEnd()) {
        return *found;
    }
    // Without an exact match only the language part counts: "ja_JP" is tried as "ja", while
    // "fr_FR" is tried as "fr", is not in the table and ends at "en".
    return table.value(name.section(u'_', 0, 0), QStringLiteral("en"));
}

QString chatwootConversationKey(const QString& baseUrl, const QString& websiteToken,
                                const std::optional<QString>& ownerEmail)
{
    // A missing e-mail and an empty one share the same owner, so both lead to the same stored
    // conversation.
    const QString owner = ownerEmail && !ownerEmail->isEmpty() ? *ownerEmail : QStringLiteral("anonymous");
    return QStringLiteral("chatwoot_conversation_") + base64Url(baseUrl + u'|' + websiteToken + u'|' + owner);
}

QUrl chatwootWidgetUrl(const QString& baseUrl, const QString& websiteToken, const QString& locale,
                       const std::optional<QString>& conversationToken)
{
    QUrl url(baseUrl + QStringLiteral("/widget"));
    // Values are percent-encoded before joining, so a "&" or "=" inside a token cannot split the
    // query: "a&b" is written as "a%26b".
    const auto pair = [](const char* key, const QString& value) {
        return QString::fromLatin1(key) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    QStringList items{pair("website_token", websiteToken), pair("locale", locale)};
    // An empty token counts as none, and the parameter is then absent from the address.
    if (conversationToken && !conversationToken->isEmpty()) {
        items << pair("cw_conversation", *conversationToken);
    }
    url.setQuery(items.join(u'&'));
    return url;
}

QStringList chatwootMessages(const std::optional<UserInfo>& userInfo, const QString& locale,
                             const ChatValues& customAttributes)
{
    const QString prefix = QStringLiteral("chatwoot-widget:");
    QStringList messages;
    // The e-mail serves as the identifier, so a user without one gets no set-user message. The
    // name is the part before the "@", or the whole text when there is no "@".
    if (userInfo && !userInfo->email.isEmpty()) {
        const QString email = userInfo->email;
        messages << prefix
                        + compactJson(QJsonObject{
                            {QStringLiteral("event"), QStringLiteral("set-user")},
                            {QStringLiteral("identifier"), email},
                            {QStringLiteral("user"), QJsonObject{{QStringLiteral("name"), email.section(u'@', 0, 0)},
                                                                 {QStringLiteral("email"), email}}}});
    }
    // The locale message is posted with or without a user, after set-user and before the
    // attributes.
    messages << prefix
                    + compactJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("set-locale")},
                                              {QStringLiteral("locale"), locale}});
    if (!customAttributes.isEmpty()) {
        messages << prefix
                        + compactJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("set-custom-attributes")},
                                                  {QStringLiteral("customAttributes"), objectOf(customAttributes)}});
    }
    return messages;
}

QString chatwootConversationFromUrl(const QUrl& url)
{
    // FullyDecoded undoes the percent-encoding chatwootWidgetUrl applies, so "a%26b" comes back as
    // "a&b".
    return QUrlQuery(url).queryItemValue(QStringLiteral("cw_conversation"), QUrl::FullyDecoded);
}

std::optional<QString> usableConversationToken(const QString& value)
{
    const QString trimmed = value.trimmed();
    // Both bounds are inclusive and apply after trimming: 8 characters pass and 7 do not. The
    // caller gets the trimmed text.
    if (trimmed.isEmpty() || trimmed == QLatin1String("null") || trimmed.size() < 8 || trimmed.size() > 512) {
        return std::nullopt;
    }
    return trimmed;
}

} // namespace korvel::support
