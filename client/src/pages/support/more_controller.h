#pragma once

// The More page's state and commands: the link document named by the remote configuration, the carousel items it
// lists, a refresh refused within 1000 ms of the last accepted one, and the opening of a tile's link (web
// addresses only).

#include "async/clock.h"
#include "models/remote_config.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

namespace korvel::panel {
class ApiService;
}

namespace korvel::support {

class MoreController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kRefreshWindowMs = 1'000;

    using CurrentConfig = std::function<std::optional<RemoteConfig>()>;
    using OpenUrl = std::function<bool(const QUrl&)>;

    // api and clock are not owned and outlive the controller.
    MoreController(panel::ApiService& api, CurrentConfig config, OpenUrl openUrl, Clock& clock = Clock::system(),
                   QObject* parent = nullptr);

    const std::optional<MoreLinkConfig>& moreLinkConfig() const { return _moreLinkConfig; }
    bool isLoading() const { return _isLoading; }
    const std::optional<QString>& error() const { return _error; }
    const QList<Carousel>& carouselItems() const { return _carouselItems; }
    bool isCarouselLoading() const { return _isCarouselLoading; }

    enum class Body { loading, error, content, empty };
    Body body() const;
    // No document, or one without groups: the content shows the "no links" hint under the carousel.
    bool showsNoLinksHint() const { return !_moreLinkConfig || _moreLinkConfig->linkGroups.isEmpty(); }

    // Links, then carousel (the first load and pull-to-refresh).
    QCoro::Task<> load();
    QCoro::Task<> loadMoreConfig();
    void loadCarouselData();
    // The Refresh and Retry buttons: refused within 1000 ms of the last accepted press.
    QCoro::Task<> refreshWithDebounce();
    // Opens a tile's link; only http and https go to the browser.
    void openLink(const QString& link);

    // The links of a group that are listed.
    static QList<MoreLink> visibleLinks(const MoreLinkGroup& group);
    // Tiles per row for the section's width.
    static int tilesPerRow(double width);

signals:
    void changed();
    void snackBar(const QString& text);

private:
    panel::ApiService& _api;
    CurrentConfig _config;
    OpenUrl _openUrl;
    Clock& _clock;

    std::optional<MoreLinkConfig> _moreLinkConfig;
    bool _isLoading = true;
    std::optional<QString> _error;
    std::optional<qint64> _lastRefreshMs;
    QList<Carousel> _carouselItems;
    bool _isCarouselLoading = true;
};

} // namespace korvel::support
