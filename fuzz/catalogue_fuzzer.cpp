// A language catalogue file: read against the real key list, then every key looked up with arguments, as the
// texts of the screens are.

#include "fuzz_support.h"

#include "base/errors.h"
#include "l10n/message_keys.h"
#include "l10n/message_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using korvel::l10n::MessageLookup;
    const auto& keys = korvel::l10n::messageKeys();
    std::optional<MessageLookup> catalogue;
    try {
        catalogue = MessageLookup::fromJson(korvel::fuzz::bytes(data, size), keys);
    } catch (const korvel::Error&) {
        return 0;
    }
    for (const auto& key : keys) {
        QStringList args;
        for (const QString& parameter : key.parameters) {
            args << QStringLiteral("{") + parameter + QStringLiteral("}");
        }
        (void)catalogue->lookup(key.name, key.name, args);
    }
    (void)catalogue->lookup(QStringLiteral("no such key"), {}, {});
    return 0;
}
