// Where a layer stage writes: the tile's own image for the base layer; for
// any other layer the tile's scratch image, with the tile asked to blend it
// in through the layer's mask afterwards.
#pragma once

#include "core/base/BError.h"
#include "image/BImage.h"
#include "pipe/engine/StackTile.h"
#include "settings/SettingsLayer.h"

inline BImage* layerDestination(StackTile& tile, SettingsLayer const* layer)
{
    if (layer->layerId == 0)
        return tile.image();
    BImage* scratch = tile.tempImage();
    if (!scratch)
        THROW_BERROR(QStringLiteral("image is NULL"), BError::eNullImage);
    tile.setNeedsBlending(true);
    return scratch;
}
