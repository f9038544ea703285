/*
 * Picks the notices meant for this client and remembers whether the pop-up was seen today, as one
 * stored date per identity. The filters read raw JSON, and a missing or mistyped field makes a
 * notice hidden, untagged or dated 0 instead of failing. The two pop-up tasks share one key and
 * one date format, since one compares what the other wrote.
 */
#include "panel/notice_client.h"

#include "base/errors.h"
#include "storage/preferences.h"

#include <algorithm>

namespace korvel::panel {
namespace {

bool isShown(const Json& notice)
{
    if (!notice.is_object()) {
        return false;
    }
    const auto it = notice.find("show");
    if (it == notice.end()) {
        return false;
    }
    // Beside true only the integer 1 counts: 1.0, 2 and the text "1" leave the notice hidden.
    return (it->is_boolean() && it->get<bool>()) || (it->is_number_integer() && it->get<qint64>() == 1);
}

qint64 createdAt(const Json& notice)
{
    const auto it = notice.find("created_at");
    return it != notice.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

} // namespace

QList<Json> filterShownNotices(const QList<Json>& notices)
{
    QList<Json> shown;
    std::copy_if(notices.begin(), notices.end(), std::back_inserter(shown), isShown);
    return shown;
}

QList<Json> filterNoticesForCurrentClient(const QList<Json>& notices)
{
    QList<Json> mine;
    for (const Json& notice : notices) {
        if (isShown(notice) && noticeHasClientTag(notice.contains("tags") ? notice["tags"] : Json())) {
            mine.append(notice);
        }
    }
    // Stable, so equal times keep their given order: times 5, 9, 5 come out as 9, the first 5, the
    // second 5.
    std::stable_sort(mine.begin(), mine.end(),
                     [](const Json& a, const Json& b) { return createdAt(a) > createdAt(b); });
    return mine;
}

bool noticeHasClientTag(const Json& tags)
{
    if (!tags.is_array()) {
        return false;
    }
    return std::any_of(tags.begin(), tags.end(), [](const Json& tag) {
        if (tag.is_null()) {
            return false;
        }
        const QString text = jsonValueText(tag);
        return text == kClientNoticeTag || text == kPopupNoticeTag;
    });
}

QString noticePopupTodayDateString(const Clock& clock)
{
    return clock.now().toLocalTime().toString(Qt::ISODate).left(10);
}

QString noticePopupLastReadPrefsKey(const QString& identity)
{
    const QString trimmed = identity.trimmed();
    const QString key = QStringLiteral("notice_popup_last_read_date");
    return trimmed.isEmpty() ? key : key + u'_' + trimmed;
}

// The identity is taken by value so that it lives through the suspension; preferences and clock
// are references and must outlive the task.
QCoro::Task<bool> hasReadNoticePopupToday(storage::Preferences& preferences, QString identity, const Clock& clock)
{
    const std::optional<QString> stored = co_await preferences.getString(noticePopupLastReadPrefsKey(identity));
    // No stored date means unread, and an older date simply fails the comparison, so nothing has
    // to be cleared at midnight.
    co_return stored&&* stored == noticePopupTodayDateString(clock);
}

QCoro::Task<> markNoticePopupReadToday(storage::Preferences& preferences, QString identity, const Clock& clock)
{
    const bool stored =
        co_await preferences.setString(noticePopupLastReadPrefsKey(identity), noticePopupTodayDateString(clock));
    if (!stored) {
        throw StateError(QStringLiteral("The preference store did not keep the notice pop-up date"));
    }
}

} // namespace korvel::panel
