// Drains a core's standard error into the output ring, one line at a time.
#pragma once

#include <cstddef>
#include <functional>

namespace korvel::helper {

class CoreLogRing;

// Reads up to `size` bytes: the count read, 0 at end of stream (a broken pipe included), or -1 on a read failure.
using ReadChunk = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

// Splits the stream at line feeds (a carriage return just before one is dropped; a last line without a line feed
// counts) and pushes each line. Stops at end of stream, at a read failure, or for good at the first line that is
// not valid UTF-8, which is not stored.
void readCoreOutput(const ReadChunk& read, CoreLogRing& ring);

} // namespace korvel::helper
