#include "filters/color/WorkingToMonitorCL.h"

#include "color/CLabbyConversion.h"
#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "color/SLabbyParam.h"

WorkingToMonitorCL::WorkingToMonitorCL()
    : m_kernel(QStringLiteral("Failed to build WorkingToMonitor kernel."),
               QStringLiteral("Could not load WorkingToMonitorCL filter"))
{
}

bool WorkingToMonitorCL::isOpenCL(ProcessingSettings const&, PipeSettings const&)
{
    // The clipping warning and soft proofing stay on the processor, so the
    // device path remains a plain matrix and table lookup.
    const DisplayState state = displayState();
    if (!m_kernel.ready() || state.clippingWarning || state.softProofing)
        return false;
    BString name;
    QSharedPointer<ICCProfile> monitor = ICCManager::instance()->getMonitorProfile(name, 0);
    return monitor && monitor->isMatrixOnly();
}

StackTile::PixelFormat WorkingToMonitorCL::pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return isOpenCL(settings, pipe) ? StackTile::eOpenCLFormat : StackTile::e16BitFormat;
}

void WorkingToMonitorCL::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    // What the tile holds decides: the layout gave it the 16-bit form when
    // the stage was on the processor (or no queue was to be had), and a
    // display change since then re-renders the tile anyway.
    if (!tile.commandQueue() || !tile.clImage()) {
        WorkingToMonitor::run(settings, pipe, tile);
        return;
    }
    BString linearName = ICCManager::workingSpace(-1);
    QSharedPointer<ICCProfile> linear = ICCManager::instance()->getProfile(linearName, nullptr, eDefaultEngine);
    BString monitorName;
    QSharedPointer<ICCProfile> monitor = ICCManager::instance()->getMonitorProfile(monitorName, 0);
    SLabbyParam* source = linear ? linear->rgbToXyzParam() : nullptr;
    SLabbyParam* destination = monitor ? monitor->rgbToXyzParam() : nullptr;
    if (!source || !destination)
        return;
    cl_mem table = destination->gammaLutCL();
    FMatrixType m;
    CLabbyConversion::CreateRgbToRgbMatrix(m, source, destination);
    m_kernel.run(tile, step(), m, table ? destination->nNumCurves : 0, table);
}
