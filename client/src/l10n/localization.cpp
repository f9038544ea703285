#include "l10n/localization.h"

#include "base/assert.h"
#include "l10n/messages_all.h"

#include <QList>

namespace korvel::l10n {
namespace {

// Every live one, the latest last: roots that end in any order leave the latest still alive installed.
QList<Localization*>& alive()
{
    static QList<Localization*> all;
    return all;
}

} // namespace

Localization::Localization()
{
    if (!alive().isEmpty()) {
        const Localization& covered = *alive().constLast();
        currentLocaleName = covered.currentLocaleName;
        if (covered.messages) {
            messages = std::make_unique<MessageRegistry>(*covered.messages);
        }
        current = covered.current;
    }
    alive().append(this);
}

Localization::~Localization() { alive().removeOne(this); }

Localization& Localization::installed()
{
    KORVEL_ASSERT(!alive().isEmpty(), static Localization* const standIn = new Localization(); return *standIn);
    return *alive().constLast();
}

} // namespace korvel::l10n
