// A tiled image that shows the whole of its source image: it is valid once
// its source is and its tile grid is laid out.
#pragma once

#include "image/BTiledImageAsset.h"

class BSimpleImageAsset : public BTiledImageAsset
{
public:
    using BTiledImageAsset::BTiledImageAsset;

    TMReturnStatus run() override;
    bool valid() override;
};
