#pragma once

// What the client's fuzz targets share: a check that stops the run (libFuzzer keeps the input), JSON input read
// as the system reads outside JSON, and a quiet Qt log (each target defines LLVMFuzzerTestOneInput; this
// library defines LLVMFuzzerInitialize).

#include "base/json.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#define KORVEL_FUZZ_CHECK(cond)                                                                                        \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", #cond, __FILE__, __LINE__);                       \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace korvel::fuzz {

inline QByteArray bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString text(const std::uint8_t* data, std::size_t size) { return QString::fromUtf8(bytes(data, size)); }

// The JSON value of the input, none when parseJson refuses it.
std::optional<Json> parseJsonInput(const std::uint8_t* data, std::size_t size);

// Cuts the input into parts at a separator line, so that one input can carry several texts.
QList<QByteArray> splitParts(const std::uint8_t* data, std::size_t size, int maxParts);

} // namespace korvel::fuzz
