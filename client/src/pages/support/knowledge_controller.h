#pragma once

// The knowledge centre's article list and one article: loads in the user's language, reloads on request, and the
// texts of update times. Both reloads complete normally whatever the outcome.

#include "async/clock.h"
#include "models/panel_support.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace korvel::panel {
class ApiService;
}

namespace korvel::support {

// The language code of the knowledge requests for the language setting (none: follow the system).
QString knowledgeLanguage(const std::optional<QString>& localeSetting);
// "n minutes ago", "n hours ago", "n days ago", from 7 days the date; a time ahead of now counts as now.
QString knowledgeRelativeTime(qint64 updatedAt, const QDateTime& now);

using LocaleSetting = std::function<std::optional<QString>()>;

class KnowledgeListController : public QObject {
    Q_OBJECT

public:
    KnowledgeListController(panel::ApiService& api, LocaleSetting locale, QObject* parent = nullptr);

    bool isLoading() const { return _isLoading; }
    const std::optional<QString>& error() const { return _error; }
    const std::optional<KnowledgeListResponse>& knowledgeList() const { return _knowledgeList; }
    bool hasCategories() const { return _knowledgeList && !_knowledgeList->categories.isEmpty(); }

    QCoro::Task<> refresh();

signals:
    void changed();

private:
    panel::ApiService& _api;
    LocaleSetting _locale;
    bool _isLoading = true;
    std::optional<QString> _error;
    std::optional<KnowledgeListResponse> _knowledgeList;
};

class KnowledgeDetailController : public QObject {
    Q_OBJECT

public:
    KnowledgeDetailController(qint64 id, panel::ApiService& api, LocaleSetting locale, QObject* parent = nullptr);

    qint64 id() const { return _id; }
    bool isLoading() const { return _isLoading; }
    const std::optional<QString>& error() const { return _error; }
    const std::optional<KnowledgeDetail>& detail() const { return _detail; }

    QCoro::Task<> refresh();

    // Opens a tapped link with opener: http and https, and mailto; anything else (no scheme, a relative path,
    // file, javascript) is ignored. Whether it was handed on.
    static bool handleLinkTap(const QUrl& link, const std::function<bool(const QUrl&)>& opener);

signals:
    void changed();

private:
    qint64 _id;
    panel::ApiService& _api;
    LocaleSetting _locale;
    bool _isLoading = true;
    std::optional<QString> _error;
    std::optional<KnowledgeDetail> _detail;
};

} // namespace korvel::support
