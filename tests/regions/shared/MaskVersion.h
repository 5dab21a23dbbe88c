// A pipe version that keeps the feathered mask images of drawn shapes, one
// pair per shape identifier, as the program's version does, and the
// finished content of such a mask.
#pragma once

#include "RawPipeSupport.h"

#include "tasks/assets/AssetPtr.h"

#include <QMap>
#include <QString>

#include <mutex>
#include <vector>

class CShapeRegion;

namespace regionstest {

class MaskVersion : public filtertest::RawVersion
{
public:
    BaseAssetPtr regionSourceImgAsset(CShapeRegion* shape) override;
    BaseAssetPtr regionAlphaImgAsset(CShapeRegion* shape) override;

private:
    BaseAssetPtr sourceLocked(CShapeRegion* shape);

    // A standard mutex, which the thread checker sees through.
    std::mutex m_mutex;
    QMap<QString, BaseAssetPtr> m_sources;
    QMap<QString, BaseAssetPtr> m_alphas;
};

// A finished mask image, sample by sample, 8-bit samples widened to 16.
struct MaskGrid
{
    int width = 0, height = 0;
    std::vector<quint32> samples;
    quint32 at(int x, int y) const { return samples[size_t(y) * size_t(width) + size_t(x)]; }
};

// Waits for the shape's mask image and every tile of it; an empty grid
// when it failed.
MaskGrid maskOf(MaskVersion& version, CShapeRegion* shape);

} // namespace regionstest
