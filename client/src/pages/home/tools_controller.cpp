/*
 * Reads and writes the tools view's state directly in the container's providers and keeps no copy
 * of its own. A change in either watched provider becomes the one signal changed(), after which
 * the view reads the getters again.
 */
#include "pages/home/tools_controller.h"

#include "l10n/app_localizations.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "state/container.h"

namespace korvel::home {

const QList<std::optional<QString>>& toolsLocaleTags()
{
    static const QList<std::optional<QString>> tags = {
        std::nullopt,         QStringLiteral("en"), QStringLiteral("ja"),    QStringLiteral("ko"),
        QStringLiteral("ru"), QStringLiteral("vi"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW")};
    return tags;
}

QString toolsLocaleLabel(const std::optional<QString>& tag, const l10n::AppLocalizations& texts)
{
    // Catalogue keys are the tags themselves, so a new tag needs an entry under the same name.
    return tag ? texts.byKey(*tag) : texts.defaultText();
}

ToolsController::ToolsController(state::Container& container, QObject* parent) : QObject(parent), _container(container)
{
    _container.changes(providers::moreToolsSelectorStateProvider, this,
                       [this](const MoreToolsSelectorState&) { emit changed(); });
    _container.changes(providers::appSettingProvider, this, [this](const AppSettingProps&) { emit changed(); });
}

QList<NavigationItem> ToolsController::moreItems() const
{
    return _container.read(providers::moreToolsSelectorStateProvider).navigationItems;
}

std::optional<QString> ToolsController::locale() const { return _container.read(providers::appSettingProvider).locale; }

int ToolsController::localeIndex() const
{
    // An unknown tag gives -1, shown as index 0, the default; the stored value is left alone.
    const qsizetype index = toolsLocaleTags().indexOf(locale());
    return index < 0 ? 0 : static_cast<int>(index);
}

void ToolsController::chooseLocale(std::optional<int> index)
{
    if (!index || *index < 0 || *index >= toolsLocaleTags().size()) {
        return;
    }
    // The whole record is read, altered and written back, so the other settings keep their values.
    // Index 2 stores "ja"; index 0 stores none.
    AppSettingProps settings = _container.read(providers::appSettingProvider);
    settings.locale = toolsLocaleTags().at(*index);
    _container.notifier(providers::appSettingProvider).setState(settings);
}

bool ToolsController::developerMode() const { return _container.read(providers::appSettingProvider).developerMode; }

} // namespace korvel::home
