#pragma once

// The Turnstile captcha in an embedded web view: an inline page that loads Cloudflare's public client script with
// the panel's site key and hands the token it issues to the host handler "cfToken". The dialog waits for one
// token; the inline view reports every token.

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QWebEngineView;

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

// The inline view, 72 px high; empty for a blank key. Every token reaches onToken while the view lives.
class TessivTurnstileInline : public QWidget {
    Q_OBJECT

public:
    TessivTurnstileInline(QString siteKey, std::function<void(const QString&)> onToken, QWidget* parent = nullptr,
                          const QString& scriptUrl = QString::fromLatin1(kTurnstileScriptUrl));
    ~TessivTurnstileInline() override;
    QString siteKey() const { return _siteKey; }
    QWebEngineView* view() const { return _view; }

private:
    QString _siteKey;
    std::function<void(const QString&)> _onToken;
    QWebEngineView* _view = nullptr;
};

// Loads the page into view with a bridge whose handler "cfToken" passes each token on. Exposed for the tests'
// stand-in page.
void installTurnstileBridge(QWebEngineView* view, std::function<void(const QString&)> onToken);

} // namespace korvel::account
