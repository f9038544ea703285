// What the client reads back from its home folder: the encrypted configuration files (config.yaml,
// profiles/<id>.yaml) and the encrypted preference entries. Byte 0 picks the reader.

#include "fuzz_support.h"

#include "base/errors.h"
#include "storage/config_encrypt.h"
#include "storage/prefs_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace storage = korvel::storage;
    if (size < 1) {
        return 0;
    }
    const QByteArray input = korvel::fuzz::bytes(data + 1, size - 1);
    if (data[0] & 1) {
        static const storage::PrefsCipher cipher;
        try {
            (void)cipher.decrypt(QString::fromUtf8(input));
        } catch (const korvel::FormatError&) {
        }
        return 0;
    }
    try {
        (void)storage::decodeConfigFile(input);
    } catch (const korvel::FormatError&) {
    }
    return 0;
}
