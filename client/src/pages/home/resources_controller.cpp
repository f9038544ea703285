/*
 * Checks, reads and stores the geo data settings and starts the downloads of the geo files. The
 * settings are not kept here: getters read the container on each call, setters write a changed
 * copy of the whole patch back, and changed() tells listeners to read again. The free functions
 * hold the checks for the input fields, and submitInterval() and updateUrl() run them once more
 * before storing. Exceptions from the geo resource action are turned into messages.
 */
#include "pages/home/resources_controller.h"

#include "l10n/app_localizations.h"
#include "providers/actions/actions.h"
#include "providers/actions/geo_resource_action.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"
#include "util/common_print.h"

#include <QFileInfo>

namespace korvel::home {

QString geoResourceFileName(GeoResource resource)
{
    switch (resource) {
    case GeoResource::MMDB:
        return QStringLiteral("GEOIP.metadb");
    case GeoResource::ASN:
        return QStringLiteral("ASN.mmdb");
    case GeoResource::GEOIP:
        return QStringLiteral("GEOIP.dat");
    case GeoResource::GEOSITE:
        return QStringLiteral("GEOSITE.dat");
    }
    return {};
}

// An empty file name leaves the path of the directory itself, which isFile() turns down, so an
// unknown resource gives none as well.
std::optional<FileInfo> geoFileInfo(const QString& homeDir, const QString& fileName)
{
    const QFileInfo info(homeDir + QLatin1Char('/') + fileName);
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        return std::nullopt;
    }
    return FileInfo{info.size(), info.lastModified()};
}

std::optional<QString> geoIntervalError(const QString& text, const l10n::AppLocalizations& texts)
{
    if (text.trimmed().isEmpty()) {
        return texts.emptyTip(texts.interval());
    }
    bool ok = false;
    // Surrounding spaces are accepted, so " 24 " passes; "1.5" and numbers beyond 64 bits fail the
    // conversion and get the number message, while "0" and "-3" reach the range check.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok) {
        return texts.numberTip(texts.interval());
    }
    if (value <= 0) {
        return texts.geoAutoUpdateIntervalTip();
    }
    return std::nullopt;
}

std::optional<QString> geoUrlError(const QString& text, const l10n::AppLocalizations& texts)
{
    if (text.isEmpty()) {
        return texts.emptyTip(QString()).trimmed();
    }
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://"))) {
        return texts.urlTip(QString()).trimmed();
    }
    return std::nullopt;
}

std::optional<QString> geoUrlWarning(const QString& text, const l10n::AppLocalizations& texts)
{
    if (text.startsWith(QLatin1String("http://"))) {
        return texts.plainHttpUrlTip();
    }
    return std::nullopt;
}

// The switch, the interval and the URLs all live in the patch, so one listener covers them; each
// resource's download flag is a provider of its own. Every source ends in the same signal, which
// does not say what changed.
ResourcesController::ResourcesController(actions::Actions& actions, ShowMessage showMessage, QObject* parent)
    : QObject(parent), _actions(actions), _showMessage(std::move(showMessage))
{
    state::Container& container = _actions.services().container;
    container.changes(providers::patchClashConfigProvider, this, [this](const ClashConfig&) { emit changed(); });
    for (const GeoResource resource : kResources) {
        container.changes(providers::isUpdatingProvider(geoResourceUpdatingKey(resource)), this,
                          [this](bool) { emit changed(); });
    }
}

bool ResourcesController::geoAutoUpdate() const
{
    return _actions.services().container.read(providers::patchClashConfigProvider).geoAutoUpdate;
}

qint64 ResourcesController::geoUpdateInterval() const
{
    return _actions.services().container.read(providers::patchClashConfigProvider).geoUpdateInterval;
}

void ResourcesController::setGeoAutoUpdate(bool on)
{
    state::Container& container = _actions.services().container;
    // The provider's state is replaced as a whole, so the change is made on a copy of the current
    // patch; starting from a fresh ClashConfig would drop the other settings.
    ClashConfig config = container.read(providers::patchClashConfigProvider);
    config.geoAutoUpdate = on;
    container.notifier(providers::patchClashConfigProvider).setState(config);
}

bool ResourcesController::submitInterval(const QString& text)
{
    if (geoIntervalError(text, _actions.services().texts())) {
        return false;
    }
    state::Container& container = _actions.services().container;
    ClashConfig config = container.read(providers::patchClashConfigProvider);
    // Trimmed just as in the check above, so the conversion cannot fail at this point.
    config.geoUpdateInterval = text.trimmed().toLongLong();
    container.notifier(providers::patchClashConfigProvider).setState(config);
    return true;
}

std::optional<QString> ResourcesController::url(GeoResource resource) const
{
    // Held in a local because find() returns a pointer into the map; the string is copied out
    // before the config goes.
    const ClashConfig config = _actions.services().container.read(providers::patchClashConfigProvider);
    const QString* found = config.geoXUrl.find(resource);
    return found ? std::optional<QString>(*found) : std::nullopt;
}

QString ResourcesController::defaultUrl(GeoResource resource)
{
    const GeoResourceUrlMap defaults = defaultGeoXUrl();
    const QString* found = defaults.find(resource);
    return found ? *found : QString();
}

bool ResourcesController::isUpdating(GeoResource resource) const
{
    return _actions.services().container.read(providers::isUpdatingProvider(geoResourceUpdatingKey(resource)));
}

std::optional<FileInfo> ResourcesController::fileInfo(GeoResource resource) const
{
    return geoFileInfo(_actions.services().paths.homeDirPath(), geoResourceFileName(resource));
}

// After the co_await only the local copies and the by-value parameter may be used, not this or its
// members. A std::exception ends here in the log and the dialog, so whoever awaits the task is not
// told of the failure.
QCoro::Task<> ResourcesController::sync(GeoResource resource)
{
    // Copied: the row may go while the core works.
    actions::Actions& actions = _actions;
    ShowMessage show = _showMessage;
    try {
        co_await actions.geoResource().updateGeoResource(resource);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        CommonPrint::log(enumName(resource) + QStringLiteral(" ===> ") + text, LogLevel::warning);
        if (show) {
            show(std::nullopt, text);
        }
    }
}

bool ResourcesController::updateUrl(GeoResource resource, const std::optional<QString>& result)
{
    // An empty result must be ruled out first, since the later parts and the store dereference it.
    // A resource without a URL compares unequal to any text, so its first URL gets through.
    if (!result || result == url(resource) || geoUrlError(*result, _actions.services().texts())) {
        return false;
    }
    try {
        _actions.geoResource().updateGeoResourceUrl(resource, *result);
    } catch (const std::exception& error) {
        if (_showMessage) {
            _showMessage(enumName(resource), QString::fromUtf8(error.what()));
        }
        // Reported as not stored, so the view does not go on to show the plain-http warning.
        return false;
    }
    return true;
}

} // namespace korvel::home
