#include "pages/dashboard/proxy_selector.h"

#include "l10n/app_localizations.h"
#include "providers/database_providers.h"
#include "providers/panel_notifiers.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"
#include "state/container.h"

namespace korvel::dashboard {

namespace {

using l10n::texts;

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (text && !text->isEmpty()) {
        return text;
    }
    return std::nullopt;
}

std::optional<QString> fixedOf(const Map<QString, QString>& choices, const QString& group)
{
    const QString* v = choices.find(group);
    return v ? std::optional<QString>(*v) : std::nullopt;
}

} // namespace

std::optional<QString> chooseGroupName(const QList<QString>& names)
{
    if (names.isEmpty()) {
        return std::nullopt;
    }
    const QString global = QStringLiteral("GLOBAL");
    for (const QString& name : names) {
        if (name == global || name.toUpper().contains(global)) {
            return name;
        }
    }
    return names.first();
}

bool hasMembers(const std::optional<QString>& groupName, const QList<Group>& groups)
{
    if (!groupName) {
        return false;
    }
    const auto group = getGroup(groups, *groupName);
    return group && !group->all.isEmpty();
}

bool isAvailable(const QList<Profile>& profiles, const QList<QString>& groupNames, bool subscriptionValid)
{
    const bool subscriptionProfile = std::any_of(profiles.begin(), profiles.end(), [](const Profile& p) {
        return p.id == kSubscriptionProfileId && !p.url.isEmpty();
    });
    return subscriptionProfile || !groupNames.isEmpty() || subscriptionValid;
}

std::optional<QString> preferFixedThenNow(const std::optional<QString>& fixed, const std::optional<QString>& now)
{
    if (auto f = nonEmpty(fixed)) {
        return f;
    }
    return nonEmpty(now);
}

ProxySelection resolveSelection(const QString& groupName, const QList<Group>& groups,
                                const Map<QString, QString>& fixedChoices)
{
    const auto group = getGroup(groups, groupName);
    if (!group) {
        return {};
    }
    const QString groupTestUrl = group->testUrl.value_or(QString());
    const auto fixed = fixedOf(fixedChoices, groupName);
    if (isComputedSelected(group->type)) {
        const auto chosen = preferFixedThenNow(fixed, group->now);
        return {chosen, chosen, groupTestUrl, groupTestUrl, false};
    }
    const QString member = nonEmpty(fixed).value_or(group->now.value_or(QString()));
    if (member.isEmpty()) {
        return {std::nullopt, std::nullopt, groupTestUrl, QString(), false};
    }
    const auto memberGroup = getGroup(groups, member);
    if (!memberGroup) {
        return {member, member, groupTestUrl, groupTestUrl, false};
    }
    const auto choice = preferFixedThenNow(fixedOf(fixedChoices, member), memberGroup->now);
    const QString memberTestUrl = memberGroup->testUrl.value_or(QString());
    return {member, choice.value_or(member), groupTestUrl, memberTestUrl.isEmpty() ? groupTestUrl : memberTestUrl,
            choice.has_value() && *choice != member};
}

QString displayText(bool members, bool available, const ProxySelection& selection,
                    const std::optional<QString>& statusMessage)
{
    if (members && available) {
        if (!selection.memberName) {
            return texts().noNodesAvailable();
        }
        if (selection.showChain && selection.proxyName && *selection.proxyName != *selection.memberName) {
            return *selection.memberName + QStringLiteral(" - ") + *selection.proxyName;
        }
        return selection.proxyName.value_or(*selection.memberName);
    }
    if (available) {
        return texts().clickToUpdateNodes();
    }
    return statusMessage.value_or(texts().invalidSubscription());
}

DelayTone delayTone(const std::optional<qint64>& delayMs)
{
    if (!delayMs || *delayMs <= 0) {
        return DelayTone::none;
    }
    if (*delayMs < 100) {
        return DelayTone::good;
    }
    return *delayMs < 200 ? DelayTone::fair : DelayTone::poor;
}

ProxySelectorController::ProxySelectorController(state::Container& container, DashboardHooks hooks, QObject* parent)
    : QObject(parent), _container(container), _hooks(std::move(hooks))
{
    container.changes(providers::currentGroupsStateProvider, this, [this](const auto&) { refresh(); });
    container.changes(providers::groupsProvider, this, [this](const auto&) { refresh(); });
    container.changes(providers::selectedMapProvider, this, [this](const auto&) { refresh(); });
    container.changes(providers::profilesProvider, this, [this](const auto&) { refresh(); });
    container.changes(providers::subscriptionStatusProvider, this, [this](const auto&) { refresh(); });
    refresh();
}

void ProxySelectorController::refresh()
{
    QList<QString> names;
    for (const Group& g : _container.read(providers::currentGroupsStateProvider).value) {
        names.append(g.name);
    }
    const QList<Group> groups = _container.read(providers::groupsProvider);
    const auto status = _container.read(providers::subscriptionStatusProvider);
    _groupName = chooseGroupName(names);
    _members = hasMembers(_groupName, groups);
    _available = isAvailable(_container.read(providers::profilesProvider), names, status.isValid);
    _selection = _members && _groupName
                     ? resolveSelection(*_groupName, groups, _container.read(providers::selectedMapProvider))
                     : ProxySelection{};
    _text = displayText(_members, _available, _selection, status.message);

    const auto shown = _selection.proxyName ? _selection.proxyName : _selection.memberName;
    std::optional<providers::DelayQuery> query;
    if (_members && _available && shown && !shown->isEmpty()) {
        const QString url = _selection.proxyTestUrl.isEmpty() ? _selection.groupTestUrl : _selection.proxyTestUrl;
        query = providers::DelayQuery{*shown, url.isEmpty() ? std::nullopt : std::optional<QString>(url)};
    }
    const std::optional<QString> key =
        query ? std::optional<QString>(query->proxyName + QChar(0) + query->testUrl.value_or(QString())) : std::nullopt;
    if (key != _delayKey) {
        _delayKey = key;
        delete _delayWatch;
        _delayWatch = nullptr;
        _delay.reset();
        if (query) {
            _delayWatch = _container.changes(providers::getDelayProvider(*query), this,
                                             [this](const std::optional<qint64>& delay) {
                                                 _delay = delay;
                                                 emit changed();
                                             });
            _delay = _container.read(providers::getDelayProvider(*query));
        }
    }
    emit changed();
}

std::optional<qint64> ProxySelectorController::delay() const { return _delay; }

void ProxySelectorController::activate()
{
    if (_available) {
        emit openSheet();
    } else {
        showSubscriptionAlert();
    }
}

void ProxySelectorController::showSubscriptionAlert()
{
    const auto status = _container.read(providers::subscriptionStatusProvider);
    const QString text = status.message.value_or(texts().planError());
    const qint64 store = _hooks.storeSwitch ? _hooks.storeSwitch() : 1;
    auto toPage = _hooks.toPage;
    auto action = [store, toPage] {
        if (store != 0 && toPage) {
            toPage(PageLabel::plans);
        }
    };
    if (_hooks.showAlert) {
        _hooks.showAlert(text, texts().buyPlan(), action);
    }
}

} // namespace korvel::dashboard
