#include "engine/retouch/RemovalRedeyeCommand.h"

#include "engine/base/CExtent3D.h"
#include "engine/kernels/CKMeans.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace HDREngine {

namespace {

template <typename T>
constexpr double redeyeSampleMax()
{
    return double(std::numeric_limits<T>::max());
}

template <typename T>
T redeyeToSample(double value)
{
    const double scaled = std::trunc(value * (redeyeSampleMax<T>() + 0.9999));
    return T(std::min(redeyeSampleMax<T>(), std::max(0.0, scaled)));
}

unsigned char redeyeWeight(double unit)
{
    return (unsigned char)std::min(255.0, std::max(0.0, std::trunc(unit * 255.9999)));
}

// The Lab colour of one element of the three byte planes.
void redeyeDecode(CMask08 const& L, CMask08 const& a, CMask08 const& b, int x, int y, double& lo, double& ao,
                  double& bo)
{
    ColorUtils::DecodeLab(L(x, y), a(x, y), b(x, y), lo, ao, bo, false);
}

} // namespace

template <typename T>
bool RemovalRedeyeCommand<T const>::doImpl()
{
    if (!m_pSourceData || !m_pResultBuf || m_pSourceData->width() != m_pResultBuf->width() ||
        m_pSourceData->height() != m_pResultBuf->height())
        return false;
    m_pResultBuf->copy(m_pSourceData, false);

    SColorSpecRGB spec;
    ColorUtils::getSColorSpecRGB(spec);

    const int side = int(std::trunc(2 * m_size));
    // Below a side of 2 there is no pupil to find and the radial cap would
    // divide by zero: the result is the exact copy.
    if (!(side >= 2))
        return true;
    CMask08 mask(side, side, 0, std::max(0, int(std::trunc(m_x - m_size))), std::max(0, int(std::trunc(m_y - m_size))));
    buildMask(mask, m_pResultBuf, spec);

    const int width = m_pResultBuf->width();
    const int height = m_pResultBuf->height();
    const int channels = m_pResultBuf->colorCount();
    const double scale = redeyeSampleMax<T>();
    for (int my = 0; my < side; ++my) {
        const int iy = mask.yMaskToImage(my);
        if (iy < 0 || iy >= height)
            continue;
        T* row = m_pResultBuf->data() + std::ptrdiff_t(iy) * m_pResultBuf->stride();
        for (int mx = 0; mx < side; ++mx) {
            const int ix = mask.xMaskToImage(mx);
            const unsigned char w = mask(mx, my);
            if (w == 0 || ix < 0 || ix >= width)
                continue;
            T* pixel = row + std::ptrdiff_t(ix) * channels;
            double r = pixel[0] / scale, g = pixel[1] / scale, b = pixel[2] / scale;
            removeRedEyeColor(r, g, b, w / 255.0, spec);
            pixel[0] = redeyeToSample<T>(r);
            pixel[1] = redeyeToSample<T>(g);
            pixel[2] = redeyeToSample<T>(b);
        }
    }
    return true;
}

