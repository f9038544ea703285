/*
 * Binds the client's key sealing and its data folder check to the Windows helpers. The sealer only
 * converts between QByteArray and std::string around the protect and unprotect calls, and the
 * check turns its answer into a log warning. Elsewhere the sealer is null and the check does
 * nothing.
 */
#include "platform/user_data.h"

#include "storage/entry_key.h"
#include "util/common_print.h"

#ifdef Q_OS_WIN
#include "platform/win32/win32_user_data.h"

#include <QDir>
#endif

namespace korvel::platform {

#ifdef Q_OS_WIN

namespace {

class DpapiKeySealer : public storage::KeySealer {
public:
    std::optional<QByteArray> seal(const QByteArray& plain) const override
    {
        return bytes(win32::protectForUser(std::string_view(plain.constData(), plain.size())));
    }
    std::optional<QByteArray> open(const QByteArray& sealed) const override
    {
        return bytes(win32::unprotectForUser(std::string_view(sealed.constData(), sealed.size())));
    }

private:
    static std::optional<QByteArray> bytes(const std::optional<std::string>& data)
    {
        // A failed call stays nullopt instead of turning into an empty array, and copying by
        // length keeps embedded zero bytes.
        return data ? std::optional(QByteArray(data->data(), static_cast<qsizetype>(data->size()))) : std::nullopt;
    }
};

} // namespace

std::unique_ptr<storage::KeySealer> platformKeySealer() { return std::make_unique<DpapiKeySealer>(); }

void checkHomeAccess(const QString& homeDir)
{
    const std::optional<bool> others = win32::othersMayAccess(QDir::toNativeSeparators(homeDir).toStdWString());
    // An empty optional means the question went unanswered; only a definite no passes silently.
    if (!others) {
        CommonPrint::log(QStringLiteral("the data folder's access list cannot be read"), LogLevel::warning);
    } else if (*others) {
        CommonPrint::log(QStringLiteral("other accounts of this computer may open the data folder"), LogLevel::warning);
    }
}

#else

std::unique_ptr<storage::KeySealer> platformKeySealer() { return nullptr; }

void checkHomeAccess(const QString&) {}

#endif

} // namespace korvel::platform
