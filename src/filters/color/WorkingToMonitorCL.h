// The OpenCL twin of the working-to-monitor stage: a matrix monitor profile
// without clipping warning and soft proofing runs as one matrix and
// encoding-table kernel on the device; everything else on the processor.
#pragma once

#include "filters/color/LabbyMatrixKernel.h"
#include "filters/color/WorkingToMonitor.h"

class WorkingToMonitorCL : public WorkingToMonitor
{
public:
    WorkingToMonitorCL();

    bool isOpenCL(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    StackTile::PixelFormat pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

private:
    LabbyMatrixKernel m_kernel;
};
