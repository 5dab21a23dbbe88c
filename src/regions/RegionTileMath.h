// What every region's mask shares when it draws into a pipe tile: the
// transform of the tile's pipe step, and the layer's opacity.
#pragma once

#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/SettingsLayer.h"

#include <QTransform>

#include <algorithm>

namespace regiontiles {

// The transform of the pipe step the tile is rendering.
inline QTransform stepTransform(StackTile& tile)
{
    const AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        return QTransform();
    const QVector<QTransform>& transforms = stack->steps().stepTransforms;
    const int step = tile.currentStep();
    return step >= 0 && step < transforms.size() ? transforms[step] : QTransform();
}

// The layer's opacity, 1 when unset; a stored value outside 0..1 is
// clamped, as the layer's own fill is, so no sample leaves 16 bits.
inline double opacity(SettingsLayer* layer)
{
    if (!layer || !layer->options || !layer->options->contains(FactoryOption::layerOpacity, 0))
        return 1.0;
    bool ok = false;
    const double v = layer->options->getDouble(FactoryOption::layerOpacity, 0, ok);
    return ok ? std::min(std::max(v, 0.0), 1.0) : 1.0;
}

// The same as a 16.16 factor.
inline quint32 opacityFactor(SettingsLayer* layer)
{
    return quint32(int(opacity(layer) * 65536));
}

} // namespace regiontiles
