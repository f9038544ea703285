#include "l10n/app_localizations.h"

#include "base/assert.h"
#include "base/errors.h"
#include "l10n/locale_name.h"
#include "l10n/localization.h"
#include "l10n/messages_all.h"

#include <deque>

namespace korvel::l10n {

namespace {

constexpr char kScopeProperty[] = "korvelLocalizationScope";

// Every instance a load made. They hold no data and are kept for the process's life, so that a reference to one
// stays good whichever Localization made it current.
std::deque<AppLocalizations>& instances()
{
    static std::deque<AppLocalizations> all; // a deque keeps every instance where it is
    return all;
}

const AppLocalizations& bindCurrent()
{
    const AppLocalizations* current = AppLocalizations::current();
    // Start-up awaits the first load before anything reads the texts.
    KORVEL_ASSERT(current, static const AppLocalizations unloaded; return unloaded);
    return *current;
}

} // namespace

const AppLocalizations& AppLocalizations::load(const utils::LocaleParts& locale)
{
    const QString name =
        locale.country && locale.country->isEmpty() ? currentLanguageCode(locale.language) : localeName(locale);
    const QString canonical = canonicalizedLocale(name);
    initializeMessages(canonical); // a name without a catalogue still becomes current: texts fall back to English
    setCurrentLocaleName(canonical);
    const AppLocalizations* made = &instances().emplace_back();
    Localization::installed().current = made;
    return *made;
}

const AppLocalizations* AppLocalizations::current() { return Localization::installed().current; }

void AppLocalizations::installScope(QObject* root) { root->setProperty(kScopeProperty, true); }

const AppLocalizations* AppLocalizations::maybeOf(const QObject* position)
{
    for (const QObject* o = position; o; o = o->parent()) {
        if (o->property(kScopeProperty).toBool()) {
            return current();
        }
    }
    return nullptr;
}

const AppLocalizations& AppLocalizations::of(const QObject* position)
{
    const AppLocalizations* l = maybeOf(position);
    if (!l) {
        throw StateError("AppLocalizations::of: no localisation scope above the widget");
    }
    return *l;
}

QString AppLocalizations::byKey(const QString& keyText) const { return lookupMessage(keyText); }

utils::LocaleParts localeOf(const QLocale& locale)
{
    if (locale.language() == QLocale::C) {
        return {QStringLiteral("en"), std::nullopt, QStringLiteral("US")};
    }
    const QStringList parts = locale.name().split(u'_');
    return {parts.first(), std::nullopt, parts.size() > 1 ? std::optional(parts.last()) : std::nullopt};
}

const AppLocalizations& appLocalizations()
{
    static const AppLocalizations& bound = bindCurrent();
    return bound;
}

const AppLocalizations& currentAppLocalizations()
{
    static const AppLocalizations& bound = bindCurrent();
    return bound;
}

} // namespace korvel::l10n
