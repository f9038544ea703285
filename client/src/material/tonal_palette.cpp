/*
 * Returns a tone from the cache, solving and storing it when that exact double is new.
 */
#include "material/tonal_palette.h"

namespace korvel::material {

Argb TonalPalette::tone(double tone) const
{
    auto it = m_cache.find(tone);
    if (it == m_cache.end()) {
        it = m_cache.emplace(tone, solveHct(m_hue, m_chroma, tone)).first;
    }
    return it->second;
}

} // namespace korvel::material
