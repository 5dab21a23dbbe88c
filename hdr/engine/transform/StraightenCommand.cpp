#include "engine/transform/StraightenCommand.h"

#include <algorithm>
#include <cmath>

namespace HDREngine {

namespace {

double straightenRoundHalfAway(double v)
{
    return v >= 0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5);
}

} // namespace

double StraightenGeometry::calculateAngle(HDRPoint<double> p1, HDRPoint<double> p2, EROTATEMODE mode)
{
    const HDRPoint<double> left = p2.x < p1.x ? p2 : p1;
    const HDRPoint<double> right = p2.x < p1.x ? p1 : p2;
    const double dy = left.y - right.y;
    const double s = dy < 0 ? -1.0 : 1.0;
    const double ax = std::fabs(left.x - right.x);
    const double ay = std::fabs(dy);
    double a = 0.0;
    switch (mode) {
    case keRotateAuto:
        if (ax < 1e-6 || ay < 1e-6)
            return 0.0;
        a = ax > ay ? s * -std::atan2(ay, ax) : s * std::atan2(ax, ay);
        break;
    case keRotateMakeVertical:
        if (ax < 1e-6)
            return 0.0;
        a = s * std::atan2(ax, ay);
        break;
    case keRotateMakeHorizontal:
        if (ay < 1e-6)
            return 0.0;
        a = s * -std::atan2(ay, ax);
        break;
    }
    double d = a * 57.29577951308232;
    if (d < 0)
        d += 360;
    return d - 1e-6;
}

double StraightenGeometry::normalizedAngle(double angle)
{
    if (angle < 0 || angle > 359.99) {
        angle = std::fmod(angle, 360.0);
        if (angle < 0)
            angle += 360.0;
        angle = std::min(angle, 359.99);
    }
    return angle;
}

bool StraightenGeometry::calculateCropRectangle(HDRRect<int> rect, double angle, HDRRect<int>& out)
{
    const double w = std::max(rect.right - rect.left, 0);
    const double h = std::max(rect.bottom - rect.top, 0);
    const double alpha = (angle - 180.0) * 3.14159265358979323846 / 180.0;
    const double ca = std::cos(alpha);
    const double sa = std::sin(alpha);
    const double hv[4] = {0, w * ca, h * sa, w * ca + h * sa};
    const double vv[4] = {0, w * sa, h * ca, w * sa + h * ca};
    const double cw = straightenRoundHalfAway(*std::max_element(hv, hv + 4)) -
                      straightenRoundHalfAway(*std::min_element(hv, hv + 4));
    const double ch = straightenRoundHalfAway(*std::max_element(vv, vv + 4)) -
                      straightenRoundHalfAway(*std::min_element(vv, vv + 4));

    double quarter = std::fmod(angle, 90.0);
    if (quarter < 0)
        quarter += 90.0;
    const double psi = std::min(quarter, 90.0 - quarter) * 3.14159265358979323846 / 180.0;
    double half = std::fmod(angle, 180.0);
    if (half < 0)
        half += 180.0;
    // Nearer a quarter turn (45° included) the crop takes the transposed
    // aspect ratio.
    const bool transposed = half >= 45.0 && half <= 135.0;
    const double A = transposed ? h / 2 : w / 2;
    const double B = transposed ? w / 2 : h / 2;
    const double cp = std::cos(psi);
    const double sp = std::sin(psi);
    if (4 * A * (A * sp + B * cp) < 1e-6 || 4 * B * (A * cp + B * sp) < 1e-6) {
        out = {0, 0, 0, 0};
        return false;
    }
    const double k = std::min(A / (A * cp + B * sp), B / (A * sp + B * cp));
    const double cropW = 2 * A * k;
    const double cropH = 2 * B * k;
    out.left = int(cw / 2 - cropW / 2 + 0.999);
    out.right = int(cw / 2 + cropW / 2);
    out.top = int(ch / 2 - cropH / 2 + 0.999);
    out.bottom = int(ch / 2 + cropH / 2);
    if (out.right < out.left)
        out.left = out.right;
    if (out.bottom < out.top)
        out.top = out.bottom;
    return out.right - out.left > 0 && out.bottom - out.top > 0;
}

} // namespace HDREngine
