#pragma once

// The surroundings a colour is seen in, as the CAM16 appearance model needs them; the standard ones are a grey
// (L* 50) background under 200/pi * Y(L* 50)/100 lux, average surround, D65 white.

#include "material/color_math.h"

namespace korvel::material {

struct ViewingConditions {
    double n = 0;
    double aw = 0;
    double nbb = 0;
    double ncb = 0;
    double c = 0;
    double nc = 0;
    Vec3 rgbD{};
    double fl = 0;
    double fLRoot = 0;
    double z = 0;

    static ViewingConditions make(const Vec3& whitePoint, double adaptingLuminance, double backgroundLstar,
                                  double surround, bool discountingIlluminant);
    static const ViewingConditions& standard();
};

// XYZ to the CAM16 cone space.
inline constexpr std::array<Vec3, 3> cam16FromXyz = {{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};

} // namespace korvel::material
