#pragma once

// Which notices are shown, which of them address this client, and whether today's notice pop-up was seen.

#include "async/clock.h"
#include "base/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace korvel::storage {
class Preferences;
}

namespace korvel::panel {

// The tags that address this client.
inline const QString kClientNoticeTag = QStringLiteral("VavoViriz");
inline const QString kPopupNoticeTag = QStringLiteral("Drevik");

// The notices whose "show" is true or 1, in the given order.
QList<Json> filterShownNotices(const QList<Json>& notices);
// The shown notices that carry a client tag, newest "created_at" first.
QList<Json> filterNoticesForCurrentClient(const QList<Json>& notices);
// One item of the list equals a client tag exactly.
bool noticeHasClientTag(const Json& tags);

// Today's local date, "yyyy-MM-dd".
QString noticePopupTodayDateString(const Clock& clock = Clock::system());
// "notice_popup_last_read_date", followed by "_" and the trimmed identity when it is not blank.
QString noticePopupLastReadPrefsKey(const QString& identity);
QCoro::Task<bool> hasReadNoticePopupToday(storage::Preferences& preferences, QString identity,
                                          const Clock& clock = Clock::system());
QCoro::Task<> markNoticePopupReadToday(storage::Preferences& preferences, QString identity,
                                       const Clock& clock = Clock::system());

} // namespace korvel::panel
