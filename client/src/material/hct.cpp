/*
 * Builds colours by measuring a finished sRGB value: from() solves for that value first, then
 * passes it to fromArgb() to be measured.
 */
#include "material/hct.h"

#include "material/cam16.h"
#include "material/color_math.h"

namespace korvel::material {

Hct Hct::fromArgb(Argb argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    Hct hct;
    hct.m_hue = cam.hue;
    hct.m_chroma = cam.chroma;
    hct.m_tone = lstarFromArgb(argb);
    hct.m_argb = argb;
    return hct;
}

Hct Hct::from(double hue, double chroma, double tone) { return fromArgb(solveHct(hue, chroma, tone)); }

} // namespace korvel::material
