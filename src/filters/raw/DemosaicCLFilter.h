// The OpenCL twin of the "Demosaic" stage. Its gradient rule and threshold
// scale differ from the processor's by design, so results are close but not
// identical. Tiles without a command queue, and devices too small for either
// work-group size, run the processor demosaic.
#pragma once

#include "filters/raw/DemosaicFilter.h"
#include "filters/base/RawOpenCL.h"
#include "pipe/engine/StackTile.h"

class DemosaicCLFilter : public DemosaicFilter
{
public:
    enum Variant { eNone = 0, eGroup8 = 1, eGroup16 = 2 };

    // Builds the kernel for the variant the device can run; a variant given
    // here is built instead.
    explicit DemosaicCLFilter(int variant = -1);
    static int variantFor(quint64 localMemory, size_t workGroup);
    int variant() const { return m_variant; }

    bool isOpenCL(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    StackTile::PixelFormat pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

private:
    RawOpenCL::SharedKernel m_kernel;
    int m_variant = eNone;
};
