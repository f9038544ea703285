#pragma once

// The account tab's user card: who is signed in, the plan and its expiry, traffic used against the quota with a
// coloured bar, online devices, the next traffic reset, the wallet strip and the renew, reset or buy buttons. The
// values come from userCardValues, tested on their own; the widget only draws them and reports presses.

#include "models/panel_account.h"
#include "pages/home/tone_button.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace korvel::ui {
class Theme;
}

namespace korvel::home {

// Which colour a value takes.
enum class UserCardTone { primary, warning, error };

struct UserCardValues {
    qint64 used = 0;
    qint64 quota = 0;
    double ratio = 0;
    UserCardTone usageTone = UserCardTone::primary;
    // "42%"; white on the bar above 0.85.
    QString percentText;
    bool percentOnBar = false;
    qint64 daysLeft = 0;
    bool expiryWarning = false;
    // The header band and the renew button in the error colours.
    UserCardTone accent = UserCardTone::primary;
    qint64 planId = 0;
    bool hasPlan = false;
    QString avatarLetter;
    // The e-mail as shown (masked while hidden).
    QString email;
    bool emailVisible = true;
    // The plan name or "No subscription".
    QString planText;
    QString expiryText;
    // "1.50 GB / 100.00 GB"
    QString usageText;
    // "2 / 3", "2 / Unlimited"; none without a device limit.
    std::optional<QString> devicesText;
    std::optional<QString> resetText;
    // The wallet strip's amount; none hides the strip.
    std::optional<QString> balanceText;
    // The buttons, top to bottom: the renew label (none: no renew button), the reset button, the buy button.
    std::optional<QString> renewText;
    bool showReset = false;
    bool showBuy = false;
};

// The renew button's colours: the error container, with a half-strength error outline.
ToneColors renewColors(const ui::Theme& theme);

// The local part's first character, "****", the first domain label's last character and the other labels.
QString maskEmail(const QString& email);
// Bytes as gigabytes with two decimals: "1.50 GB".
QString formatTraffic(qint64 bytes);
// "Infinite", "Expired" or the local date as yyyy-MM-dd.
QString formatExpiredAt(const std::optional<qint64>& expiredAt, const QDateTime& now);
// The currency symbol and cents / 100 with two decimals.
QString formatMoney(const QString& symbol, qint64 cents);

struct UserCardInput {
    std::optional<UserInfo> user;
    std::optional<SubscribeInfo> subscription;
    bool emailVisible = true;
    bool canShowStore = true;
    // A traffic reset may be bought for this subscription.
    bool resetOffered = false;
    QString currencySymbol;
    QDateTime now;
};

UserCardValues userCardValues(const UserCardInput& input);

class UserCard : public QWidget {
    Q_OBJECT

public:
    explicit UserCard(QWidget* parent = nullptr);

    void setValues(const UserCardValues& values);
    const UserCardValues& values() const { return _values; }
    // What the card shows now; a part the values leave out is null.
    struct Parts {
        QLabel* email = nullptr;
        QAbstractButton* eye = nullptr;
        QLabel* plan = nullptr;
        QLabel* expiry = nullptr;
        QLabel* balance = nullptr;
        QAbstractButton* recharge = nullptr;
        QLabel* usage = nullptr;
        QWidget* usageBar = nullptr;
        QLabel* devices = nullptr;
        QWidget* resetDay = nullptr;
        ToneButton* renew = nullptr;
        QAbstractButton* resetTraffic = nullptr;
        QAbstractButton* buy = nullptr;
    };
    const Parts& parts() const { return _parts; }

signals:
    void emailToggleRequested();
    void renewRequested();
    void resetRequested();
    void buyRequested();
    void rechargeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    UserCardValues _values;
    QVBoxLayout* _layout; // owned by this
    Parts _parts;         // children
};

} // namespace korvel::home
