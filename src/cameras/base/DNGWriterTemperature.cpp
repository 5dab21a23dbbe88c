#include "cameras/base/DNGWriter.h"

#include "primitives/IsoTemperatureLines.h"

#include <algorithm>
#include <cmath>

namespace {

// Robertson's isotemperature lines, kept once for both programs.
using IsoTempLine = IsoTemperature::Line;
const IsoTempLine* const kTempTable = IsoTemperature::Lines;
constexpr int kLastLine = 30;
constexpr double kTintScale = -3000.0;

// Unit direction (1, t) of a line.
void direction(const IsoTempLine& line, double& a, double& b)
{
    const double length = std::sqrt(1.0 + line.t * line.t);
    a = 1.0 / length;
    b = line.t / length;
}

} // namespace

void DNGWriter::get_xy_coord(double temperature, double tint, double& x, double& y)
{
    const double r = 1.0e6 / temperature;
    const double offset = tint / kTintScale;

    int i = 1;
    while (i < kLastLine && !(kTempTable[i].r > r))
        ++i;
    const IsoTempLine& lower = kTempTable[i - 1];
    const IsoTempLine& upper = kTempTable[i];
    const double f = (upper.r - r) / (upper.r - lower.r);

    double u = f * lower.u + (1.0 - f) * upper.u;
    double v = f * lower.v + (1.0 - f) * upper.v;

    double a0, b0, a1, b1;
    direction(lower, a0, b0);
    direction(upper, a1, b1);
    double a = f * a0 + (1.0 - f) * a1;
    double b = f * b0 + (1.0 - f) * b1;
    const double length = std::sqrt(a * a + b * b);
    a /= length;
    b /= length;

    u += a * offset;
    v += b * offset;

    x = 1.5 * u / (u - 4.0 * v + 2.0);
    y = v / (u - 4.0 * v + 2.0);
}

void DNGWriter::getTemp(double x, double y, double& temperature, double& tint)
{
    const double u = 2.0 * x / (1.5 - x + 6.0 * y);
    const double v = 3.0 * y / (1.5 - x + 6.0 * y);

    double previousDistance = 0.0;
    double distance = 0.0;
    int i = 1;
    for (;; ++i) {
        double a, b;
        direction(kTempTable[i], a, b);
        distance = (v - kTempTable[i].v) * a - (u - kTempTable[i].u) * b;
        if (distance <= 0.0 || i == kLastLine)
            break;
        previousDistance = distance;
    }

    // Weight of line i - 1, rounded to single precision as the conversion
    // always has been.
    double f = 0.0;
    if (i > 1) {
        const double beyond = std::min(distance, 0.0);
        f = double(float(-beyond / (previousDistance - beyond)));
    }
    const IsoTempLine& lower = kTempTable[i - 1];
    const IsoTempLine& upper = kTempTable[i];

    temperature = 1.0e6 / (f * lower.r + (1.0 - f) * upper.r);

    const double du = u - (f * lower.u + (1.0 - f) * upper.u);
    const double dv = v - (f * lower.v + (1.0 - f) * upper.v);

    double a0, b0, a1, b1;
    direction(lower, a0, b0);
    direction(upper, a1, b1);
    double a = (1.0 - f) * a1 + f * a0;
    double b = (1.0 - f) * b1 + f * b0;
    const double length = std::sqrt(a * a + b * b);
    a /= length;
    b /= length;

    tint = (du * a + dv * b) * kTintScale;
}
