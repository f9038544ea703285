#pragma once

// The Turnstile captcha in an embedded web view: an inline page that loads Cloudflare's public client script with
// the panel's site key and hands the token it issues to the host handler "cfToken". The dialog waits for one
// token; the inline view reports every token. The views themselves are in the web module (webview/turnstile_view.h).

#include "ui/web_module.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvel::account {

inline constexpr int kTurnstileInlineHeight = 72;

// Cloudflare's public client script for implicit rendering.
inline const char* const kTurnstileScriptUrl = "https://challenges.cloudflare.com/turnstile/v0/api.js";

// The page for the site key (trimmed, escaped for a double-quoted attribute); tests give a stand-in script.
QString tessivTurnstileHtml(const QString& siteKey,
                            const QString& scriptUrl = QString::fromLatin1(kTurnstileScriptUrl));

// The token of a handler call: the first argument's text, none for no argument, null or an empty text.
std::optional<QString> turnstileTokenFromArguments(const QVariantList& arguments);

// A blank key answers none at once; otherwise a modal dialog (Cancel answers none) closed by the first token.
QCoro::Task<std::optional<QString>> showTessivTurnstileDialog(
    QWidget* parent, QString siteKey, QString scriptUrl = QString::fromLatin1(kTurnstileScriptUrl));

// The inline view, 72 px high, made by the web module; empty for a blank key. Every token reaches onToken while
// the view lives.
QWidget* createTessivTurnstileInline(QString siteKey, std::function<void(const QString&)> onToken, QWidget* parent,
                                     QString scriptUrl = QString::fromLatin1(kTurnstileScriptUrl));

// What the web module registers for the two calls above.
using TurnstileDialogFunction = QCoro::Task<std::optional<QString>>(QWidget* parent, QString siteKey,
                                                                    QString scriptUrl);
using TurnstileInlineFactory = QWidget*(QString siteKey, std::function<void(const QString&)> onToken, QWidget* parent,
                                        QString scriptUrl);
inline constexpr ui::ModuleFunction<TurnstileDialogFunction> kTurnstileDialogFunction{ui::Module::web,
                                                                                      "account.turnstileDialog"};
inline constexpr ui::ModuleFunction<TurnstileInlineFactory> kTurnstileInlineFactory{ui::Module::web,
                                                                                    "account.turnstileInline"};

} // namespace korvel::account
