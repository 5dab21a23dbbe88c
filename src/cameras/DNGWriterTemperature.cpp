#include "cameras/DNGWriter.h"

#include <algorithm>
#include <cmath>

namespace {

// Robertson's isotemperature lines (1968): reciprocal temperature in mired,
// the Planckian locus at it in CIE 1960 (u, v), and the slope of the
// isotemperature line through that point.
struct IsoTempLine
{
    double r;
    double u;
    double v;
    double t;
};

const IsoTempLine kTempTable[31] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},
    {20, 0.18133, 0.26846, -0.26876},  {30, 0.18208, 0.27119, -0.28539},
    {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},
    {80, 0.18740, 0.28668, -0.40955},  {90, 0.18880, 0.28997, -0.44278},
    {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901},
    {200, 0.21142, 0.32312, -1.0182},  {225, 0.21807, 0.32909, -1.2168},
    {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24792, 0.34655, -2.4681},
    {350, 0.25591, 0.34951, -2.9641},  {375, 0.26400, 0.35200, -3.5814},
    {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},
    {500, 0.30505, 0.35907, -11.324},  {525, 0.31320, 0.35968, -15.628},
    {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};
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
