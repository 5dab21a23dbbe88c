#include "filters/color/CameraToWsCL.h"

#include "color/ICCProfile.h"
#include "color/SLabbyParam.h"
#include "filters/color/CMRgbToLabFilter.h"

namespace {

// The device form serves exactly linear matrix profiles.
bool deviceProfile(const QSharedPointer<ICCProfile>& profile)
{
    if (!profile || profile->isErimm() || !profile->isMatrixOnly())
        return false;
    SLabbyParam* param = profile->rgbToXyzParam();
    return param && param->fGamma == 1.0f;
}

} // namespace

CameraToWsCL::CameraToWsCL(eType type)
    : CameraRgbToWsFilter(type), m_kernel(QStringLiteral("Failed to build CameraRgbToWs kernel."),
                                          QStringLiteral("Could not load CameraToWsCL filter"))
{
}

bool CameraToWsCL::isOpenCL(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    // Without a kernel the stage stays on the processor.
    return m_kernel.ready() && deviceProfile(CMRgbToLabFilter::getInputProfile(settings, pipe));
}

StackTile::PixelFormat CameraToWsCL::pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return isOpenCL(settings, pipe) ? StackTile::eOpenCLFormat : StackTile::e16BitFormat;
}

quint16 CameraToWsCL::whitePoint(ProcessingSettings const&, PipeSettings const&)
{
    return 65535;
}

void CameraToWsCL::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    if (!needsToRun(settings, pipe))
        return;
    // The tile holds its 16-bit form when it got no queue or the layout
    // chose the processor for this step.
    if (!tile.commandQueue() || !tile.clImage()) {
        CameraRgbToWsFilter::run(settings, pipe, tile);
        return;
    }
    QSharedPointer<ICCProfile> profile = CMRgbToLabFilter::getInputProfile(settings, pipe);
    if (!profile)
        return;
    if (!deviceProfile(profile)) {
        runLegacy(settings, pipe, tile, profile);
        return;
    }
    FMatrixType m;
    CameraToneCurve::CurveLut* curve = nullptr;
    if (!matrixPlan(pipe, profile->rgbToXyzParam(), m, curve))
        return;
    cl_mem table = curve ? curve->lutCL() : nullptr;
    m_kernel.run(tile, step(), m, table ? 1 : 0, table);
}
