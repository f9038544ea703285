#pragma once

// Colour temperature around the hue circle at the input's chroma and tone: its complement and analogous colours,
// as the fidelity and content schemes pick their tertiary colour.

#include "material/hct.h"

#include <vector>

namespace korvel::material {

class TemperatureCache {
public:
    explicit TemperatureCache(const Hct& input);

    Hct complement() const;
    // count colours starting from the input, stepping equal temperature distances of 1/divisions of the circle.
    std::vector<Hct> analogous(int count = 5, int divisions = 12) const;

    // Warm-cold scale of a colour from its L*a*b* hue and chroma (about -0.5 to 1).
    static double rawTemperature(const Hct& color);

private:
    double relativeTemperature(double temperature) const;

    Hct m_input;
    double m_inputTemperature = 0;
    std::vector<Hct> m_byHue;          // hues 0..360 in whole degrees
    std::vector<double> m_temperature; // of m_byHue
    Hct m_coldest;
    Hct m_warmest;
    double m_coldestTemperature = 0;
    double m_warmestTemperature = 0;
};

} // namespace korvel::material
