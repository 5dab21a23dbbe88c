// The OpenCL twin of the "Highlights" stage, used when the version's settings
// hold only the base layer. On the device the value grows with the largest
// channel rather than the mean, every pixel above white is rebuilt fully (no
// fade-in) and results are not limited.
#pragma once

#include "filters/raw/HighlightFilter.h"
#include "filters/base/RawOpenCL.h"

class HighlightFilterCL : public HighlightFilter
{
public:
    HighlightFilterCL();
    ~HighlightFilterCL() override;

    bool isOpenCL(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    StackTile::PixelFormat pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

private:
    RawOpenCL::SharedKernel m_kernel;
};
