#pragma once

// The network access every HTTP sender of the process shares: one QNetworkAccessManager, hence one network thread,
// on the application's thread. The manager's proxy setting is the process's, so each request carries the proxy
// its sender chose for it.

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkRequest>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace korvel::panel {

// The shared manager, made on first use as a child of the application; none on another thread or before the
// application exists (the caller then makes its own with makeNetworkAccess).
QNetworkAccessManager* sharedNetworkAccess();

// A manager that takes each request's proxy from sendRequest.
QNetworkAccessManager* makeNetworkAccess(QObject* parent);

// Sends the request through a manager from above with the proxy for it alone (none: the application's proxy
// setting, as a manager of its own would use); the reply is owner's child, so it ends with the sender.
QNetworkReply* sendRequest(QNetworkAccessManager& manager, const QNetworkRequest& request, const QByteArray& method,
                           const QByteArray& body, const std::optional<QNetworkProxy>& proxy, QObject* owner);

} // namespace korvel::panel
