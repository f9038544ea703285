#pragma once

// The three chat pages and the Chatwoot profiles live with the web views in the web module; these are the
// signatures the module registers them under, and the calls the client makes without loading it.

#include "models/panel_account.h"
#include "pages/support/chat_env.h"
#include "ui/web_module.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace korvel::support {

using CrispPageFactory = QWidget*(const ChatEnv& env, const std::optional<UserInfo>& userInfo,
                                  const std::optional<SubscribeInfo>& subscribeInfo, bool bare, QWidget* parent);
using ChatwootPageFactory = QWidget*(const ChatEnv& env, const QString& baseUrl, const QString& websiteToken,
                                     const std::optional<UserInfo>& userInfo,
                                     const std::optional<SubscribeInfo>& subscribeInfo, bool bare, QWidget* parent);
using SalesmartlyPageFactory = QWidget*(const ChatEnv& env, const QUrl& address,
                                        const std::optional<UserInfo>& userInfo, bool bare, QWidget* parent);
using ChatwootProfilesCall = void(const QString& homeDir);

inline constexpr ui::ModuleFunction<CrispPageFactory> kCrispPageFactory{ui::Module::web, "support.crispPage"};
inline constexpr ui::ModuleFunction<ChatwootPageFactory> kChatwootPageFactory{ui::Module::web, "support.chatwootPage"};
inline constexpr ui::ModuleFunction<SalesmartlyPageFactory> kSalesmartlyPageFactory{ui::Module::web,
                                                                                    "support.salesmartlyPage"};
inline constexpr ui::ModuleFunction<ChatwootProfilesCall> kChatwootProfilesSweep{ui::Module::web,
                                                                                 "support.chatwootSweep"};
inline constexpr ui::ModuleFunction<ChatwootProfilesCall> kChatwootProfilesClear{ui::Module::web,
                                                                                 "support.chatwootClear"};

// The chat page address is one the client may load: https with a host and no user information.
bool isAllowedSalesmartlyAddress(const QUrl& url);

// Removes what the Chatwoot folder under homeDir holds, but for the entries at the absolute paths in keep.
void removeChatwootFolderContent(const QString& homeDir, const QSet<QString>& keep = {});

// For the client's start: removes from the Chatwoot folder what no living profile uses. Before any chat of this
// run no profile lives, so the whole folder's content goes without the web engine.
void sweepChatwootProfiles(const QString& homeDir);
// Sign-out: drops the living Chatwoot profile (a chat made one in this run) and removes the rest of the folder.
void clearChatwootProfiles(const QString& homeDir);

} // namespace korvel::support
