#pragma once

// The members of one proxy group as a list model for its page of cards. It watches the groups, the stored
// choices, the delays and the effective test URL once for the whole page (not once per card), so thousands of
// members cost a handful of subscriptions; a change repaints only the rows on screen.

#include "models/app_state.h"
#include "models/core_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

namespace korvel::state {
class Container;
}

namespace korvel::home {

// The members a group's page shows: in global mode the group "GLOBAL" leaves out DIRECT and REJECT.
QList<Proxy> shownGroupMembers(const Group& group, Mode mode);

// The height of one row of cards: a base per card type plus the body-medium line height over 20, that extra kept
// within 0 to 8.
double getSheetItemHeight(ProxyCardType cardType, double bodyMediumLineHeight);
// The top of the row holding the group's selected member (row 0 when it is not shown).
double getScrollToSelectedOffset(const std::optional<QString>& selectedName, const QList<Proxy>& proxies,
                                 qint64 columns, double itemHeight);

class ProxyGroupModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        // The member is the group's shown choice.
        SelectedRole,
        // The member is the user's fixed choice in a computed group.
        FixedRole,
        // The stored delay of the proxy the member leads to; invalid when never tested.
        DelayRole,
    };

    // container outlives the model.
    ProxyGroupModel(state::Container& container, Group group, Mode mode, QObject* parent = nullptr);

    const Group& group() const { return _group; }
    const QList<Proxy>& members() const { return _members; }
    Proxy member(int row) const { return _members.value(row); }
    // The name the group shows as chosen; none when the core reports no such group.
    std::optional<QString> selectedName() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void refreshAll();
    void refreshSoon();

    state::Container& _container;
    const Group _group;
    const QList<Proxy> _members;
    bool _refreshPending = false;
    // Kept current by the subscriptions.
    QList<Group> _groups;
    Map<QString, QString> _selected;
    QString _testUrl;
};

} // namespace korvel::home
