#pragma once

// What the chat pages hand to the chat services and where they keep it: the Crisp user data and session values,
// the Chatwoot custom attributes, chat language, page address and posted messages, and the keys of the encrypted
// entries that hold the chats' state.

#include "models/panel_account.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace korvel::support {

// Ordered text pairs: the order is what the chat service is given.
using ChatValues = QList<QPair<QString, QString>>;

// Crisp: the nickname (the e-mail, or the "User" text without a user) and the e-mail ("" without a user).
QString crispUserName(const std::optional<UserInfo>& userInfo);
QString crispUserEmail(const std::optional<UserInfo>& userInfo);
// Crisp: the session values, platform and version always, the subscription's values with one.
ChatValues crispSessionData(const QString& appVersion, const std::optional<SubscribeInfo>& subscribeInfo);
// "crisp_chat_state_" + base64url(webid + "|" + email).
QString crispChatCacheKey(const QString& webid, const QString& email);
// The Crisp page's bridge answer to UploadInfo: JSON text of webid, name, email and session_data.
QString crispUploadInfo(const QString& webid, const QString& name, const QString& email, const ChatValues& session);

// Chatwoot: the expiry, "Expired!" once past, "Infinite" without one.
QString chatwootExpiredAt(std::optional<qint64> expiredAt, const QDateTime& now);
// Chatwoot: the account values; balances only above 0, with the currency symbol.
ChatValues chatwootCustomAttributes(const std::optional<UserInfo>& userInfo,
                                    const std::optional<SubscribeInfo>& subscribeInfo, const QString& currencySymbol,
                                    const QDateTime& now);
// Chatwoot: the chat's language for a locale name ("zh-Hant-TW" and "zh_Hant_TW" both end at "zh_CN").
QString chatwootLocale(const QString& localeName);
// "chatwoot_conversation_" + base64url(base + "|" + token + "|" + owner); owner "anonymous" without an e-mail.
QString chatwootConversationKey(const QString& baseUrl, const QString& websiteToken,
                                const std::optional<QString>& ownerEmail);
// base + "/widget" with website_token, locale and, when known, cw_conversation.
QUrl chatwootWidgetUrl(const QString& baseUrl, const QString& websiteToken, const QString& locale,
                       const std::optional<QString>& conversationToken);
// The messages posted into the chat page, each "chatwoot-widget:" + JSON: set-user (with a user with an e-mail),
// set-locale, set-custom-attributes (when there are any).
QStringList chatwootMessages(const std::optional<UserInfo>& userInfo, const QString& locale,
                             const ChatValues& customAttributes);
// The cw_conversation value of a page address; empty when none.
QString chatwootConversationFromUrl(const QUrl& url);
// A harvested value is a token when, trimmed, it is 8 to 512 characters and not "null".
std::optional<QString> usableConversationToken(const QString& value);

} // namespace korvel::support
