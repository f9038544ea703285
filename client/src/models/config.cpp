#include "models/config.h"

namespace korvel {

WindowProps WindowProps::fromJson(const Json& json)
{
    return json.is_null() ? WindowProps{} : readRecord<WindowProps>(json);
}

QSizeF WindowProps::size() const
{
    if (width <= 0 || height <= 0) {
        return {750, 600};
    }
    return {width, height};
}

} // namespace korvel
