#pragma once

// The geo data files: updating one through the core, and changing the URL it is downloaded from.

#include "async/lifetime.h"
#include "enum/enum.h"

#include <QCoroTask>
#include <QString>

namespace korvel::actions {

class Actions;

class GeoResourceAction {
public:
    explicit GeoResourceAction(Actions& actions) : _actions(actions) {}

    // The progress reaches the user as geoUpdate events.
    QCoro::Task<> updateGeoResource(GeoResource resource);
    // Throws the localised "must be a url" text, storing nothing, when url is not http, https or ftp.
    void updateGeoResourceUrl(GeoResource resource, const QString& url);

private:
    Actions& _actions;
    Lifetime _lifetime;
};

} // namespace korvel::actions
