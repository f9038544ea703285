/*
 * Keeps a bounded queue of text lines under one mutex: adding to a full ring drops the oldest line
 * first, and reading copies the whole queue into one string.
 */
#include "core/core_log_ring.h"

namespace korvel::helper {

void CoreLogRing::push(std::string line)
{
    const std::lock_guard lock(_mutex);
    while (_lines.size() >= kCapacity)
        _lines.pop_front();
    _lines.push_back(std::move(line));
}

std::string CoreLogRing::joined() const
{
    const std::lock_guard lock(_mutex);
    std::string text;
    bool first = true;
    for (const auto& line : _lines) {
        if (!first)
            text.push_back('\n');
        first = false;
        text += line;
    }
    return text;
}

} // namespace korvel::helper
