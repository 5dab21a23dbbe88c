#include "cameras/base/IImageMaster.h"

IImageMaster::~IImageMaster() = default;

void IImageMaster::imageDecodedHint(bool) {}

BaseAssetPtr IImageMaster::masterVersion()
{
    return BaseAssetPtr();
}

BaseAssetPtr IImageMaster::autoNoiseProfile(int, int)
{
    return BaseAssetPtr();
}
