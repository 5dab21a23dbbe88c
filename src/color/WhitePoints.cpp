// White-point identification of the ICC manager: correlated colour
// temperature by Robertson's method and by the exponential approximation of
// Hernandez-Andres, Lee and Romero (1999), the tint against the CIE daylight
// locus, and a table of named white points.
#include "color/ICCManager.h"

#include <QByteArray>

#include <cmath>
#include <vector>

namespace {

struct IsoTemperature
{
    double mired; // reciprocal megakelvin
    double u;
    double v;
    double t; // slope
};

// Robertson's 31 isotemperature lines (CIE 1960 UCS).
const IsoTemperature isotempdata[] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24792, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};

void toUv(double x, double y, double& u, double& v)
{
    const double d = -x + 6.0 * y + 1.5;
    u = 2.0 * x / d;
    v = 3.0 * y / d;
}

struct NamedWhite
{
    char name[33];
    double x;
    double y;
    double Y;
    int temperature;
};

// The named white points: A, C and D65, then daylight D40 to D149.
const std::vector<NamedWhite>& namedWhites()
{
    static const std::vector<NamedWhite> table = [] {
        std::vector<NamedWhite> t(140, NamedWhite{{0}, 0, 0, 0, 0});
        auto set = [](NamedWhite& w, const char* name, double x, double y, int temperature) {
            qstrncpy(w.name, name, sizeof(w.name));
            w.x = x;
            w.y = y;
            w.Y = 1.0;
            w.temperature = temperature;
        };
        set(t[0], "CIE illuminant A", 0.4476, 0.4074, 2856);
        set(t[1], "CIE illuminant C", 0.3101, 0.3162, 6770);
        set(t[2], "D65 (daylight)", 0.3127, 0.3291, 6500);
        for (int k = 40; k <= 149; ++k) {
            cmsCIExyY white;
            cmsWhitePointFromTemp(&white, 100.0 * k);
            set(t[size_t(3 + k - 40)], QByteArray("D").append(QByteArray::number(k)).constData(), white.x, white.y,
                100 * k);
        }
        return t;
    }();
    return table;
}

constexpr int kFilledWhites = 113;

} // namespace

double Robertson(cmsCIExyY* xyY)
{
    double u, v;
    toUv(xyY->x, xyY->y, u, v);
    double previous = 0.0;
    for (size_t i = 0; i < sizeof(isotempdata) / sizeof(isotempdata[0]); ++i) {
        const IsoTemperature& line = isotempdata[i];
        const double d = ((v - line.v) - line.t * (u - line.u)) / std::sqrt(1.0 + line.t * line.t);
        if (i > 0 && ((previous < 0.0) != (d < 0.0) || d == 0.0)) {
            const IsoTemperature& before = isotempdata[i - 1];
            return 1.0e6 / (before.mired + (line.mired - before.mired) * previous / (previous - d));
        }
        previous = d;
    }
    return -1.0;
}

int tempFromWhitePoint(cmsCIExyY* xyY)
{
    const double n = (xyY->x - 0.3366) / (xyY->y - 0.1735);
    const double cct = -949.86315 + 6253.80338 * std::exp(-n / 0.92159) + 28.70599 * std::exp(-n / 0.20039)
                       + 0.00004 * std::exp(-n / 0.07125);
    return int(cct);
}

void ICCManager::identifyTint(cmsCIExyY& xy, int& temperature, int& tint)
{
    const double T = temperature == 0 ? 1.0 : double(temperature);
    const double xD = 0.244063 + 0.09911e3 / T + 2.9678e6 / (T * T) - 4.6070e9 / (T * T * T);
    const double yD = -3.000 * xD * xD + 2.870 * xD - 0.275;
    double uD, vD, u, v;
    toUv(xD, yD, uD, vD);
    toUv(xy.x, xy.y, u, v);
    const double distance = 100.0 * std::sqrt((uD - u) * (uD - u) + (vD - v) * (vD - v)) / 0.02;
    tint = int(v < vD ? -distance : distance);
}

void ICCManager::identifyWhitePoint(cmsCIEXYZ* white, int& temperature, int& tint)
{
    cmsCIExyY xyY;
    cmsXYZ2xyY(&xyY, white);
    xyY.Y = 1.0;
    const std::vector<NamedWhite>& table = namedWhites();
    for (int i = 0; i < kFilledWhites; ++i) {
        const double dx = table[size_t(i)].x - xyY.x, dy = table[size_t(i)].y - xyY.y;
        if (dx * dx + dy * dy <= 5e-6) {
            temperature = table[size_t(i)].temperature;
            identifyTint(xyY, temperature, tint);
            return;
        }
    }
    const double T = Robertson(&xyY);
    if (T > 0.0) {
        temperature = int(T);
        identifyTint(xyY, temperature, tint);
    }
}
