// Stamps a soft round brush along a stroke into the ghost masks of one
// source (and, for brushing in, of every other source). The brush is full
// opacity out to 70 % of its radius and falls linearly to 0 at the radius;
// dabs are a tenth of the brush size apart, the leftover travel carried over
// between segments and strokes.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/HDRGeometry.h"
#include "engine/kernels/PaintBrushData.h"

#include <vector>

namespace HDREngine {

// What one dab does to the masks.
enum class PaintMode {
    BrushIn = 1,   // the current source wins here
    BrushOut = 2,  // the current source is left out here
    Erase = 3,
};

class PaintBrushCommand : public BaseCommand<unsigned char>
{
public:
    enum { MaxBrushSize = 600 };

    PaintBrushCommand();
    ~PaintBrushCommand() override;

    // Paints the point list into the masks of the source at the data index.
    bool doImpl() override;

    // Clamps to 1 … 600 and rebuilds the brush profile and opacity map.
    void setBurshSize(int size);
    int brushSize() const { return m_nBrushSize; }
    void setPaintMode(PaintMode mode) { m_paintMode = mode; }
    PaintMode paintMode() const { return m_paintMode; }
    void setPointList(std::vector<HDRPoint<double>> const& points) { m_pointList = points; }
    void setBaseDataIndex(int index);

    float carriedDistance() const { return m_carried; }
    HDRPoint<double> lastPoint() const { return m_lastPoint; }
    unsigned char const* brushCache() const { return m_brushCache; }
    // Entry (i, j): the opacity at vertical distance i and horizontal distance j.
    unsigned char opacityAt(int i, int j) const { return m_opacityMap[std::size_t(i) * std::size_t(m_nBrushSize) + std::size_t(j)]; }

    void paintBrushToPoint(HDRPoint<double> const& point, bool first);
    void paintOneBrushToPoint(HDRPoint<double> const& point, BaseData<unsigned char>* mask, bool erase, bool coreOnly);

private:
    void createBrushCache(int size);
    void createOpacityMap();
    void stampDab(HDRPoint<double> const& point);
    PaintBrushData* record(std::size_t index) const { return static_cast<PaintBrushData*>(imageList()[index]); }

    PaintMode m_paintMode = PaintMode::BrushIn;
    int m_nBrushSize = 0;
    HDRPoint<double> m_lastPoint{0, 0};
    float m_carried = 0;
    std::vector<HDRPoint<double>> m_pointList;
    int m_dataIndex = 0;
    PaintBrushData* m_current = nullptr;
    unsigned char m_brushCache[MaxBrushSize] = {};
    std::vector<unsigned char> m_opacityMap;
};

} // namespace HDREngine
