/*
 * Loads the notices for the notice centre and reads single fields out of their JSON for display.
 * fetchNotices() drives a load: it starts fetchShownNotices(), awaits it through callPanel(),
 * stores the list or the error and emits changed() both before the wait and after it. Views read
 * the getters on that signal. Expansion is kept by list index, so it only has meaning for the list
 * it was set on. The static helpers use no controller state.
 */
#include "pages/support/notice_controller.h"

#include "l10n/app_localizations.h"
#include "pages/screen/panel_call.h"
#include "pages/support/support_texts.h"
#include "panel/api_service.h"
#include "panel/notice_client.h"
#include "richtext/rich_html.h"
#include "util/format.h"

#include <QPointer>
#include <QRegularExpression>

namespace korvel::support {

NoticeController::NoticeController(panel::ApiService& api, std::function<QCoro::Task<>()> refreshClientNotices,
                                   Clock& clock, QObject* parent)
    : QObject(parent), _api(api), _refreshClientNotices(std::move(refreshClientNotices)), _clock(clock)
{
}

QCoro::Task<QList<Json>> NoticeController::fetchShownNotices(bool forceRefresh)
{
    // The controller can be destroyed while the refresh is awaited, so self is tested before _api
    // is touched. The refresh has to finish first for the list fetched after it to be the new one.
    const QPointer self(this);
    if (forceRefresh && _refreshClientNotices) {
        co_await _refreshClientNotices();
    }
    if (!self) {
        co_return QList<Json>();
    }
    const QList<Json> all = co_await _api.fetchNotices(false);
    co_return panel::filterShownNotices(all);
}

QCoro::Task<> NoticeController::fetchNotices(bool forceRefresh)
{
    const qint64 now = _clock.nowMs();
    // With a refresh at 10,000 ms, another at 11,999 is refused and one at 12,000 runs. A refused
    // try leaves the stamp alone, so repeated tries don't extend the wait, while a refresh that
    // later fails still counts. The first, unforced load sets no stamp.
    if (forceRefresh && _lastRefreshMs && now - *_lastRefreshMs < kRefreshWindowMs) {
        emit snackBar(l10n::currentAppLocalizations().noRefresh());
        co_return;
    }
    if (forceRefresh) {
        _lastRefreshMs = now;
    }
    // The loading state is only for an empty list; otherwise the old notices stay up during the
    // call.
    _isLoading = _notices.isEmpty();
    _error.reset();
    _isRefreshing = forceRefresh;
    emit changed();

    screen::PanelCallSetup setup;
    setup.doing = QStringLiteral("the notices");
    QCoro::Task<QList<Json>> call = fetchShownNotices(forceRefresh);
    screen::PanelReply<QList<Json>> reply = co_await screen::callPanel(this, std::move(call), setup);
    if (reply.gone()) {
        co_return;
    }
    if (reply.failed()) {
        _error = reply.error;
    } else {
        _notices = std::move(*reply.value);
        // Index 2 may be another notice in the new list, so the old states can't carry over. A
        // failed load keeps both the list and its states.
        _expandedStates.clear();
    }
    _isLoading = false;
    _isRefreshing = false;
    emit changed();
}

void NoticeController::toggleExpanded(int index)
{
    _expandedStates[index] = !isExpanded(index);
    emit changed();
}

QString NoticeController::titleOf(const Json& notice)
{
    // The tests run in this order because reading a missing key from a const JSON object is
    // undefined.
    if (notice.is_object() && notice.contains("title") && notice["title"].is_string()) {
        return qstr(notice["title"]);
    }
    return l10n::currentAppLocalizations().noticeCenter();
}

std::optional<QString> NoticeController::dateOf(const Json& notice)
{
    if (!notice.is_object() || !notice.contains("created_at") || !notice["created_at"].is_number()) {
        return std::nullopt;
    }
    // A fractional timestamp is cut to whole seconds. The day is the viewer's: 23:30 UTC falls on
    // the next date at UTC+2.
    const QDateTime time = dateTimeFromUnixEpoch(notice["created_at"].get<qint64>());
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString NoticeController::contentOf(const Json& notice)
{
    return notice.is_object() && notice.contains("content") && notice["content"].is_string() ? qstr(notice["content"])
                                                                                             : QString();
}

QString NoticeController::imageOf(const Json& notice)
{
    return notice.is_object() && notice.contains("img_url") && notice["img_url"].is_string() ? qstr(notice["img_url"])
                                                                                             : QString();
}

bool NoticeController::isMarkdownContent(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        return false;
    }
    // Compiled once, on first use. Multiline mode lets ^ and $ match at each line, so a "# News"
    // on the second line is enough; "#News" is no heading, as the pattern wants whitespace after
    // the marks.
    static const QList<QRegularExpression> patterns = [] {
        const QStringList sources{
            QStringLiteral(R"(^#{1,6}\s)"),
            QStringLiteral(R"(\*\*.*\*\*)"),
            QStringLiteral(R"(\*[^*\n]+\*)"),
            QStringLiteral(R"(\[.*?\]\(.*?\))"),
            QStringLiteral(R"(!\[.*?\]\(.*?\))"),
            QStringLiteral(R"(^[-*+]\s)"),
            QStringLiteral(R"(^\d+\.\s)"),
            QStringLiteral(R"(^---+$)"),
            QStringLiteral("^```"),
            QStringLiteral("`[^`]+`"),
            QStringLiteral(R"(^>\s)"),
            QStringLiteral(R"(^\|.*\|$)"),
        };
        QList<QRegularExpression> compiled;
        for (const QString& source : sources) {
            compiled << QRegularExpression(source, QRegularExpression::MultilineOption);
        }
        return compiled;
    }();
    for (const QRegularExpression& pattern : patterns) {
        if (pattern.match(text).hasMatch()) {
            return true;
        }
    }
    return false;
}

QString NoticeController::contentHtml(const QString& body)
{
    if (isMarkdownContent(body)) {
        return richtext::markdownToHtml(body);
    }
    // A letter must follow the bracket, so "3 < 5" stays plain text. Markdown is tested before
    // this, so HTML that also holds **bold** goes through the converter.
    static const QRegularExpression tag(QStringLiteral(R"(<[a-zA-Z][\s\S]*?>)"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (tag.match(body).hasMatch()) {
        return body;
    }
    return QStringLiteral("<p>") + body + QStringLiteral("</p>");
}

} // namespace korvel::support
