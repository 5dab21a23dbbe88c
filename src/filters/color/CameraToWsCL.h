// The OpenCL twin of the camera-to-working-space stage: a camera profile
// that is a plain gamma-1 matrix profile runs as one matrix and tone-table
// kernel on the device; every other profile, and a tile that holds no
// command queue, takes the processor paths.
#pragma once

#include "filters/color/CameraRgbToWsFilter.h"
#include "filters/color/LabbyMatrixKernel.h"

class CameraToWsCL : public CameraRgbToWsFilter
{
public:
    explicit CameraToWsCL(eType type);

    bool isOpenCL(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    StackTile::PixelFormat pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    quint16 whitePoint(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

private:
    LabbyMatrixKernel m_kernel;
};
