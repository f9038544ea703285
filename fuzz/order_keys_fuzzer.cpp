// Order keys read back from the database and from older data: any pair of texts either is refused or gets a key
// strictly between them.

#include "fuzz_support.h"

#include "base/errors.h"
#include "util/indexing.h"

#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    // Byte 0: which of the two neighbours are present; the rest holds them, cut at the separator byte.
    const std::uint8_t presence = data[0];
    const QList<QByteArray> parts = korvel::fuzz::splitParts(data + 1, size - 1, 2);
    std::optional<QString> a;
    std::optional<QString> b;
    if (presence & 1) {
        a = QString::fromUtf8(parts.value(0));
    }
    if (presence & 2) {
        b = QString::fromUtf8(parts.value(1));
    }
    QString key;
    try {
        key = korvel::Indexing::generateKeyBetween(a, b);
    } catch (const korvel::FormatError&) {
        return 0;
    }
    KORVEL_FUZZ_CHECK(!a || *a < key);
    KORVEL_FUZZ_CHECK(!b || key < *b);
    return 0;
}
