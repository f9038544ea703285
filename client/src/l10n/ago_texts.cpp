/*
 * Builds the relative-age texts from getters that each hold their own copy of l, so they may
 * outlive the argument.
 */
#include "l10n/ago_texts.h"

namespace korvel::l10n {

date_ext::AgoTexts agoTexts(const AppLocalizations& l)
{
    return date_ext::AgoTexts{
        [l](qint64 n) { return l.yearsAgo(n); },   [l](qint64 n) { return l.monthsAgo(n); },
        [l](qint64 n) { return l.daysAgo(n); },    [l](qint64 n) { return l.hoursAgo(n); },
        [l](qint64 n) { return l.minutesAgo(n); }, l.justNow(),
    };
}

} // namespace korvel::l10n
