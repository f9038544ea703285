#pragma once

// HCT: CAM16 hue and chroma with L* as tone. from() gives the sRGB colour of the hue and tone with the chroma
// nearest to the one asked for (sRGB cannot show every chroma), so the stored values are those of that colour.

#include "material/scheme.h"

namespace korvel::material {

class Hct {
public:
    static Hct fromArgb(Argb argb);
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    Argb argb() const { return m_argb; }

private:
    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    Argb m_argb = 0xFF000000u;
};

// The sRGB colour of the hue and tone whose chroma is nearest the one asked for.
Argb solveHct(double hue, double chroma, double tone);

} // namespace korvel::material
