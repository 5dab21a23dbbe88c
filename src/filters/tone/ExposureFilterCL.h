// The OpenCL twin of the "Exposure" stage. Only a version with the base
// layer alone whose exposure needs no table runs on the device (the gain on
// float tiles); everything else is the processor stage on 16-bit tiles.
#pragma once

#include "filters/tone/ExposureFilter.h"
#include "filters/base/RawOpenCL.h"

class ExposureFilterCL : public ExposureFilter
{
public:
    ExposureFilterCL();
    ~ExposureFilterCL() override;

    QString name() override;
    bool isOpenCL(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    StackTile::PixelFormat pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    // 14-bit white for camera RAW sources; others keep the white they had.
    quint16 whitePoint(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

private:
    RawOpenCL::SharedKernel m_kernel;
};
