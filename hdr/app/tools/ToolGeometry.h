// Rounding and angle rules shared by the on-image tools. Values from
// presets and panels may be anything, so coordinates are kept within a
// range whose conversion to int is defined.
#pragma once

#include <QPoint>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace ToolGeometry {

// 2^24 preview pixels: far beyond any picture, exact in float and int.
constexpr double kCoordinateLimit = 16777216.0;

inline double clampCoordinate(double v)
{
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// The nearest integer, halves upward (2.5 gives 3, -2.5 gives -2).
inline int roundHalfUp(double v)
{
    return int(std::floor(clampCoordinate(v) + 0.5));
}

inline QPoint roundHalfUp(QPointF const& p)
{
    return QPoint(roundHalfUp(p.x()), roundHalfUp(p.y()));
}

// Degrees in hundredths truncated toward zero, within (-360, 360); the
// remainder keeps the sign of the dividend. Reduced before the hundredths
// are taken, so no angle overflows the int.
inline double hundredthsWithinTurn(double degrees)
{
    const double reduced = std::fmod(degrees, 360.0);
    return double(int(reduced * 100) % 36000) / 100;
}

} // namespace ToolGeometry
