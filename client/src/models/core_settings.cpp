/*
 * Finds each declared setting's key in ClashConfig's record, so the table need not repeat it. The
 * list is built once, and forEachCoreSetting pairs it with the settings by position.
 */
#include "models/core_settings.h"

#include "base/assert.h"

namespace korvel::core_settings {
namespace {

// The record's key of field; null when the record has no such field.
template <class T>
const char* recordKey(T ClashConfig::*field)
{
    const char* key = nullptr;
    std::apply(
        [&](const auto&... desc) {
            const auto match = [&](const auto& d) {
                // Member pointers of different types cannot be compared, so other fields are left
                // out at compile time.
                if constexpr (std::is_same_v<typename std::decay_t<decltype(d)>::Member, T>) {
                    if (d.ptr == field) {
                        key = d.jsonKey;
                    }
                }
            };
            (match(desc), ...);
        },
        recordFields<ClashConfig>());
    return key;
}

} // namespace

const std::vector<const char*>& keys()
{
    static const std::vector<const char*> out = [] {
        std::vector<const char*> found;
        // The comma fold runs left to right, which keeps table order.
        std::apply([&](const auto&... setting) { (found.push_back(recordKey(setting.field)), ...); }, all());
        for (const char* key : found) {
            KORVEL_ASSERT(key, continue);
        }
        return found;
    }();
    return out;
}

} // namespace korvel::core_settings
