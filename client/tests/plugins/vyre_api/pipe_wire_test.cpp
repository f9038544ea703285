/*
 * Checks the framing of pipe messages, a four-byte length followed by the body, and the form of
 * pipe addresses. The reader tests build a byte stream with framed(), append it in pieces and take
 * the messages out with next(), which yields nothing until a whole message is buffered. The
 * address tests build names from good and bad ids and expect an empty endpoint for the bad ones.
 */
#include "plugins/vyre_api/pipe_address.h"
#include "plugins/vyre_api/pipe_wire.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvel::plugins {
namespace {

std::string framed(const std::string& message)
{
    const auto header = pipeMessageHeader(static_cast<std::uint32_t>(message.size()));
    return std::string(header.data(), header.size()) + message;
}

std::vector<std::string> drain(PipeMessageReader& reader)
{
    // Each message is copied into a string of its own, so the result does not depend on the
    // reader's buffer later on.
    std::vector<std::string> out;
    while (auto m = reader.next()) {
        out.emplace_back(*m);
    }
    return out;
}

TEST(PipeMessageReader, SameMessagesWhereverTheStreamIsCut)
{
    const std::vector<std::string> messages = {R"({"id":"1"})", "", std::string(300, 'x'), R"({"id":"2"})"};
    std::string stream;
    for (const auto& m : messages) {
        stream += framed(m);
    }
    // The stream is cut into [0, a), [a, b) and [b, end). The first b equals a, so empty appends
    // are covered too.
    for (std::size_t a = 0; a <= stream.size(); ++a) {
        for (std::size_t b = a; b <= stream.size(); b += 7) {
            SCOPED_TRACE(std::to_string(a) + "/" + std::to_string(b));
            PipeMessageReader reader;
            std::vector<std::string> got;
            for (auto [from, to] : {std::pair{std::size_t(0), a}, {a, b}, {b, stream.size()}}) {
                reader.append(stream.data() + from, to - from);
                for (auto& m : drain(reader)) {
                    got.push_back(m);
                }
            }
            EXPECT_EQ(got, messages);
            EXPECT_EQ(reader.pending(), 0u);
        }
    }
}

TEST(PipeMessageReader, UnfinishedMessageWaitsForTheRest)
{
    PipeMessageReader reader;
    const std::string whole = framed("abcdef");
    // Seven of the ten bytes: the length and "abc". next() must leave them buffered, so pending()
    // still counts the header.
    reader.append(whole.data(), 7);
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.pending(), 7u);
    reader.append(whole.data() + 7, whole.size() - 7);
    EXPECT_EQ(reader.next(), std::optional<std::string_view>("abcdef"));
}

TEST(PipeMessageReader, GivesBackTheRoomOfALargeMessageOnceRead)
{
    PipeMessageReader reader;
    const std::string large = framed(std::string(1 << 20, 'p'));
    // 1 MiB plus the header makes 257 appends, the last of four bytes, and only that one completes
    // the message.
    for (std::size_t at = 0; at < large.size(); at += 4096) {
        reader.append(large.data() + at, std::min<std::size_t>(4096, large.size() - at));
        (void)reader.next();
    }
    const std::string small = framed("after") + framed("half");
    reader.append(small.data(), small.size() - 2);
    EXPECT_EQ(drain(reader), std::vector<std::string>{"after"});
    // Two bytes of "half" are still to come, so the buffer must shrink without losing the six
    // already held.
    EXPECT_LT(reader.capacity(), 64u * 1024);
    reader.append(small.data() + small.size() - 2, 2);
    EXPECT_EQ(drain(reader), std::vector<std::string>{"half"});
}

TEST(PipeMessageReader, LengthAboveTheLimitStopsTheReader)
{
    PipeMessageReader atLimit;
    // The limit itself is allowed: the reader just waits for the body.
    const auto limitHeader = pipeMessageHeader(kPipeMessageLimit);
    atLimit.append(limitHeader.data(), limitHeader.size());
    EXPECT_FALSE(atLimit.next());
    EXPECT_EQ(atLimit.oversized(), 0u);

    PipeMessageReader reader;
    // Four 0xFF bytes declare 4294967295 bytes. "ok" before them still comes out, but the
    // well-formed frame behind them must not.
    const std::string stream = framed("ok") + std::string("\xff\xff\xff\xff", 4) + framed("never");
    reader.append(stream.data(), stream.size());
    EXPECT_EQ(drain(reader), std::vector<std::string>{"ok"});
    EXPECT_EQ(reader.oversized(), 0xFFFFFFFFu);
    EXPECT_FALSE(reader.next());
}

TEST(PipeAddress, OnlyThePrefixAnd32LowerCaseHexDigits)
{
    const std::string id = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(isCorePipeAddress(corePipeAddress(id)));
    // 20 characters of prefix and 32 digits.
    EXPECT_EQ(corePipeAddress(id).size(), 52u);
    for (const std::string& bad : {corePipeAddress("0123456789ABCDEF0123456789abcdef"), corePipeAddress(id.substr(1)),
                                   corePipeAddress(id + "0"), std::string("\\\\.\\pipe\\Korvel_") + id,
                                   corePipeAddress("0123456789abcdef0123456789abcdeg"), std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(isCorePipeAddress(bad));
        EXPECT_EQ(corePipeEndpoint(bad), "");
    }
#ifndef _WIN32
    EXPECT_EQ(corePipeEndpoint(corePipeAddress(id)), "/tmp/KorvelCore_" + id + "/pipe");
#endif
}

} // namespace
} // namespace korvel::plugins
