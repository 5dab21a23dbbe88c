// A real tile stack that shows a layer's alpha: a source of zeros, then a
// layer stage that writes the alpha of the layer at position 1 into every
// channel, fed by the version's mask images. What the regions of that
// layer draw into each tile can then be read back from the tiles.
#pragma once

#include "MaskVersion.h"
#include "RegionTestSupport.h"

#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "pipe/stages/LayerFilter.h"

#include <QList>
#include <QSize>
#include <QTransform>

#include <functional>

class Settings;
class SettingsRegion;

namespace regionstest {

// Writes the alpha of the layer at position 1 into every channel (0 where
// the tile has none); its own step transform is the one the regions see.
class AlphaProbe : public LayerFilter
{
public:
    QString name() override { return QStringLiteral("AlphaProbe"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool needsToRunLayer(ProcessingSettings const&, PipeSettings const&, SettingsLayer* layer) override
    {
        return layer && layer->layerId == 0;
    }
    void runLayer(ProcessingSettings const&, PipeSettings const&, StackTile&, SettingsLayer*) override {}
    QTransform transform(ProcessingSettings const&, PipeSettings const& pipe, QSize) override
    {
        const double s = 1.0 / (1 << pipe.mip);
        return QTransform::fromScale(1 / s, 1 / s) * turn * QTransform::fromScale(s, s);
    }
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override
    {
        LayerFilter::run(settings, pipe, tile);
        BImage* image = tile.image();
        const BImage* alpha = tile.alphaImage(1);
        for (int y = -pipe.pad; y < image->height + pipe.pad; ++y)
            for (int x = -pipe.pad; x < image->width + pipe.pad; ++x) {
                const quint16 a = alpha ? *reinterpret_cast<const quint16*>(alpha->origin8 + qint64(y) * alpha->rowBytes
                                                                              + qint64(x) * 2)
                                        : 0;
                for (int k = 0; k < 3; ++k)
                    *reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                + qint64(k) * image->planeBytes + qint64(x) * 2 * image->nextPixel) = a;
            }
    }

    // At full resolution; applied to each level's coordinates.
    QTransform turn;
};

// Adds the layer at position 1 (id 1) holding copies of `regions`,
// inverted or not, with its opacity set when `opacity` is not negative.
void addRegionLayer(Settings& s, const QList<SettingsRegion*>& regions, bool inverted, double opacity);

struct LayerAlphaPipe
{
    explicit LayerAlphaPipe(QSize full);

    // Renders every tile of the level in tiles of `tileEdge` pixels, the
    // version's settings made by `configure`.
    QList<AssetPtr<StackTile>> render(const std::function<void(Settings&)>& configure, int mip, int tileEdge);
    // The step transform the regions saw.
    QTransform stepTransform() const { return stack->steps().stepTransforms.last(); }

    filtertest::FunctionSource source;
    AlphaProbe probe;
    ImagePipeline pipeline;
    // Stacks released to their allocator may outlive the test.
    MaskVersion& version = *new MaskVersion;
    AssetPtr<TileStack> stack;
};

} // namespace regionstest
