#pragma once

// A container whose profiles come from a fixed list instead of the database, with helpers that set the setting
// and run-time notifiers and count what a watcher is told.

#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"
#include "state/container.h"

#include <QObject>

#include <memory>

namespace korvel::providers::testing {

class FixedProfiles : public Profiles {
public:
    explicit FixedProfiles(QList<Profile> profiles) : _profiles(std::move(profiles)) {}
    QList<Profile> build(state::Ref&) override { return _profiles; }

private:
    QList<Profile> _profiles;
};

inline state::Override fixedProfiles(QList<Profile> profiles)
{
    return profilesProvider.overrideWith([profiles] { return std::make_unique<FixedProfiles>(profiles); });
}

// How often a watcher of the entry was told of a change.
template <class E>
std::shared_ptr<int> countChanges(state::Container& container, const E& entry, QObject* owner)
{
    auto told = std::make_shared<int>(0);
    container.changes(entry, owner, [told](const auto&) { ++*told; });
    return told;
}

// Replaces a setting notifier's value with a changed copy.
template <class E, class F>
void edit(state::Container& container, const E& entry, F change)
{
    auto value = container.read(entry);
    change(value);
    container.notifier(entry).setState(value);
}

inline Group group(const char* name, GroupType type, QList<const char*> members, std::optional<bool> hidden = false,
                   std::optional<QString> now = std::nullopt, std::optional<QString> testUrl = std::nullopt)
{
    Group g;
    g.name = QString::fromLatin1(name);
    g.type = type;
    g.hidden = hidden;
    g.now = std::move(now);
    g.testUrl = std::move(testUrl);
    for (const char* member : members) {
        Proxy p;
        p.name = QString::fromUtf8(member);
        p.type = QStringLiteral("Shadowsocks");
        g.all.append(p);
    }
    return g;
}

inline Profile profileWith(qint64 id, Map<QString, QString> selected = {})
{
    Profile p;
    p.id = id;
    p.label = QStringLiteral("p%1").arg(id);
    p.selectedMap = std::move(selected);
    return p;
}

} // namespace korvel::providers::testing
