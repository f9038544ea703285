#include "core/core_output_reader.h"

#include "common/text.h"
#include "core/core_log_ring.h"

#include <string>

namespace korvel::helper {

namespace {
constexpr std::size_t kReadBufferSize = 8 * 1024;
}

void readCoreOutput(const ReadChunk& read, CoreLogRing& ring)
{
    std::string pending;
    char buffer[kReadBufferSize];
    for (;;) {
        const std::ptrdiff_t count = read(buffer, sizeof buffer);
        if (count < 0)
            return;
        if (count == 0) {
            if (!pending.empty() && isValidUtf8(pending))
                ring.push(std::move(pending));
            return;
        }
        const std::size_t scanFrom = pending.size();
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t start = 0;
        for (std::size_t end = pending.find('\n', scanFrom); end != std::string::npos;
             end = pending.find('\n', start)) {
            std::size_t lineEnd = end;
            if (lineEnd > start && pending[lineEnd - 1] == '\r')
                --lineEnd;
            std::string line = pending.substr(start, lineEnd - start);
            if (!isValidUtf8(line))
                return;
            ring.push(std::move(line));
            start = end + 1;
        }
        pending.erase(0, start);
    }
}

} // namespace korvel::helper
