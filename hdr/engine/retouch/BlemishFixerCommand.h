// Rebuilds a small blemish from the skin around it. A square patch around
// the click is labelled: a disc in its centre is the spot, the ring around
// it out to the patch radius the reference. The direction along which the
// reference on both sides of the spot looks most alike is searched, and the
// spot is rebuilt line by line along it by blending the reference samples of
// both sides in linear light. Only spot pixels change.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/CMask08.h"
#include "engine/colour/ColorUtils.h"
#include "engine/base/EngineCheck.h"
#include "engine/base/HDRGeometry.h"

#include <vector>

namespace HDREngine {

template <typename T>
class BlemishFixerCommand;

template <typename T>
class BlemishFixerCommand<T const> : public BaseCommand<T const>
{
public:
    typedef std::remove_const_t<T> Sample;

    BlemishFixerCommand(BaseData<T const>* source, BaseData<T>* result) : m_pSourceBuf(source), m_pResultBuf(result)
    {
        HDR_ENGINE_CHECK(m_pSourceBuf, "m_pSourceBuf");
        HDR_ENGINE_CHECK(m_pResultBuf, "m_pResultBuf");
    }
    ~BlemishFixerCommand() override = default;

    bool doImpl() override;
    bool spotRemove(BaseData<T>* data, HDRPoint<int> const& patchCentre, HDRPoint<int> spotCentre, int patchRadius,
                    int spotRadius, float strength);

    // How unlike the two sides of the spot are along the line (xs, ys),
    // averaged over copies of the line `spacing` pixels apart.
    double MeasureDifference2D(Sample const* r, Sample const* g, Sample const* b, CMask08& labels, int const* xs,
                               int const* ys, int points, int spacing) const;
    // The flanks of one line's spot compared; false when the line misses the
    // spot.
    static bool MeasureDifference1D(int count, double const* r, double const* g, double const* b,
                                    unsigned char const* labels, double& result);
    // The largest, over seven colour directions, of the squared difference
    // of the flanks' means plus that of their standard deviations.
    static double MeasureColorDifference(int leftCount, double const* lr, double const* lg, double const* lb,
                                         int rightCount, double const* rr, double const* rg, double const* rb);
    // Rebuilds every line of the patch parallel to (xs, ys).
    void Clone2D(Sample* r, Sample* g, Sample* b, CMask08& labels, int const* xs, int const* ys, int points,
                 SColorSpecRGB const& spec) const;
    // Rebuilds the spot elements of one line from both sides' references.
    static void Clone1D(int count, Sample* r, Sample* g, Sample* b, unsigned char const* labels,
                        SColorSpecRGB const& spec);
    // The Bresenham line from (x0, y0) to (x1, y1), both ends included;
    // returns the number of points.
    static int GetBresenhamPoints(int x0, int y0, int x1, int y1, int* xs, int* ys);

    BaseData<T const>* m_pSourceBuf;
    BaseData<T>* m_pResultBuf;
    double m_patchX = -1;
    double m_patchY = -1;
    double m_spotX = -1;
    double m_spotY = -1;
    int m_patchRadius = 0;
    int m_spotRadius = 0;
    int m_strength = 0;

private:
    // The start and end of direction p of a patch of side n.
    static void directionLine(int p, int n, int& x0, int& y0, int& x1, int& y1);
    // The shifts of the copies of a line over a patch of side n.
    static void lineCopies(int const* xs, int const* ys, int points, int n, bool& alongX, int& first, int& count);
    // The patch positions and labels of the points of one copy (shifted by
    // `shift`) that lie inside the patch; returns their number.
    static int copyPoints(int const* xs, int const* ys, int points, int n, bool alongX, int shift, CMask08& labels,
                          size_t* where, unsigned char* lineLabels);
};

extern template class BlemishFixerCommand<unsigned short const>;
extern template class BlemishFixerCommand<unsigned char const>;

} // namespace HDREngine
