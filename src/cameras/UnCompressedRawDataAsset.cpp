#include "cameras/UnCompressedRawDataAsset.h"

UnCompressedRawDataAsset::UnCompressedRawDataAsset(const BaseAssetPtr& parent, Allocator* allocator)
    : Asset(parent, allocator)
{
}

TMReturnStatus UnCompressedRawDataAsset::run()
{
    return TMReturnStatus();
}
