#pragma once

// The node sheet's state without pixels: the message of the sheet (one holder per opening that goes quiet once
// the sheet has closed), the busy flag that keeps the two header actions apart, and the two actions themselves:
// a delay test of the group on screen, and a new download of the account's subscription.

#include "models/core_records.h"
#include "ui/theme.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvel::state {
class Container;
}

namespace korvel::dashboard {

enum class MessageKind { information = 0, success = 1, error = 2, progress = 3 };

struct MessageData {
    QString text;
    MessageKind kind = MessageKind::information;

    bool operator==(const MessageData&) const = default;
};

// The bar draws its text and icon in the role's colour on the same colour at kMessageTint over the sheet, which
// keeps the text at 4.5:1 or more in both themes.
struct ProxyMessageStyle {
    ui::ColorRole foreground = ui::ColorRole::primary;
    // A Material icon name; the progress kind draws a spinner in its place.
    QString icon;
    bool spinner = false;
};
inline constexpr double kMessageTint = 0.12;

ProxyMessageStyle messageStyleFor(MessageKind kind);

// The sheet's one message. After dispose() nothing changes any more, so work that ends after the sheet has
// closed writes nowhere.
class SafeMessageNotifier : public QObject {
    Q_OBJECT
public:
    explicit SafeMessageNotifier(QObject* parent = nullptr) : QObject(parent) {}

    void set(std::optional<MessageData> data);
    void dispose();
    bool alive() const { return _alive; }
    const std::optional<MessageData>& value() const { return _value; }

signals:
    void changed();

private:
    std::optional<MessageData> _value;
    bool _alive = true;
};

// What the sheet's actions need from the rest of the client; an empty function means "not available".
struct NodeSheetHooks {
    // The node selection row still stands (the dashboard is still there).
    std::function<bool()> valid;
    // The group of the tab on screen; none before the tab view exists.
    std::function<std::optional<Group>()> currentTabGroup;
    // Tests the delay of every member of the group under the group's test URL.
    std::function<QCoro::Task<>(Group group)> testGroup;
    struct UpdateOutcome {
        std::optional<QString> errorMessage;
        bool usedLocalFallback = false;
    };
    // Downloads the account's subscription again (with the local fallback); fails only when the session ended.
    std::function<QCoro::Task<UpdateOutcome>()> updateNodes;
};

class NodeSheetController : public QObject {
    Q_OBJECT
public:
    NodeSheetController(state::Container& container, NodeSheetHooks hooks, QObject* parent = nullptr);
    ~NodeSheetController() override;

    SafeMessageNotifier& messages() { return *_messages; }
    bool busy() const { return _busy; }
    bool valid() const;
    // The two header actions can start.
    bool actionsEnabled() const { return !_busy && valid(); }

    // The header actions, each run under the busy flag; a press while one runs does nothing.
    QCoro::Task<> latencyTest();
    QCoro::Task<> updateNodes();

    // The sheet closed: later completions write no message.
    void close();

    // The group the latency test takes: the tab on screen, else the profile's current group, else the first.
    std::optional<Group> latencyTestGroup() const;

signals:
    void busyChanged();

private:
    QCoro::Task<> runLatencyTest();
    QCoro::Task<> runUpdateNodes();
    void setBusy(bool busy);
    void post(const QString& text, MessageKind kind);

    state::Container& _container;
    NodeSheetHooks _hooks;
    SafeMessageNotifier* _messages; // child
    bool _busy = false;
};

} // namespace korvel::dashboard
