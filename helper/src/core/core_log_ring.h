// The output ring: the last 100 lines of the core's standard error and the helper's own failure messages,
// oldest first, behind its own lock.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace korvel::helper {

class CoreLogRing {
public:
    static constexpr std::size_t kCapacity = 100;

    void push(std::string line);
    // The lines oldest first, joined by single line feeds.
    std::string joined() const;

private:
    mutable std::mutex _mutex;
    std::deque<std::string> _lines;
};

} // namespace korvel::helper
