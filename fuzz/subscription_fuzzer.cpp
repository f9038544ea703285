// A subscription download: its subscription-userinfo header and its body (plain YAML, the per-user "SN2." form or
// the fixed-key form), then the encrypted profile file the client writes of what it accepted.

#include "fuzz_support.h"

#include "async/clock.h"
#include "base/errors.h"
#include "models/profile.h"
#include "storage/config_encrypt.h"

#include <QDateTime>

namespace {

// The account and the time of the seeds' per-user texts.
const QString kUuid = QStringLiteral("3f0c9a1e-uuid");
constexpr qint64 kNow = 1'700'000'000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace storage = korvel::storage;
    const QByteArray body = korvel::fuzz::bytes(data, size);
    (void)korvel::SubscriptionInfo::formHString(QString::fromUtf8(body));

    static const korvel::ManualClock clock(0, QDateTime::fromSecsSinceEpoch(kNow));
    const QByteArray plain = storage::decryptConfigBytes(body, kUuid, clock);
    if (plain.isEmpty()) {
        return 0;
    }
    const QString text = QString::fromUtf8(plain);
    KORVEL_FUZZ_CHECK(storage::isValidConfig(text));
    QByteArray file;
    try {
        file = storage::encodeConfigFile(text);
    } catch (const korvel::StateError&) {
        return 0; // a per-user wire text is never stored as it came
    }
    KORVEL_FUZZ_CHECK(storage::decodeConfigFile(file) == text);
    return 0;
}
