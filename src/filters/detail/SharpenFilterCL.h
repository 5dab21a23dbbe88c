// The OpenCL twin of the "Sharpen" stage: a version whose settings hold the
// base layer alone is sharpened on the device, from the tile's float image,
// with the kernel the device can run (16×16 groups through local memory, or
// one work item per pixel); everything else, and tiles without a command
// queue, take the processor stage.
#pragma once

#include "filters/base/RawOpenCL.h"
#include "filters/detail/SharpenFilter.h"

class SharpenFilterCL : public SharpenFilter
{
public:
    enum Variant { ePlanar = 0, ePlanarLds = 1 };

    // Builds the kernel the device allows; a variant given here is built
    // instead.
    explicit SharpenFilterCL(int variant = -1);
    ~SharpenFilterCL() override;
    static int variantFor(quint64 localMemory, size_t workGroup);
    int variant() const { return m_variant; }

    bool isOpenCL(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    StackTile::PixelFormat pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

private:
    RawOpenCL::SharedKernel m_kernel;
    int m_variant = ePlanar;
};