template <typename T>
void RemovalRedeyeCommand<T const>::buildMask(CMask08& mask, BaseData<T>* data, SColorSpecRGB& spec)
{
    const int side = mask.getXSize();
    const int centre = side / 2;
    const int width = data->width();
    const int height = data->height();
    const int channels = data->colorCount();
    const double scale = redeyeSampleMax<T>();

    // Lab planes; elements beyond the image stay 0 (black, a and b at -128).
    CMask08 planeL(mask), planeA(mask), planeB(mask);
    for (int my = 0; my < side; ++my) {
        const int iy = mask.yMaskToImage(my);
        if (iy < 0 || iy >= height)
            continue;
        T const* row = data->data() + std::ptrdiff_t(iy) * data->stride();
        for (int mx = 0; mx < side; ++mx) {
            const int ix = mask.xMaskToImage(mx);
            if (ix < 0 || ix >= width)
                continue;
            T const* pixel = row + std::ptrdiff_t(ix) * channels;
            double L, a, b;
            ColorUtils::RGBDtoLab(pixel[0] / scale, pixel[1] / scale, pixel[2] / scale, L, a, b, spec);
            ColorUtils::EncodeLab(L, a, b, planeL(mx, my), planeA(mx, my), planeB(mx, my), false);
        }
    }
    // Smoothed chroma keeps speckle and the catch-light's rim out of the
    // clusters; lightness stays sharp.
    planeA.blur(2);
    planeA.blur(2);
    planeB.blur(2);
    planeB.blur(2);

    CKMeans clusters(side * side, 5, 3);
    for (int my = 0; my < side; ++my)
        for (int mx = 0; mx < side; ++mx) {
            double lab[3];
            redeyeDecode(planeL, planeA, planeB, mx, my, lab[0], lab[1], lab[2]);
            clusters.addNewVector(lab);
        }
    clusters.runKMeans(0.001);
    for (int my = 0; my < side; ++my)
        for (int mx = 0; mx < side; ++mx)
            mask(mx, my) = (unsigned char)clusters.getMeanID(my * side + mx);

    // The eye cluster: the most saturated colour near the centre.
    int eye = 0;
    double bestSpread = -1e20;
    for (int my = centre - 3; my <= centre + 3; ++my)
        for (int mx = centre - 3; mx <= centre + 3; ++mx) {
            double L, a, b, r, g, bl;
            redeyeDecode(planeL, planeA, planeB, mx, my, L, a, b);
            ColorUtils::LabtoRGBL(L, a, b, r, g, bl, spec);
            const double spread = std::max({r, g, bl}) - std::min({r, g, bl});
            if (spread > bestSpread) {
                bestSpread = spread;
                eye = mask(mx, my);
            }
        }

    int seedX = centre, seedY = centre;
    int bestDistance = 10000;
    for (int my = 0; my < side; ++my)
        for (int mx = 0; mx < side; ++mx) {
            if (mask(mx, my) != eye)
                continue;
            const int d = (mx - centre) * (mx - centre) + (my - centre) * (my - centre);
            if (d < bestDistance) {
                bestDistance = d;
                seedX = mx;
                seedY = my;
            }
        }
    mask.seed(seedX, seedY, 255, 0);

    CExtent3D hull;
    for (int my = 0; my < side; ++my)
        for (int mx = 0; mx < side; ++mx)
            if (mask(mx, my)) {
                double L, a, b;
                redeyeDecode(planeL, planeA, planeB, mx, my, L, a, b);
                hull.AddNewPoint(L, a, b);
            }

    mask.dilate();
    mask.dilate();
    mask.removeHoles(255);

    // Colours inside the pupil's hull keep full weight; 10 Lab units or more
    // outside it drop to none.
    for (int my = 0; my < side; ++my)
        for (int mx = 0; mx < side; ++mx) {
            double L, a, b;
            redeyeDecode(planeL, planeA, planeB, mx, my, L, a, b);
            const double u = (10 - hull.MeasureDistance(L, a, b)) / 10;
            const unsigned char weight = u < 0 ? 0 : u > 1 ? 255 : redeyeWeight(u);
            mask(mx, my) = std::min(mask(mx, my), weight);
        }

    // Keep the piece that holds the seed.
    CMask08 piece(mask);
    for (int my = 0; my < side; ++my)
        for (int mx = 0; mx < side; ++mx)
            piece(mx, my) = mask(mx, my) ? 128 : 0;
    piece.seed(seedX, seedY, 255, 0);
    for (int my = 0; my < side; ++my)
        for (int mx = 0; mx < side; ++mx)
            if (!piece(mx, my))
                mask(mx, my) = 0;

    mask.removeHoles(255);
    attenuateMask(mask, side / 2 - 1, side / 2, mask.getYSize() / 2, true);
    mask.blur(2);
}

template <typename T>
void RemovalRedeyeCommand<T const>::attenuateMask(CMask08& mask, int radius, int centreX, int centreY, bool smooth)
{
    const double half = mask.getXSize() / 2;
    const double outer = half * (radius / half);
    const double inner = half * 0.5 * (radius / half);
    for (int y = 0; y < mask.getYSize(); ++y)
        for (int x = 0; x < mask.getXSize(); ++x) {
            const double d = std::sqrt(double(x - centreX) * (x - centreX) + double(y - centreY) * (y - centreY));
            double weight;
            if (!smooth)
                weight = d <= radius ? 1 : 0;
            else if (std::fabs(outer - inner) > 1e-10)
                weight = std::min(1.0, std::max(0.0, (d - outer) / (inner - outer)));
            else
                weight = 0.5;
            mask(x, y) = std::min(mask(x, y), redeyeWeight(weight));
        }
}

template <typename T>
void RemovalRedeyeCommand<T const>::removeRedEyeColor(double& r, double& g, double& b, double strength,
                                                       SColorSpecRGB& spec)
{
    double rl, gl, bl;
    ColorUtils::RGBDtoRGBL(r, g, b, rl, gl, bl, spec);
    double l = ColorUtils::RGBLGetL(rl, gl, bl, spec);
    const double chroma = ColorUtils::RGBLGetC(rl, gl, bl, spec);
    l *= std::min(1.0, std::max(0.0, 1 - 0.01 * chroma));
    const double t = std::min(1.0, std::max(0.0, strength));
    r = ColorUtils::LtoD(rl + (l - rl) * t, spec);
    g = ColorUtils::LtoD(gl + (l - gl) * t, spec);
    b = ColorUtils::LtoD(bl + (l - bl) * t, spec);
}

template class RemovalRedeyeCommand<unsigned short const>;
template class RemovalRedeyeCommand<unsigned char const>;

} // namespace HDREngine
