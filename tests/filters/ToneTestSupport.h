// What the tone and detail stage tests share: layers with their own option
// list, 16×16 tiles (pad 2) in a stack tile, and alpha masks mixing 0, full
// and partial weights.
#pragma once

#include "options/OptionList.h"
#include "pipe/engine/StackTile.h"
#include "settings/SettingsLayer.h"

#include "FilterTestSupport.h"
#include "TaskTestSupport.h"

#include <QRandomGenerator>

#include <functional>
#include <memory>

namespace tonetest {

inline std::unique_ptr<SettingsLayer> optionLayer(int id)
{
    filtertest::developSettings(); // the option tables exist before any list
    auto layer = std::make_unique<SettingsLayer>();
    layer->layerId = id;
    layer->layerPos = id;
    layer->options = new OptionList(true);
    return layer;
}

inline AssetPtr<StackTile> tileOf(const BImage& input, const BImage* alpha = nullptr, int position = 1)
{
    AssetPtr<StackTile> tile(new StackTile(nullptr, tasktest::plainAllocator(), 0, 0, 0));
    tile->setImage(filtertest::copyOf(input).release(), true);
    if (alpha)
        tile->setAlphaImage(position, BImage::createCopy(const_cast<BImage*>(alpha)));
    return tile;
}

inline std::unique_ptr<BImage> alphaMask(quint32 seed)
{
    auto alpha = std::make_unique<BImage>(1, 16, 16, 1, 2, false, 2);
    QRandomGenerator random(seed);
    for (int y = -2; y < 18; ++y)
        for (int x = -2; x < 18; ++x) {
            const int pick = random.bounded(4);
            filtertest::sample(*alpha, x, y, 0) = pick == 0 ? 0 : pick == 1 ? 65535 : quint16(random.bounded(65536));
        }
    return alpha;
}

// A pixel source of `size` whose samples, pad included, come from their
// place in the image.
class ToneFunctionSource : public PipeFilter
{
public:
    ToneFunctionSource(QSize size, std::function<int(int, int, int)> samples) : m_size(size), m_samples(std::move(samples))
    {
    }
    QString name() override { return QStringLiteral("Scene"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    QSize size(ProcessingSettings const&, PipeSettings const&, QSize) override { return m_size; }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        auto* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad);
        for (int c = 0; c < 3; ++c)
            for (int y = -pipe.pad; y < image->height + pipe.pad; ++y)
                for (int x = -pipe.pad; x < image->width + pipe.pad; ++x)
                    filtertest::sample(*image, x, y, c) = quint16(m_samples(tile.x() + x, tile.y() + y, c));
        tile.setImage(image, true);
    }

private:
    QSize m_size;
    std::function<int(int, int, int)> m_samples;
};

} // namespace tonetest
