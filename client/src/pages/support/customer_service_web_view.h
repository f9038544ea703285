#pragma once

// What the three chat pages share without the web engine: the page bridge's host object through which page script
// calls host handlers by name, the scripts put into the chat pages, and the views shown instead of a chat.

#include "async/clock.h"
#include "pages/support/customer_service_support.h"

#include <QCoroTask>
#include <QHash>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace korvel::support {

// The folder under the home folder that holds the Chatwoot chat's browser profiles.
inline constexpr char kChatwootFolderName[] = "chatwoot_webview2";
// The most a chat page may have kept of what it hands the client (a storage snapshot as JSON, a conversation
// token): anything larger is the page's fault and is not stored, so a page cannot fill the preferences.
inline constexpr qsizetype kMaxChatSnapshotBytes = 256 * 1024;
inline constexpr qsizetype kMaxConversationTokenLength = 512;

// The object behind the page bridge: handlers by name, each taking the call's arguments and giving its result.
class ChatBridgeHost : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<QVariant(const QVariantList& arguments)>;

    explicit ChatBridgeHost(QObject* parent = nullptr) : QObject(parent) {}

    void addHandler(const QString& name, Handler handler) { _handlers.insert(name, std::move(handler)); }
    void removeHandler(const QString& name) { _handlers.remove(name); }
    bool hasHandler(const QString& name) const { return _handlers.contains(name); }

    // Called by page script; an unknown name answers null.
    Q_INVOKABLE QVariant callHandler(const QString& name, const QVariantList& arguments);

private:
    QHash<QString, Handler> _handlers;
};

// Page script: the bridge "window.korvelBridge.callHandler(name, ...args)" answering a promise.
QString chatBridgeScript();
// Page script: the upload patch guarded by the page global guard (form-data requests and fetches).
QString chatUploadPatchScript(const QString& guard);
// Page script that defines, inside the surrounding function, collectSnapshot(withToken) and restoreSnapshot(cache)
// for the storage keys that contain filter, and startSaving(withToken) that sends snapshots every 10 s, when the
// document is hidden and before it unloads.
QString chatSnapshotFunctions(const QString& filter);
// Page script that defines installFileTakeover(): file inputs ask the host's selectFile instead of opening the
// page's own dialog. walkAncestors: a click counts when an ancestor is a file input too.
QString chatFileTakeoverFunction(const QString& logPrefix, bool walkAncestors);
// A value written into page script: a JSON string literal.
QString jsString(const QString& text);

// The file the host hands page script: asks pick for a path (the dialog), then reads it.
using PickFile = std::function<QString(const QStringList& extensions)>;
QVariant selectChatFile(const PickFile& pick, const QString& debugPrefix);
// The system's file-open dialog for one file with these extensions.
QString pickFileWithDialog(QWidget* parent, const QStringList& extensions);

// The text a failed main-frame load shows: "Loading error (kind): description".
QString chatLoadErrorText(const QString& kind, const QString& description);

// The loading cover: the theme's surface, with a centred spinner; an optional text under it.
QWidget* chatLoadingCover(const QString& text, QWidget* parent = nullptr);
// The chat's error view: an error icon, the text and, when retryLabel is not empty, a retry button; a detail that
// is not empty (the engine's own error) waits behind a button that shows it.
class ChatErrorView : public QWidget {
    Q_OBJECT

public:
    ChatErrorView(const QString& text, const QString& retryLabel, std::function<void()> retry,
                  QWidget* parent = nullptr, const QString& detail = {});

    QLabel* textLabel() const { return _text; }
    // Null without a detail.
    QLabel* detailLabel() const { return _detail; }
    QPushButton* detailToggle() const { return _detailToggle; }
    // Null without a retry label.
    QPushButton* retryButton() const { return _retry; }

private:
    QLabel* _text;
    QLabel* _detail = nullptr;
    QPushButton* _detailToggle = nullptr;
    QPushButton* _retry = nullptr;
};

ChatErrorView* chatErrorView(const QString& text, const QString& retryLabel, std::function<void()> retry,
                             QWidget* parent = nullptr, const QString& detail = {});

} // namespace korvel::support
