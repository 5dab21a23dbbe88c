#include "primitives/CExtent3D.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
namespace ExtentNormals {
constexpr double s2 = 0.7071067811865475;  // 1/sqrt(2)
constexpr double s3 = 0.5773502691896258;  // 1/sqrt(3)
constexpr double a = 0.35682208977309;     // 1/(phi sqrt(3))
constexpr double b = 0.9341723589627158;   // phi/sqrt(3)
constexpr double c = 0.5257311121191336;   // 1/sqrt(1 + phi^2)
constexpr double d = 0.85065080835204;     // phi/sqrt(1 + phi^2)
constexpr double e = 0.8090169943749475;   // phi/2
constexpr double f = 0.3090169943749474;   // 1/(2 phi)
} // namespace ExtentNormals

constexpr int kExtentAxisX = 22;
// Where nothing bounds a slab, a ray or a thickness search yet.
constexpr double kExtentFar = 1e20;

double extentProjection(int i, double x, double y, double z)
{
    return CExtent3D::m_adNormals[i][0] * x + CExtent3D::m_adNormals[i][1] * y + CExtent3D::m_adNormals[i][2] * z;
}
} // namespace

// clang-format off
const double CExtent3D::m_adNormals[CExtent3D::kNormals][3] = {
#define s2 ExtentNormals::s2
#define s3 ExtentNormals::s3
#define a ExtentNormals::a
#define b ExtentNormals::b
#define c ExtentNormals::c
#define d ExtentNormals::d
#define e ExtentNormals::e
#define f ExtentNormals::f
    {s2, s2, 0},    {-s2, s2, 0},   {s2, 0, s2},    {-s2, 0, s2},   {0, s2, s2},    {0, -s2, s2},
    {s3, s3, s3},   {s3, -s3, s3},  {-s3, s3, s3},  {-s3, -s3, s3}, {a, b, 0},      {-a, b, 0},
    {b, 0, a},      {-b, 0, a},     {0, a, b},      {0, -a, b},     {d, c, 0},      {-d, c, 0},
    {c, 0, d},      {-c, 0, d},     {0, d, c},      {0, -d, c},     {1, 0, 0},      {0, 1, 0},
    {0, 0, 1},      {e, f, 0.5},    {e, -f, 0.5},   {-e, f, 0.5},   {-e, -f, 0.5},  {0.5, e, f},
    {0.5, -e, f},   {-0.5, e, f},   {-0.5, -e, f},  {f, 0.5, e},    {f, -0.5, e},   {-f, 0.5, e},
    {-f, -0.5, e},
#undef s2
#undef s3
#undef a
#undef b
#undef c
#undef d
#undef e
#undef f
};
// clang-format on

CExtent3D::CExtent3D()
{
    Reset();
}

CExtent3D::~CExtent3D() = default;

void CExtent3D::Reset()
{
    std::fill(std::begin(m_min), std::end(m_min), kExtentFar);
    std::fill(std::begin(m_max), std::end(m_max), -kExtentFar);
}

void CExtent3D::AddNewPoint(double x, double y, double z)
{
    for (int i = 0; i < kNormals; ++i) {
        const double p = extentProjection(i, x, y, z);
        m_min[i] = std::min(m_min[i], p);
        m_max[i] = std::max(m_max[i], p);
    }
}

bool CExtent3D::IsPointInside(double x, double y, double z) const
{
    for (int i = 0; i < kNormals; ++i) {
        const double p = extentProjection(i, x, y, z);
        if (p < m_min[i] || p > m_max[i])
            return false;
    }
    return true;
}

double CExtent3D::MeasureDistance(double x, double y, double z) const
{
    double distance = -kExtentFar;
    for (int i = 0; i < kNormals; ++i) {
        const double p = extentProjection(i, x, y, z);
        distance = std::max(distance, std::max(p - m_max[i], m_min[i] - p));
    }
    return distance;
}

void CExtent3D::Expand(double amount)
{
    for (int i = 0; i < kNormals; ++i) {
        m_min[i] -= amount;
        m_max[i] += amount;
    }
}

double CExtent3D::EstimateVolume(int n) const
{
    if (n <= 0)
        return 0;
    double lo[3], size[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = m_min[kExtentAxisX + k];
        size[k] = m_max[kExtentAxisX + k] - m_min[kExtentAxisX + k];
        if (!(size[k] >= 0))
            return 0; // empty
    }
    // The ray runs along the longest side; the grid spans the other two.
    int along = 0;
    for (int k = 1; k < 3; ++k)
        if (size[k] > size[along])
            along = k;
    const int u = (along + 1) % 3, v = (along + 2) % 3;
    double sum = 0;
    for (int iu = 0; iu < n; ++iu)
        for (int iv = 0; iv < n; ++iv) {
            double origin[3] = {0, 0, 0};
            origin[u] = lo[u] + (iu + 0.5) * size[u] / n;
            origin[v] = lo[v] + (iv + 0.5) * size[v] / n;
            double t0 = -kExtentFar, t1 = kExtentFar;
            for (int i = 0; i < kNormals; ++i) {
                const double dir = m_adNormals[i][along];
                const double offset = extentProjection(i, origin[0], origin[1], origin[2]);
                if (dir == 0) {
                    // A slab parallel to the ray holds all of it or none.
                    if (offset < m_min[i] || offset > m_max[i]) {
                        t1 = t0 - 1;
                        break;
                    }
                    continue;
                }
                double enter = (m_min[i] - offset) / dir, leave = (m_max[i] - offset) / dir;
                if (enter > leave)
                    std::swap(enter, leave);
                t0 = std::max(t0, enter);
                t1 = std::min(t1, leave);
                if (t1 < t0)
                    break;
            }
            if (t1 > t0)
                sum += t1 - t0;
        }
    return sum * size[u] * size[v] / (double(n) * n);
}

double CExtent3D::GetThickness(int i) const
{
    i = std::clamp(i, 0, kNormals - 1);
    return m_max[i] - m_min[i];
}

double CExtent3D::GetMinimumThickness() const
{
    int index;
    double thickness;
    return GetMinimumThickness(index, thickness);
}

double CExtent3D::GetMinimumThickness(int& index, double& thickness) const
{
    return extremeThickness(false, index, thickness);
}

double CExtent3D::GetMaximumThickness() const
{
    int index;
    double thickness;
    return GetMaximumThickness(index, thickness);
}

double CExtent3D::GetMaximumThickness(int& index, double& thickness) const
{
    return extremeThickness(true, index, thickness);
}

double CExtent3D::extremeThickness(bool largest, int& index, double& thickness) const
{
    thickness = largest ? -kExtentFar : kExtentFar;
    for (int i = 0; i < kNormals; ++i) {
        const double t = GetThickness(i);
        if (largest ? t > thickness : t < thickness) {
            thickness = t;
            index = i;
        }
    }
    return thickness;
}

bool CExtent3D::GetNormalMinMax(int i, double& min, double& max) const
{
    if (i < 0 || i >= kNormals)
        return false;
    min = m_min[i];
    max = m_max[i];
    return true;
}

bool CExtent3D::SetNormalMinMax(int i, double min, double max)
{
    if (i < 0 || i >= kNormals)
        return false;
    m_min[i] = min;
    m_max[i] = max;
    return true;
}

bool CExtent3D::GetNormal(int i, double& x, double& y, double& z) const
{
    if (i < 0 || i >= kNormals)
        return false;
    x = m_adNormals[i][0];
    y = m_adNormals[i][1];
    z = m_adNormals[i][2];
    return true;
}
