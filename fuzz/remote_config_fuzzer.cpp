// The remote configuration as its sources deliver it: a payload (JSON text, base64 of it, or base64 of its
// AES-128-CBC encryption) or a DNS JSON answer whose TXT records carry one; the map found is read as the
// configuration record. Byte 0 picks the form.

#include "fuzz_support.h"

#include "base/errors.h"
#include "base/record.h"
#include "models/remote_config.h"
#include "panel/oss_config_codec.h"

namespace {

void readConfig(const std::optional<korvel::Json>& map)
{
    if (!map) {
        return;
    }
    KORVEL_FUZZ_CHECK(map->is_object());
    try {
        (void)korvel::readRecord<korvel::RemoteConfig>(*map);
    } catch (const korvel::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace panel = korvel::panel;
    if (size < 1) {
        return 0;
    }
    const QString text = korvel::fuzz::text(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        readConfig(panel::parseOssRemoteJson(text));
        break;
    case 1: {
        const auto answer = korvel::fuzz::parseJsonInput(data + 1, size - 1);
        if (answer) {
            const QString joined = panel::dnsTxtAnswerText(*answer);
            if (!joined.isEmpty()) {
                readConfig(panel::parseOssRemoteJson(joined));
            }
            // A JSON payload handed over as a value (an object as it stands, or a text holding one).
            readConfig(panel::parseOssRemoteJson(*answer));
        }
        break;
    }
    default:
        (void)panel::decodeOssRemotePayload(text);
        break;
    }
    return 0;
}
