// The Linux stand-in keeps the served account, a uid in decimal, in a file beside the helper.
#include "service/served_account.h"

#include "common/failure.h"
#include "common/paths.h"
#include "server/caller_check.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace korvel::helper {

namespace {

namespace fs = std::filesystem;

constexpr const char* kAccountFileName = "KorvelHelperService.account";
constexpr std::size_t kLongestUid = 10; // 2^32 - 1

fs::path accountFile() { return besideExecutable(currentExecutablePath(), kAccountFileName); }

[[noreturn]] void failRecord(const std::string& cause) { throw HelperError("record helper client account", cause); }

// The length and digit checks come first, so std::stoull neither throws nor overflows. Ten digits
// can still be too many: 4294967295 passes, 4294967296 fails the last comparison.
bool isUid(const std::string& text)
{
    return !text.empty() && text.size() <= kLongestUid && text.find_first_not_of("0123456789") == std::string::npos
           && std::stoull(text) <= 0xFFFFFFFFull;
}

} // namespace

std::string installingAccount() { return processAccount(); }

void recordServedAccount(const std::string& account)
{
    fs::path file;
    try {
        file = accountFile();
    } catch (const HelperError& error) {
        failRecord(error.text());
    }
    // Written under another name, made durable and renamed: a reader sees the old account or the new one.
    const fs::path temporary = file.native() + ".tmp";
    // O_TRUNC drops what an interrupted attempt may have left under this name.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        failRecord(lastSystemErrorText());
    const std::string text = account + "\n";
    std::size_t written = 0;
    // write() may take only part of the text, so the loop goes on from the first byte not yet
    // written. A call interrupted by a signal is repeated; any other failure, or a count of zero,
    // ends the loop with `written` short.
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<std::size_t>(count);
    }
    // Synced before the rename, so that after a crash the final name does not refer to contents
    // that never reached the disk.
    const bool complete = written == text.size() && ::fsync(descriptor) == 0;
    // Taken before close(), which may overwrite errno.
    const std::string failure = complete ? std::string() : lastSystemErrorText();
    // The descriptor is closed on every path, since close() stands first in the condition; its own
    // failure counts too.
    if (::close(descriptor) != 0 || !complete) {
        const std::string cause = complete ? lastSystemErrorText() : failure;
        ::unlink(temporary.c_str());
        failRecord(cause);
    }
    // Both names are in one directory, so the rename replaces the old record in a single step.
    // When it fails, that record stays as it was.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::string cause = lastSystemErrorText();
        ::unlink(temporary.c_str());
        failRecord(cause);
    }
}

std::optional<std::string> recordedServedAccount()
{
    try {
        std::ifstream in(accountFile());
        std::string account;
        // Extraction stops at white space, so the newline written after the uid is not part of the
        // account.
        if (in >> account && isUid(account))
            return account;
    } catch (const std::exception&) {
        // no helper path: nothing recorded
    }
    return std::nullopt;
}

} // namespace korvel::helper
