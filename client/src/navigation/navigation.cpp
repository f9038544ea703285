/*
 * Builds the list of top-level page entries, each with its icon, description and the modes it is
 * offered in. The three switches change only an entry's modes and never drop the entry, so
 * positions in the list are the same whichever switches are set. An entry's builder defers to
 * views, so no page widget is made until a builder is called.
 */
#include "navigation/navigation.h"

namespace korvel::navigation {

QList<NavigationItem> Navigation::getItems(const PageViews& views, bool openLogs, bool hasMore, bool hasStore)
{
    using Mode = NavigationItemMode;
    auto item = [&](PageLabel label, const char* icon, std::optional<QString> description, QList<Mode> modes) {
        NavigationItem out;
        out.icon = QString::fromLatin1(icon);
        out.label = label;
        out.description = std::move(description);
        // views is copied into the builder, as the returned list outlives the caller's reference.
        out.builder = [views, label](QWidget* parent) { return views(label, parent); };
        out.keep = true;
        out.modes = std::move(modes);
        return out;
    };
    const QList<Mode> none;
    return {
        item(PageLabel::dashboard, "electric_bolt", std::nullopt, {Mode::mobile, Mode::desktop}),
        item(PageLabel::connections, "ballot", QStringLiteral("connectionsDesc"), {Mode::more}),
        item(PageLabel::resources, "storage", QStringLiteral("resourcesDesc"), {Mode::more}),
        item(PageLabel::logs, "bug_report", QStringLiteral("logsDesc"),
             openLogs ? QList{Mode::desktop, Mode::more} : none),
        item(PageLabel::plans, "store", QStringLiteral("plansDesc"),
             hasStore ? QList{Mode::desktop, Mode::mobile} : none),
        item(PageLabel::more, "explore", QStringLiteral("moreDesc"),
             hasMore ? QList{Mode::desktop, Mode::mobile} : none),
        item(PageLabel::profile, "person", QStringLiteral("profileDesc"), {Mode::desktop, Mode::mobile}),
    };
}

} // namespace korvel::navigation
