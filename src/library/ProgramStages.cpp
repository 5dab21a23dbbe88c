#include "library/ProgramStages.h"

#include "filters/color/ColorStages.h"
#include "filters/geometry/GeometryStages.h"
#include "filters/tone/PerfectlyClearAsset.h"
#include "filters/tone/PerfectlyClearFilter.h"
#include "filters/detail/PfcNoiseFilter.h"
#include "filters/raw/RawStages.h"
#include "filters/retouch/RetouchStages.h"
#include "filters/tone/ToneStages.h"
#include "library/versions/RawDataAsset.h"
#include "library/versions/VersionAsset.h"
#include "library/thumbs/VersionWriterAsset.h"
#include "pipe/engine/PluginDataAsset.h"

#include <mutex>

void registerProgramStages()
{
    static std::once_flag registeredProgramStages;
    std::call_once(registeredProgramStages, [] {
        // Stage creators first: a static library's own registration may be
        // left out by the linker when nothing else refers to its file.
        registerRawStages();
        registerColorStages();
        registerGeometryStages();
        registerToneStages();
        registerRawDataAssets();
        registerRetouchStages();
        registerCorrectionStages();
        registerNoiseStages();
        installProgramVersionChildren();
    });
}

void installProgramVersionChildren()
{
    for (const bool crop : {true, false})
        VersionAsset::installChild(crop ? VersionAsset::PerfectlyClearSlot : VersionAsset::PerfectlyClearFlagSlot,
                                   [crop](const AssetPtr<VersionAsset>& v) {
                                       return PerfectlyClearAsset::forVersion(v.get(), crop);
                                   });
    VersionAsset::installChild(VersionAsset::PluginDataSlot, [](const AssetPtr<VersionAsset>& v) -> Asset* {
        return new PluginDataAsset(BaseAssetPtr(v.get()));
    });
    VersionAsset::installPluginDataInvalidate([](const BaseAssetPtr& data, int step) {
        if (auto* asset = dynamic_cast<PluginDataAsset*>(data.get()))
            asset->invalidate(step);
    });
    installVersionRenderings();
}
