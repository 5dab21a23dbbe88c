// The OpenCL twin of the "RawNoise" stage: the same passes as a kernel on a
// float copy of the mosaic. The device's thresholds are the processor's
// divided by 65536 while its samples are divided by 16383, so it smooths
// ranges about a quarter as large. Tiles without a command queue run the
// processor passes.
#pragma once

#include "filters/raw/RawNoiseFilter.h"
#include "filters/base/RawOpenCL.h"

class RawNoiseCLFilter : public RawNoiseFilter
{
public:
    enum Variant { ePerPixel = 0, eGroup8 = 1, eGroup16 = 2 };

    // Builds the kernel for the variant the device can run; a variant given
    // here is built instead.
    explicit RawNoiseCLFilter(int variant = -1);
    static int variantFor(quint64 localMemory, size_t workGroup);
    int variant() const { return m_variant; }

    bool isOpenCL(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    StackTile::PixelFormat pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

private:
    RawOpenCL::SharedKernel m_kernel;
    int m_variant = ePerPixel;
};
