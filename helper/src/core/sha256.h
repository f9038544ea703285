// SHA-256 from the platform: OpenSSL on Linux, the CNG API on Windows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace korvel::helper {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    // Ends the digest: 64 lower-case hexadecimal digits.
    std::string finishHex();

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace korvel::helper
