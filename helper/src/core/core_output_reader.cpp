/*
 * Cuts a byte stream into lines: each read is appended to a carry-over buffer, complete lines go
 * to the ring, and the unfinished tail waits for the next read or the end of the stream.
 */
#include "core/core_output_reader.h"

#include "common/text.h"
#include "core/core_log_ring.h"

#include <string>

namespace korvel::helper {

namespace {

constexpr std::size_t kReadBufferSize = 8 * 1024;

// Replaced as a whole line, so that a character split between two reads is never taken for a broken one.
void pushLine(CoreLogRing& ring, std::string_view line)
{
    ring.push(isValidUtf8(line) ? std::string(line) : replaceInvalidUtf8(line));
}

} // namespace

void readCoreOutput(const ReadChunk& read, CoreLogRing& ring)
{
    std::string pending;
    char buffer[kReadBufferSize];
    for (;;) {
        const std::ptrdiff_t count = read(buffer, sizeof buffer);
        if (count < 0)
            return;
        if (count == 0) {
            if (!pending.empty())
                pushLine(ring, pending);
            return;
        }
        // The bytes carried over hold no line feed, so the search begins at the new ones: with
        // "ab" pending and "c\nd" read, it starts at 2, pushes "abc" and keeps "d".
        const std::size_t scanFrom = pending.size();
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t start = 0;
        for (std::size_t end = pending.find('\n', scanFrom); end != std::string::npos;
             end = pending.find('\n', start)) {
            std::size_t lineEnd = end;
            if (lineEnd > start && pending[lineEnd - 1] == '\r')
                --lineEnd;
            pushLine(ring, std::string_view(pending).substr(start, lineEnd - start));
            start = end + 1;
        }
        pending.erase(0, start);
    }
}

} // namespace korvel::helper
