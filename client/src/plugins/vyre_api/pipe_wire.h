#pragma once

// Messages on the core's pipe, shared by the client's bridge and the stand-in core (no Qt here): each message is
// a 4-byte little-endian length followed by that many bytes (one UTF-8 JSON object).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::plugins {

// No sane message comes near this; a longer one means a broken or hostile peer.
inline constexpr std::uint32_t kPipeMessageLimit = 64u * 1024 * 1024;
inline constexpr std::size_t kPipeHeaderSize = 4;

inline std::array<char, kPipeHeaderSize> pipeMessageHeader(std::uint32_t size)
{
    return {static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
            static_cast<char>((size >> 16) & 0xFF), static_cast<char>((size >> 24) & 0xFF)};
}

// The length that a header announces.
inline std::uint32_t pipeMessageSize(const char* header)
{
    const auto* p = reinterpret_cast<const unsigned char*>(header);
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Cuts a byte stream, arriving in chunks of any size, into messages. An announced length above the limit stops
// the reader for good: the stream cannot be followed past it.
class PipeMessageReader {
public:
    void append(const char* data, std::size_t size) { _buffer.append(data, size); }

    // The next whole message, or nothing until more bytes arrive. The view is valid until the next call.
    std::optional<std::string_view> next()
    {
        if (_oversized) {
            return std::nullopt;
        }
        if (_offset >= kCompactBytes && _offset * 2 >= _buffer.size()) {
            compact(); // now and then, so that a long run of messages does not keep every byte it read
        }
        const std::size_t available = _buffer.size() - _offset;
        if (available < kPipeHeaderSize) {
            compact();
            return std::nullopt;
        }
        const std::uint32_t size = pipeMessageSize(_buffer.data() + _offset);
        if (size > kPipeMessageLimit) {
            _oversized = size;
            return std::nullopt;
        }
        if (available - kPipeHeaderSize < size) {
            compact();
            return std::nullopt;
        }
        std::string_view message(_buffer.data() + _offset + kPipeHeaderSize, size);
        _offset += kPipeHeaderSize + size;
        return message;
    }

    // The announced length that stopped the reader, 0 while it reads on.
    std::uint32_t oversized() const { return _oversized; }
    // Bytes of a message not yet complete.
    std::size_t pending() const { return _buffer.size() - _offset; }
    // The room the reader holds.
    std::size_t capacity() const { return _buffer.capacity(); }

private:
    static constexpr std::size_t kCompactBytes = 64 * 1024;

    void compact()
    {
        if (_offset > 0) {
            _buffer.erase(0, _offset);
            _offset = 0;
        }
        // The room a large message needed goes back once it is read, rather than staying for the whole run.
        if (_buffer.capacity() > kCompactBytes && _buffer.size() < _buffer.capacity() / 4) {
            _buffer.shrink_to_fit();
        }
    }

    std::string _buffer;
    std::size_t _offset = 0;
    std::uint32_t _oversized = 0;
};

} // namespace korvel::plugins
