/*
 * Turns the panel's numeric codes, times and failures into the texts the user reads. The
 * localizations are looked up anew in each function, so a changed language applies from the next
 * call, but texts already handed out stay as they were.
 */
#include "pages/support/support_texts.h"

#include "pages/screen/panel_call.h"
#include "l10n/app_localizations.h"
#include "l10n/labelled.h"
#include "util/format.h"

namespace korvel::support {

QString ticketStatusText(qint64 status)
{
    const auto& l = l10n::currentAppLocalizations();
    switch (status) {
    case 0:
        return l.ticketStatusPending();
    case 1:
        return l.ticketStatusClosed();
    case 2:
        return l.ticketStatusProcessed();
    default:
        return l.unknown();
    }
}

QString ticketLevelText(qint64 level)
{
    const auto& l = l10n::currentAppLocalizations();
    switch (level) {
    case 0:
        return l.low();
    case 1:
        return l.medium();
    case 2:
        return l.high();
    default:
        return l.unknown();
    }
}

QString ticketPriorityLabel(qint64 level)
{
    return l10n::labelled(l10n::currentAppLocalizations().priority(), ticketLevelText(level));
}

QString formatPanelTime(qint64 value)
{
    const QDateTime time = dateTimeFromUnixEpoch(value);
    // A value that gives no valid date gets an error text here; formatting it would give an empty
    // string.
    if (!time.isValid()) {
        return l10n::currentAppLocalizations().timeError();
    }
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString formatPanelTimeOrUnknown(qint64 value)
{
    // Tested before the conversion, because 0 is itself a valid epoch value and would show as a
    // date around the start of 1970.
    if (value <= 0) {
        return l10n::currentAppLocalizations().unknownTime();
    }
    return formatPanelTime(value);
}

QString failureText(const std::exception_ptr& failure)
{
    return screen::panelFailureText(failure, QStringLiteral("a support request"));
}

} // namespace korvel::support
