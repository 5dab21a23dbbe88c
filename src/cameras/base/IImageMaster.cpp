#include "cameras/base/IImageMaster.h"

IImageMaster::~IImageMaster() = default;

BaseAssetPtr IImageMaster::masterVersion()
{
    return BaseAssetPtr();
}

BaseAssetPtr IImageMaster::autoNoiseProfile(int, int)
{
    return BaseAssetPtr();
}
