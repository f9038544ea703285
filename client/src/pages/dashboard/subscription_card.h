#pragma once

// The subscription block of the dashboard's floating card: expiry, traffic used against the quota as text and
// bar, the days to the next traffic reset, and up to three actions (renew or buy, reset traffic, start the next
// period early). The values are derived from the account's subscription info and the current moment by
// subscriptionCardView, tested on its own; what the actions do is SubscriptionCardActions.

#include "models/panel_account.h"

#include <QAbstractButton>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace korvel::state {
class Container;
}

namespace korvel::ui {
class Theme;
}

namespace korvel::dashboard {

class SubscriptionCardActions;
class SubscriptionCardLoader;

// Which colour a value takes: the card's accent, the error colour, or orange.
enum class CardTone { accent, error, warning };

// The tone's colour; orange is fixed and moves in tone where it would not read on the floating card.
QColor cardToneColour(CardTone tone, const QColor& accent, const ui::Theme& theme);

enum class SubscriptionActionKind { renewOrBuy, resetTraffic, advanceNextPeriod };

struct SubscriptionAction {
    SubscriptionActionKind kind = SubscriptionActionKind::renewOrBuy;
    QString label;
    QString icon;
    // Drawn in the error-container colours (the urgent renewal).
    bool emphasised = false;

    bool operator==(const SubscriptionAction&) const = default;
};

struct SubscriptionCardView {
    qint64 used = 0;
    qint64 quota = 0;
    double ratio = 0;
    qint64 daysLeft = 0;
    bool expiringSoon = false;
    bool expired = false;
    bool urgent = false;
    qint64 planId = 0;
    QString expiryText;
    CardTone expiryTone = CardTone::accent;
    CardTone usageTone = CardTone::accent;
    // "1.50 GB / 100.00 GB"
    QString usageText;
    // "42%"
    QString percentText;
    // "Traffic will reset in 12 days"; none when it does not apply.
    std::optional<QString> resetText;
    // The expiry, usage and reset figures: only with a plan. Without one they would read "Infinite" and an empty
    // bar beside the offer to buy a plan.
    bool figures = true;
    QList<SubscriptionAction> actions;
};

// canShowStore: the remote configuration's Store switch is not 0; resetOffered: the traffic-reset package is
// offered for this subscription.
SubscriptionCardView subscriptionCardView(const std::optional<SubscribeInfo>& info, const QDateTime& now,
                                          bool canShowStore, bool resetOffered);
// Bytes as gigabytes with two decimals: "1.50 GB".
QString formatGigabytes(qint64 bytes);
// Two or three actions stand in a column when there are three or the width is below 360.
bool stackActions(int count, double width);

// Where the actions stand in a block of width: one spans the width; two or three sit in a bordered box, stacked
// (38 high, 6 apart) or side by side in the compact form (36 high). Side by side only when each compact button
// is at least compactNeed wide: a label is never cut while a row of its own would hold it.
struct ActionLayout {
    // Empty without two or more actions.
    QRectF box;
    QList<QRectF> buttons;
    bool compact = false;
    // The section's height; 0 without actions.
    double height = 0;
};
ActionLayout actionLayout(int count, double width, double compactNeed = 0);
// The width the widest of the labels needs on a compact button (icon, gaps and padding included).
double compactButtonNeed(const QList<SubscriptionAction>& actions, const QFont& compactFont);

// One action of the block: an outlined button with its icon and a one-line label cut with an ellipsis, drawn in
// the error-container colours when emphasised; while busy it shows a spinner in place of the icon.
class CardActionButton : public QAbstractButton {
    Q_OBJECT
public:
    CardActionButton(const SubscriptionAction& action, QWidget* parent = nullptr);

    const SubscriptionAction& action() const { return _action; }
    void setAction(const SubscriptionAction& action);
    void setAccent(const QColor& accent);
    void setCompact(bool compact);
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Enter and Return press it as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    SubscriptionAction _action;
    QColor _accent;
    bool _compact = false;
    bool _busy = false;
    class QTimer* _spin;
    int _spinStep = 0;
};

class SubscriptionCard : public QWidget {
    Q_OBJECT
public:
    // now gives the current moment; canShowStore reads the Store switch.
    SubscriptionCard(state::Container& container, std::function<QDateTime()> now, std::function<bool()> canShowStore,
                     QWidget* parent = nullptr);

    void setAccent(const QColor& accent);
    // The refresh whose loading and error views the card shows; none shows the data at once.
    void setLoader(SubscriptionCardLoader* loader);
    SubscriptionCardLoader* loader() const { return _loader; }
    // What the buttons do; without it a press is only signalled.
    void setActions(SubscriptionCardActions* actions);
    SubscriptionCardActions* actions() const { return _actions; }
    // The buttons of the data view, in the order they stand.
    QList<CardActionButton*> actionButtons() const { return _buttons; }
    const SubscriptionCardView& view() const { return _view; }
    // What the card shows now.
    enum class Shown { loading, error, data };
    Shown shown() const;
    // The Retry button of the error view.
    QRectF retryRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void actionTriggered(SubscriptionActionKind kind);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void syncButtons();
    void placeButtons();
    void press(SubscriptionActionKind kind);
    double compactNeed() const;

    state::Container& _container;
    std::function<QDateTime()> _now;
    std::function<bool()> _canShowStore;
    std::optional<SubscribeInfo> _info;
    SubscriptionCardView _view;
    QColor _accent;
    SubscriptionCardLoader* _loader = nullptr;
    SubscriptionCardActions* _actions = nullptr;
    QList<CardActionButton*> _buttons;
    class QTimer* _spin;
    int _spinStep = 0;
};

} // namespace korvel::dashboard
