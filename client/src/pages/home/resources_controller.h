#pragma once

// The resources view's state: the core's automatic geo update (switch and interval, stored at once in the user's
// core patch), and per geo data file its URL, its size and age on disk, whether the core is downloading it, a
// fresh download and a new URL. New URLs must be http or https (the core cannot fetch ftp); plain http is allowed
// with a warning.

#include "enum/enum.h"
#include "models/shared_records.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvel::actions {
class Actions;
}

namespace korvel::l10n {
class AppLocalizations;
}

namespace korvel::home {

// The file of a geo resource in the home directory.
QString geoResourceFileName(GeoResource resource);
// The size and time of the file; none when it cannot be read.
std::optional<FileInfo> geoFileInfo(const QString& homeDir, const QString& fileName);

// The interval field's check: empty, not a number, or 0 or less; none when valid.
std::optional<QString> geoIntervalError(const QString& text, const l10n::AppLocalizations& texts);
// The URL field's check: empty, or not beginning with http:// or https://; none when valid.
std::optional<QString> geoUrlError(const QString& text, const l10n::AppLocalizations& texts);
// The warning under a valid plain-http URL.
std::optional<QString> geoUrlWarning(const QString& text, const l10n::AppLocalizations& texts);

class ResourcesController : public QObject {
    Q_OBJECT

public:
    // Shows a message dialog: the title (none: "tip") and the text.
    using ShowMessage = std::function<void(const std::optional<QString>& title, const QString& text)>;

    static constexpr std::array kResources = {GeoResource::MMDB, GeoResource::ASN, GeoResource::GEOIP,
                                              GeoResource::GEOSITE};

    // actions outlives the controller.
    ResourcesController(actions::Actions& actions, ShowMessage showMessage, QObject* parent = nullptr);

    bool geoAutoUpdate() const;
    qint64 geoUpdateInterval() const;
    void setGeoAutoUpdate(bool on);
    // Stores the interval when valid; false (nothing stored) otherwise.
    bool submitInterval(const QString& text);

    // None when the patch holds no URL for the resource (its row is then empty).
    std::optional<QString> url(GeoResource resource) const;
    static QString defaultUrl(GeoResource resource);
    bool isUpdating(GeoResource resource) const;
    std::optional<FileInfo> fileInfo(GeoResource resource) const;

    // The sync chip; a failure is shown in a message dialog.
    QCoro::Task<> sync(GeoResource resource);
    // The edit dialog's result (none: dismissed). An unchanged or invalid URL stores nothing; a failure to store is
    // shown titled with the resource's name. True when stored.
    bool updateUrl(GeoResource resource, const std::optional<QString>& result);

signals:
    // The settings, a URL or an update flag changed.
    void changed();

private:
    actions::Actions& _actions;
    ShowMessage _showMessage;
};

} // namespace korvel::home
