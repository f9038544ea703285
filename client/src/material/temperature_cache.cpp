/*
 * Samples the hue circle once in the constructor, at the input's chroma and tone, and keeps a
 * temperature for each whole degree. complement and analogous then only read these tables: the
 * first looks for the mirrored temperature on the arc away from the input, the second walks the
 * circle in equal amounts of temperature change. Both use relativeTemperature, which needs the
 * extremes the constructor finds last.
 */
#include "material/temperature_cache.h"

#include "material/color_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace korvel::material {
namespace {
// The closed arc from a upwards to b, through 0 when a is not below b: with a = 350 and b = 20,
// 355 and 10 are inside and 180 is not.
bool isBetween(double angle, double a, double b) { return a < b ? a <= angle && angle <= b : a <= angle || angle <= b; }

// Halves round up.
int roundHalfUp(double x) { return static_cast<int>(std::floor(x + 0.5)); }

int sanitizeDegreesInt(int degrees)
{
    // The remainder keeps the sign of a negative operand: -30 stays -30 and becomes 330.
    degrees %= 360;
    return degrees < 0 ? degrees + 360 : degrees;
}
} // namespace

TemperatureCache::TemperatureCache(const Hct& input) : m_input(input)
{
    // The 361st entry repeats hue 0, so that a hue such as 359.7, rounded to 360, is still a valid
    // index.
    m_byHue.reserve(361);
    for (int hue = 0; hue <= 360; ++hue) {
        m_byHue.push_back(Hct::from(hue, input.chroma(), input.tone()));
    }
    m_temperature.reserve(m_byHue.size());
    for (const Hct& hct : m_byHue) {
        m_temperature.push_back(rawTemperature(hct));
    }
    m_inputTemperature = rawTemperature(input);

    // Coldest and warmest of the hue circle and the input together; on ties the first in hue order (the input
    // last) is the coldest and the last the warmest, as a stable sort leaves them.
    std::vector<int> order(m_byHue.size() + 1);
    // The index after the last hue stands for the input itself.
    std::iota(order.begin(), order.end(), 0);
    auto temperatureOf = [this](int i) {
        return i < static_cast<int>(m_temperature.size()) ? m_temperature[i] : m_inputTemperature;
    };
    auto hctOf = [this](int i) { return i < static_cast<int>(m_byHue.size()) ? m_byHue[i] : m_input; };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return temperatureOf(a) < temperatureOf(b); });
    m_coldest = hctOf(order.front());
    m_warmest = hctOf(order.back());
    m_coldestTemperature = temperatureOf(order.front());
    m_warmestTemperature = temperatureOf(order.back());
}

double TemperatureCache::rawTemperature(const Hct& color)
{
    const Vec3 lab = labFromArgb(color.argb());
    const double hue = sanitizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
    const double chroma = std::hypot(lab[1], lab[2]);
    // The cosine peaks at hue 50 and is lowest at 230; zero chroma gives -0.5 whatever the hue.
    return -0.5 + 0.02 * std::pow(chroma, 1.07) * std::cos(sanitizeDegrees(hue - 50.0) * std::numbers::pi / 180.0);
}

double TemperatureCache::relativeTemperature(double temperature) const
{
    const double range = m_warmestTemperature - m_coldestTemperature;
    // Maps coldest to 0 and warmest to 1; 0.5 stands in when all temperatures are equal.
    return range == 0.0 ? 0.5 : (temperature - m_coldestTemperature) / range;
}

Hct TemperatureCache::complement() const
{
    const double coldestHue = m_coldest.hue();
    const double warmestHue = m_warmest.hue();
    const double range = m_warmestTemperature - m_coldestTemperature;
    const bool startIsColdestToWarmest = isBetween(m_input.hue(), coldestHue, warmestHue);
    // The search runs over the arc that does not hold the input, from one extreme up to the other.
    const double startHue = startIsColdestToWarmest ? warmestHue : coldestHue;
    const double endHue = startIsColdestToWarmest ? coldestHue : warmestHue;
    // An input at 0.3 looks for 0.7.
    const double wanted = 1.0 - relativeTemperature(m_inputTemperature);
    double smallestError = 1000.0;
    // Stays the answer when range is 0: the errors are then NaN and no comparison succeeds.
    Hct answer = m_byHue[roundHalfUp(m_input.hue())];
    for (double addend = 0.0; addend <= 360.0; addend += 1.0) {
        const double hue = sanitizeDegrees(startHue + addend);
        if (!isBetween(hue, startHue, endHue)) {
            continue;
        }
        const int index = roundHalfUp(hue);
        const double error = std::abs(wanted - (m_temperature[index] - m_coldestTemperature) / range);
        if (error < smallestError) {
            smallestError = error;
            answer = m_byHue[index];
        }
    }
    return answer;
}

std::vector<Hct> TemperatureCache::analogous(int count, int divisions) const
{
    const int startHue = roundHalfUp(m_input.hue());
    const double startTemperature = relativeTemperature(m_temperature[startHue]);

    double totalDelta = 0.0;
    double last = startTemperature;
    for (int i = 0; i < 360; ++i) {
        const double t = relativeTemperature(m_temperature[sanitizeDegreesInt(startHue + i)]);
        totalDelta += std::abs(t - last);
        last = t;
    }
    const double step = totalDelta / divisions;

    std::vector<Hct> all = {m_byHue[startHue]};
    double walked = 0.0;
    last = startTemperature;
    for (int addend = 1; static_cast<int>(all.size()) < divisions; ++addend) {
        const int hue = sanitizeDegreesInt(startHue + addend);
        const double t = relativeTemperature(m_temperature[hue]);
        walked += std::abs(t - last);
        last = t;
        // Entry k belongs to the first hue where the change walked reaches k steps. One steep
        // degree can pass several steps, so the inner loop may add the same hue again.
        bool satisfied = walked >= static_cast<double>(all.size()) * step;
        for (int indexAddend = 1; satisfied && static_cast<int>(all.size()) < divisions; ++indexAddend) {
            all.push_back(m_byHue[hue]);
            satisfied = walked >= static_cast<double>(all.size() + indexAddend) * step;
        }
        // After a full turn the last hue fills the remaining places, which guarantees exactly
        // divisions entries and an end to the loop.
        if (addend + 1 > 360) {
            while (static_cast<int>(all.size()) < divisions) {
                all.push_back(m_byHue[hue]);
            }
            break;
        }
    }

    const int n = static_cast<int>(all.size());
    std::vector<Hct> answers = {m_input};
    // The input ends up in the middle: count 5 puts two colours on each side, count 4 one before
    // and two after.
    const int increaseCount = (count - 1) / 2;
    for (int i = 1; i <= increaseCount; ++i) {
        // Wraps backwards: i = 1 with n = 12 reads entry 11.
        answers.insert(answers.begin(), all[((-i) % n + n) % n]);
    }
    const int decreaseCount = count - increaseCount - 1;
    for (int i = 1; i <= decreaseCount; ++i) {
        answers.push_back(all[i % n]);
    }
    return answers;
}

} // namespace korvel::material
