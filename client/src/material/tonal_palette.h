#pragma once

// All tones of one hue and chroma; tones are solved once and then cached.

#include "material/hct.h"

#include <map>

namespace korvel::material {

class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    static TonalPalette fromHct(const Hct& hct) { return TonalPalette(hct.hue(), hct.chroma()); }

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    Argb tone(double tone) const;
    Hct hct(double tone) const { return Hct::fromArgb(this->tone(tone)); }

private:
    double m_hue = 0;
    double m_chroma = 0;
    mutable std::map<double, Argb> m_cache;
};

} // namespace korvel::material
