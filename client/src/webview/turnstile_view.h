#pragma once

// The Turnstile captcha's web views: the dialog and the inline view of pages/account/turnstile.h, in the web
// module.

#include "pages/account/turnstile.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QWebEngineView;

namespace korvel::webview {

// A blank key answers none at once; otherwise a modal dialog (Cancel answers none) closed by the first token.
QCoro::Task<std::optional<QString>> runTessivTurnstileDialog(QWidget* parent, QString siteKey, QString scriptUrl);

// That dialog: the title, the challenge and Cancel. The first token accepts it.
class TessivTurnstileDialog : public QDialog {
    Q_OBJECT

public:
    TessivTurnstileDialog(const QString& siteKey, const QString& scriptUrl, QWidget* parent = nullptr);
    // The first token; none before one came.
    const std::optional<QString>& token() const { return _token; }
    QPushButton* cancelButton() const { return _cancel; }

private:
    std::optional<QString> _token;
    QPushButton* _cancel; // child
};

// The inline view, 72 px high; empty for a blank key. Every token reaches onToken while the view lives.
class TessivTurnstileInline : public QWidget {
    Q_OBJECT

public:
    TessivTurnstileInline(QString siteKey, std::function<void(const QString&)> onToken, QWidget* parent = nullptr,
                          const QString& scriptUrl = QString::fromLatin1(account::kTurnstileScriptUrl));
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

} // namespace korvel::webview
