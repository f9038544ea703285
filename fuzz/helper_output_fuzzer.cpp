// The bytes a core writes on its standard error, as the helper's output reader takes them: the first byte sets the
// size of the reads (1 to 256), the rest is the stream. The reader reads it to its end whatever it holds, and the
// ring keeps the last lines, cut at line feeds, without the carriage return before one, as well-formed UTF-8.

#include "common/text.h"
#include "core/core_log_ring.h"
#include "core/core_output_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

namespace {

using namespace korvel::helper;

void check(bool cond, const char* what)
{
    if (!cond) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// The same lines by the simplest means: split at every line feed, all at once.
std::string expectedRing(std::string_view stream)
{
    std::deque<std::string> lines;
    std::size_t start = 0;
    while (start < stream.size()) {
        const std::size_t end = std::min(stream.find('\n', start), stream.size());
        std::string_view line = stream.substr(start, end - start);
        if (end < stream.size() && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(replaceInvalidUtf8(line));
        if (lines.size() > CoreLogRing::kCapacity)
            lines.pop_front();
        start = end + 1;
    }
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i)
        joined += (i > 0 ? "\n" : "") + lines[i];
    return joined;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = std::size_t{data[0]} + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t offset = 0;
    bool ended = false;
    CoreLogRing ring;
    readCoreOutput(
        [&](char* buffer, std::size_t room) -> std::ptrdiff_t {
            check(!ended, "read again after the end of the stream");
            const std::size_t count = std::min({chunk, room, stream.size() - offset});
            std::memcpy(buffer, stream.data() + offset, count);
            offset += count;
            ended = count == 0;
            return static_cast<std::ptrdiff_t>(count);
        },
        ring);
    check(ended && offset == stream.size(), "the stream was not read to its end");
    const std::string joined = ring.joined();
    check(isValidUtf8(joined), "the ring holds what is not UTF-8");
    check(joined == expectedRing(stream), "the ring differs from the stream's lines");
    return 0;
}
