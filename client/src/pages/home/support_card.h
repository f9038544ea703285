#pragma once

// The account tab's help-and-support card: the entries the remote configuration and the layout allow, in their
// fixed order, with the order and ticket badges; and the website and group links' resolution (http and https only).

#include "models/remote_config.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

class QLabel;
class QVBoxLayout;

namespace korvel::home {

enum class SupportEntry {
    orders,
    trafficDetail,
    myTickets,
    customerService,
    officialWebsite,
    joinGroup,
    inviteManagement,
    knowledgeCenter,
    giftCard,
    changePassword,
    tools,
};

struct SupportRowValues {
    SupportEntry entry = SupportEntry::orders;
    QString icon;
    QString title;
    // The pill's text ("3", "99+"); none: no pill.
    std::optional<QString> badge;
    // The dot on the icon (only without a pill).
    bool dot = false;
    std::optional<QString> trailing;

    bool operator==(const SupportRowValues&) const = default;
};

struct SupportCardInput {
    std::optional<RemoteConfig> config;
    bool mobile = false;
    int orderCount = -1;
    int ticketCount = -1;
    bool unreadTicket = false;
    // "Commission balance¥12.50"; none without user info.
    std::optional<QString> commissionText;
};

QList<SupportRowValues> supportRows(const SupportCardInput& input);

// The link of "website" or "group", or the text of the failure to show.
std::variant<QUrl, QString> supportLink(const std::optional<RemoteConfig>& config, const QString& kind);

class SupportCard : public QWidget {
    Q_OBJECT

public:
    explicit SupportCard(QWidget* parent = nullptr);

    void setRows(const QList<SupportRowValues>& rows);
    const QList<SupportRowValues>& rows() const { return _rows; }
    // The gift-card entry is this component itself rather than a row (built once, kept across redraws so a code
    // being typed survives); a null component leaves the entry out.
    void setGiftCardBuilder(std::function<QWidget*(QWidget* parent)> build);
    QWidget* giftCard() const { return _giftCard; }
    // An entry's drawn row: the row, its title, and its badge and trailing text when it shows them; all null when
    // the entry has no row.
    struct Row {
        QWidget* row = nullptr;
        QLabel* title = nullptr;
        QLabel* badge = nullptr;
        QLabel* trailing = nullptr;
    };
    Row rowOf(SupportEntry entry) const;

signals:
    void entryTapped(SupportEntry entry);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<SupportRowValues> _rows;
    QVBoxLayout* _layout; // owned by this
    std::function<QWidget*(QWidget* parent)> _buildGiftCard;
    QPointer<QWidget> _giftCard; // child once built
    bool _giftCardBuilt = false;
    QList<std::pair<SupportEntry, Row>> _shownRows; // of the last setRows
};

} // namespace korvel::home
