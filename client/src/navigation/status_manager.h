#pragma once

// Short status messages in a card floating at the top right of the widget it watches over: one at a time, each for
// 3 s, in the order raised. The card's action button, or Escape, cancels the message (the action then runs) and the
// next one shows at once. Only the action button takes clicks: the rest of the card lets
// them through to the page. An error-toned message stands on the theme's error container with an error icon.

#include "app/dialog_service.h"
#include "async/clock.h"
#include "models/app_state.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <deque>
#include <memory>
#include <optional>

class QLabel;
class QShortcut;

namespace korvel::navigation {

class StatusManager : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMessageMs = 3000;
    static constexpr int kMaxWidth = 500;
    static constexpr int kMinHeight = 54;
    static constexpr int kMargin = 12;
    static constexpr int kTopGap = 8;
    static constexpr int kMaxLines = 3;

    // Shows its card over host, which it does not own.
    explicit StatusManager(QWidget* host, Clock& clock = Clock::system());
    ~StatusManager() override;

    // Queues one message (a new random id, 3 s) and logs "message: " + text.
    void message(const QString& text, const std::optional<MessageActionState>& action = std::nullopt,
                 app::MessageTone tone = app::MessageTone::normal);
    // Takes the message out, pending or shown; an unknown id is ignored.
    void cancel(const QString& id);

    // The message on show; none when the card is hidden.
    std::optional<CommonMessage> shown() const;
    // The tone of the message on show (normal when none is).
    app::MessageTone shownTone() const;
    int pendingCount() const { return static_cast<int>(_pending.size()); }
    // The card; null before the first message. It takes no clicks.
    QWidget* card() const { return _card; }
    // The card's action button, shown over the card while the message has an action; null before the first message.
    QPushButton* actionButton() const { return _action; }
    // The card's error icon, shown while an error message is; null before the first message.
    QWidget* errorIcon() const;
    // Added above the card's gap, clearing the pages' top bars.
    void setTopOffset(int offset);

signals:
    void shownChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void process();
    void remove(const QString& id);
    void render();
    void place();

    int _topOffset = 0;
    QShortcut* _dismissKey = nullptr;

    QPointer<QWidget> _host;
    Clock& _clock;
    QList<CommonMessage> _visible;
    std::deque<CommonMessage> _pending;
    QHash<QString, std::shared_ptr<TimerHandle>> _timers;
    // The ids of queued or shown messages raised with the error tone.
    QSet<QString> _errors;
    bool _showing = false;
    QPointer<QWidget> _card;
    // The card's action button, laid over the card (a sibling, so the card's body can let clicks through).
    QPointer<QPushButton> _action;
    int _pressX = 0;
};

} // namespace korvel::navigation
