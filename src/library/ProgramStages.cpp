#include "library/ProgramStages.h"

#include "filters/ColorStages.h"
#include "filters/GeometryStages.h"
#include "filters/PerfectlyClearAsset.h"
#include "filters/PerfectlyClearFilter.h"
#include "filters/PfcNoiseFilter.h"
#include "filters/RawStages.h"
#include "filters/RetouchStages.h"
#include "filters/ToneStages.h"
#include "library/RawDataAsset.h"
#include "library/VersionAsset.h"
#include "library/VersionWriterAsset.h"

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
    installVersionRenderings();
}
