#pragma once

// The notice centre's state and commands: the shown notices, loaded once on opening and refreshed on request at
// most once every 2 s (a refused refresh says so), which cards are expanded, and how a notice's body becomes HTML.

#include "async/clock.h"
#include "base/json.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace korvel::panel {
class ApiService;
}

namespace korvel::support {

class NoticeController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kRefreshWindowMs = 2'000;

    // refreshClientNotices refetches the notices past the cache and updates the dashboard's list; it never fails
    // (may be empty). api and clock are not owned and outlive the controller.
    NoticeController(panel::ApiService& api, std::function<QCoro::Task<>()> refreshClientNotices,
                     Clock& clock = Clock::system(), QObject* parent = nullptr);

    const QList<Json>& notices() const { return _notices; }
    bool isLoading() const { return _isLoading; }
    const std::optional<QString>& error() const { return _error; }
    bool isRefreshing() const { return _isRefreshing; }
    bool isExpanded(int index) const { return _expandedStates.value(index, false); }

    QCoro::Task<> fetchNotices(bool forceRefresh = false);
    void toggleExpanded(int index);

    // The title, or "Notice center" for a notice without one.
    static QString titleOf(const Json& notice);
    // The local date "yyyy-MM-dd" of created_at, none without one.
    static std::optional<QString> dateOf(const Json& notice);
    static QString contentOf(const Json& notice);
    static QString imageOf(const Json& notice);
    // Whether a notice body is Markdown.
    static bool isMarkdownContent(const QString& text);
    // The body as HTML: Markdown converted, HTML as it is, anything else in one paragraph.
    static QString contentHtml(const QString& body);

signals:
    void changed();
    void snackBar(const QString& text);

private:
    // The client's notices refreshed first when forced, then the panel's notices that are to be shown.
    QCoro::Task<QList<Json>> fetchShownNotices(bool forceRefresh);

    panel::ApiService& _api;
    std::function<QCoro::Task<>()> _refreshClientNotices;
    Clock& _clock;

    QList<Json> _notices;
    bool _isLoading = true;
    std::optional<QString> _error;
    QHash<int, bool> _expandedStates;
    std::optional<qint64> _lastRefreshMs;
    bool _isRefreshing = false;
};

} // namespace korvel::support
