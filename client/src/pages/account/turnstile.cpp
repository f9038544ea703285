/*
 * Turns a site key into a captcha page and a page's handler call back into a token, and passes
 * requests for a view on to functions that the web module registers. The dialog and the inline
 * view look their function up when called and have a fallback of their own for when it is not
 * there: no token for the dialog, a text label for the inline view.
 */
#include "pages/account/turnstile.h"

#include "l10n/app_localizations.h"
#include "ui/web_module.h"

#include <QDebug>
#include <QLabel>

namespace korvel::account {
namespace {

// Works through the text one character at a time, so the ampersand of an entity just written is
// not escaped again: a&"b becomes a&amp;&quot;b.
QString htmlAttribute(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString tessivTurnstileHtml(const QString& siteKey, const QString& scriptUrl)
{
    // Both values go into one arg call, which fills the markers in a single pass. With two chained
    // calls, a "%2F" in the script address would have its "%2" replaced by the key.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
                          "<script src=\"%1\" async defer></script>\n"
                          "<style>body{margin:0;padding:8px;font-family:system-ui;background:transparent;}</style>\n"
                          "</head>\n<body>\n"
                          "<div class=\"cf-turnstile\" data-sitekey=\"%2\" data-callback=\"onTsOk\"></div>\n"
                          "<script>\n"
                          "function onTsOk(token) {\n"
                          "  try {\n"
                          "    if (window.korvelBridge && window.korvelBridge.callHandler) {\n"
                          "      window.korvelBridge.callHandler('cfToken', token);\n"
                          "    }\n"
                          "  } catch (e) {}\n"
                          "}\n"
                          "</script>\n"
                          "</body>\n</html>\n")
        .arg(htmlAttribute(scriptUrl), htmlAttribute(siteKey.trimmed()));
}

std::optional<QString> turnstileTokenFromArguments(const QVariantList& arguments)
{
    if (arguments.isEmpty()) {
        return std::nullopt;
    }
    const QVariant& first = arguments.first();
    if (!first.isValid() || first.isNull()) {
        return std::nullopt;
    }
    const QString token = first.toString();
    // A value that has no text form also converts to an empty string and ends here.
    if (token.isEmpty()) {
        return std::nullopt;
    }
    return token;
}

QCoro::Task<std::optional<QString>> showTessivTurnstileDialog(QWidget* parent, QString siteKey, QString scriptUrl)
{
    if (siteKey.trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    auto* run = ui::moduleFunction(kTurnstileDialogFunction);
    if (!run) {
        // As if cancelled: the sign-in asks again on the next attempt.
        co_return std::nullopt;
    }
    co_return co_await run(parent, std::move(siteKey), std::move(scriptUrl));
}

QWidget* createTessivTurnstileInline(QString siteKey, std::function<void(const QString&)> onToken, QWidget* parent,
                                     QString scriptUrl)
{
    // Without the registered factory the caller still gets a widget owned by parent, but onToken
    // is dropped and no token will come.
    if (auto* make = ui::moduleFunction(kTurnstileInlineFactory)) {
        return make(std::move(siteKey), std::move(onToken), parent, std::move(scriptUrl));
    }
    auto* unavailable = new QLabel(l10n::currentAppLocalizations().webView2NotInstalledDesc(), parent);
    unavailable->setWordWrap(true);
    return unavailable;
}

} // namespace korvel::account
