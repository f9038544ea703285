// Drains a core's standard error into the output ring, one line at a time.
#pragma once

#include <cstddef>
#include <functional>

namespace korvel::helper {

class CoreLogRing;

// Reads up to `size` bytes: the count read, 0 at end of stream (a broken pipe included), or -1 on a read failure.
using ReadChunk = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

// Splits the stream at line feeds (a carriage return just before one is dropped; a last line without a line feed
// counts) and pushes each line, with every byte that is not part of well-formed UTF-8 replaced by U+FFFD. Reads
// until end of stream or a read failure, whatever the bytes: a core whose output is no longer read would block, or
// die of a broken pipe, at its next write.
void readCoreOutput(const ReadChunk& read, CoreLogRing& ring);

} // namespace korvel::helper
