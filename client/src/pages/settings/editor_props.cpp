/*
 * Holds the parts of the script editor that work without its editing component: a text search with
 * a current match, the two colour palettes, the check of an import address and the callbacks a
 * page uses to reach the network, dialogs and files. The address check guards the input dialog,
 * and the download checks the scheme again on the address that answered. The page itself is made
 * by a function looked up in the editor module, so a caller must be ready for a null page.
 */
#include "pages/settings/editor_props.h"

#include "app/global_state.h"
#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "panel/request.h"
#include "ui/web_module.h"
#include "widgets/input_dialog.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QUrl>

namespace korvel::settings {

using l10n::currentAppLocalizations;

namespace {

// Longest import address the dialog accepts.
constexpr int kUrlMaxLength = 2048;

// Turns every unsuccessful answer into an exception, so the caller gets either the text or an
// error. Only 200 to 299 pass: a 304 or a 404 throws with its number in the message.
QCoro::Task<QString> fetchText(panel::Request* request, QString url)
{
    QCoro::Task<panel::HttpResponse> asked = request->getTextResponseForUrl(url);
    const panel::HttpResponse response = co_await asked;
    // A redirect must not lead off https either.
    if (response.statusCode < 200 || response.statusCode >= 300) {
        throw Error(QStringLiteral("HTTP %1").arg(response.statusCode));
    }
    if (response.url.isValid() && response.url.scheme() != QStringLiteral("https")) {
        throw Error(currentAppLocalizations().httpsUrlTip(currentAppLocalizations().url()));
    }
    co_return response.text();
}

// Yields the address typed, or none when the dialog gives no value. The dialog runs importUrlError
// on the text, so a plain http address is refused there, before a download is tried.
QCoro::Task<std::optional<QString>> askImportUrl(app::GlobalState* state)
{
    const auto& l = currentAppLocalizations();
    widgets::InputDialogProps props;
    props.title = l.import();
    props.labelText = l.url();
    props.maxLength = kUrlMaxLength;
    props.validator = [](const QString& text) { return importUrlError(text); };
    QCoro::Task<std::optional<QString>> shown = widgets::showInputDialog(*state, std::move(props));
    const std::optional<QString> value = co_await shown;
    co_return value;
}

} // namespace

// After Atom's One Light and One Dark, with the greys, greens and blues darkened (light) or lightened (dark) to
// reach 4.5:1: comments and line numbers are text to read too.
const EditorPalette& editorPalette(bool dark)
{
    // Values follow the field order of EditorPalette, from paper to gutter. They are plain
    // positions, so a field inserted there shifts every colour after it. Being static, both
    // palettes can be returned by reference.
    static constexpr EditorPalette kLight{0xFFFAFAFA, 0xFFF0F0F1, 0xFFD4DEF5, 0xFF383A42, 0xFF686B75,
                                          0xFFA626A4, 0xFF3B7A3A, 0xFF875C00, 0xFF2D62D6, 0xFF6A6B71};
    static constexpr EditorPalette kDark{0xFF282C34, 0xFF2F343E, 0xFF364053, 0xFFABB2BF, 0xFF9AA0AA,
                                         0xFFD28AE8, 0xFF98C379, 0xFFD19A66, 0xFF61AFEF, 0xFF9AA0AA};
    return dark ? kDark : kLight;
}

// The old result is dropped first, so an empty query, an invalid pattern or a text without matches
// all end with no current match.
void EditorFind::search(const QString& text, const QString& query, bool caseSensitive, bool regex, int from)
{
    _matches.clear();
    _current.reset();
    if (query.isEmpty()) {
        return;
    }
    if (regex) {
        QRegularExpression pattern(query, caseSensitive ? QRegularExpression::NoPatternOption
                                                        : QRegularExpression::CaseInsensitiveOption);
        if (!pattern.isValid()) {
            return;
        }
        auto it = pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // A pattern can match nothing at all: a* on "baa" also matches emptily around the
            // "aa". Such matches have nothing to select and are left out, which leaves start 1,
            // length 2.
            if (m.capturedLength() > 0) {
                _matches << Match{static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength())};
            }
        }
    } else {
        const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // The search goes on after the end of a match, so matches never overlap: "aa" in "aaaa" is
        // found at 0 and 2, not at 1.
        for (qsizetype at = text.indexOf(query, 0, cs); at >= 0; at = text.indexOf(query, at + query.size(), cs)) {
            _matches << Match{static_cast<int>(at), static_cast<int>(query.size())};
        }
    }
    if (_matches.isEmpty()) {
        return;
    }
    // The first match is the fallback when none starts at or after from, so the search wraps. With
    // starts 2, 10 and 20, from 11 picks the third and from 25 the first.
    _current = 0;
    for (int i = 0; i < _matches.size(); ++i) {
        if (_matches[i].start >= from) {
            _current = i;
            break;
        }
    }
}

// Wraps from the last match to the first; without a result it does nothing, which also avoids a
// modulo by zero.
void EditorFind::next()
{
    if (_current) {
        _current = (*_current + 1) % _matches.size();
    }
}

void EditorFind::previous()
{
    if (_current) {
        // Adding the size first keeps the number from going negative: at index 0 of 3 this is (0 +
        // 3 - 1) % 3 = 2, the last match.
        _current = (*_current + _matches.size() - 1) % _matches.size();
    }
}

QString EditorFind::label() const
{
    if (!_current) {
        return currentAppLocalizations().none();
    }
    return QStringLiteral("%1/%2").arg(*_current + 1).arg(_matches.size());
}

std::optional<QString> importUrlError(const QString& text)
{
    const auto& l = currentAppLocalizations();
    if (text.isEmpty()) {
        return l.emptyTip(l.value());
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!text.startsWith(QStringLiteral("https://")) || !url.isValid() || url.host().isEmpty()) {
        return l.httpsUrlTip(l.value());
    }
    return std::nullopt;
}

// A null request leaves fetch as it was, and a null state leaves askUrl and notify, so a page must
// check them before a call. The callbacks keep the raw pointers, which must outlive the props.
void fillEditorServices(EditorProps& props, app::GlobalState* state, panel::Request* request, QString downloadDir)
{
    if (request) {
        // The lambda only forwards to a coroutine that holds its own copies of the arguments, so a
        // download under way does not depend on the lambda still existing.
        props.fetch = [request](QString url) { return fetchText(request, std::move(url)); };
    }
    if (state) {
        props.askUrl = [state] { return askImportUrl(state); };
        props.notify = [state](const QString& text) { state->showNotifier(text); };
    }
    props.pickFile = [downloadDir]() -> QCoro::Task<std::optional<QString>> {
        const QString path = QFileDialog::getOpenFileName(nullptr, QString(), downloadDir);
        // The dialog reports a cancel as an empty path, which becomes none here.
        co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
}

// Asks the module for its factory and passes everything on. Without a factory it returns null, and
// onClose is never called.
QWidget* makeEditorPage(EditorProps props, std::function<void(QWidget*)> onClose, QWidget* parent)
{
    auto* make = ui::moduleFunction(kEditorPageFactory);
    return make ? make(std::move(props), std::move(onClose), parent) : nullptr;
}

} // namespace korvel::settings
