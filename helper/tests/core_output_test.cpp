/*
 * Checks how the core's output becomes log lines: readCoreOutput pulls bytes from a ReadChunk
 * function, splits them into lines and pushes them into a CoreLogRing, whose joined text is
 * compared. A fake stream stands in for the pipe, so chunk borders and read failures can be placed
 * at will. The ring is also tested alone for its limit and for empty lines.
 */
#include "core/core_log_ring.h"
#include "core/core_output_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace korvel::helper {
namespace {

// A stream given in chunks of at most `chunk` bytes, ending in end of stream or a read failure.
ReadChunk streamOf(std::string bytes, std::size_t chunk, bool failAtEnd = false)
{
    // The lambda is not mutable, so the position sits behind a pointer, which copies of the
    // function also share.
    auto offset = std::make_shared<std::size_t>(0);
    return [bytes = std::move(bytes), chunk, failAtEnd, offset](char* buffer, std::size_t size) -> std::ptrdiff_t {
        if (*offset == bytes.size())
            return failAtEnd ? -1 : 0;
        // With chunks of 3, the 8 bytes of "one\ntwo\n" arrive as 3, 3 and 2.
        const std::size_t count = std::min({chunk, size, bytes.size() - *offset});
        std::memcpy(buffer, bytes.data() + *offset, count);
        *offset += count;
        return static_cast<std::ptrdiff_t>(count);
    };
}

// Has no line feed at the end, as joined() puts them only between lines.
std::string numberedLines(int first, int last)
{
    std::string text;
    for (int i = first; i <= last; ++i) {
        if (i > first)
            text += '\n';
        text += "line ";
        text += std::to_string(i);
    }
    return text;
}

TEST(CoreLogRing, KeepsTheNewestHundredLinesOldestFirst)
{
    CoreLogRing ring;
    EXPECT_EQ(ring.joined(), "");
    for (int i = 1; i <= 150; ++i)
        ring.push("line " + std::to_string(i));
    // Of 150 lines, the first 50 are pushed out.
    EXPECT_EQ(ring.joined(), numberedLines(51, 150));
}

TEST(CoreLogRing, EmptyLinesCountAsLines)
{
    CoreLogRing ring;
    ring.push("");
    ring.push("b");
    ring.push("");
    // Three lines need two separators, so the empty first and last lines show only as line feeds
    // at the ends.
    EXPECT_EQ(ring.joined(), "\nb\n");
}

TEST(CoreOutputReader, SplitsTheStreamIntoLines)
{
    struct Case {
        const char* name;
        std::string stream;
        bool failAtEnd;
        std::string ring;
    };
    const Case cases[] = {
        {"line feeds", "one\ntwo\n", false, "one\ntwo"},
        {"carriage return before a line feed is dropped", "one\r\ntwo\r\n", false, "one\ntwo"},
        {"last line without a line feed counts", "one\r\nlast", false, "one\nlast"},
        {"lone carriage return stays", "a\rb\nc\r", false, "a\rb\nc\r"},
        {"empty lines stay", "a\n\nb\n", false, "a\n\nb"},
        {"not UTF-8 in the third line is replaced and reading goes on", "one\ntwo\nbad \xFF\nfour\n", false,
         "one\ntwo\nbad \xEF\xBF\xBD\nfour"},
        {"not UTF-8 in a last line without a line feed", "one\n\xC0\xAF", false, "one\n\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a read failure drops the unfinished line", "one\ntwo", true, "one"},
        {"nothing", "", false, ""},
    };
    for (const auto& c : cases) {
        // Single bytes split "\r\n" and multi-byte sequences across reads, while 8192 delivers
        // each stream whole.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{8192}}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            CoreLogRing ring;
            readCoreOutput(streamOf(c.stream, chunk, c.failAtEnd), ring);
            EXPECT_EQ(ring.joined(), c.ring);
        }
    }
}

TEST(CoreOutputReader, LongLinesSpanningManyReadsStayWhole)
{
    const std::string longLine(20000, 'x');
    CoreLogRing ring;
    // The 20007 bytes come as 8192, 8192 and 3623, so the first line feed arrives only in the
    // third read.
    readCoreOutput(streamOf(longLine + "\nshort\n", 8192), ring);
    EXPECT_EQ(ring.joined(), longLine + "\nshort");
}

} // namespace
} // namespace korvel::helper
