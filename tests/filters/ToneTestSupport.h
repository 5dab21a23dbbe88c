// What the tone and detail stage tests share: layers with their own option
// list, 16×16 tiles (pad 2) in a stack tile, and alpha masks mixing 0, full
// and partial weights.
#pragma once

#include "options/OptionList.h"
#include "pipe/StackTile.h"
#include "settings/SettingsLayer.h"

#include "FilterTestSupport.h"
#include "TaskTestSupport.h"

#include <QRandomGenerator>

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

} // namespace tonetest
