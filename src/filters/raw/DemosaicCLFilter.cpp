#include "filters/raw/DemosaicCLFilter.h"

#include "cameras/base/CameraReader.h"
#include "core/base/BError.h"
#include "filters/raw/RawStageSource.h"
#include "image/BImage.h"
#include "image/CImage.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"

#include <QDebug>

#include <memory>

int DemosaicCLFilter::variantFor(quint64 localMemory, size_t workGroup)
{
    if (localMemory >= 20736 && workGroup >= 256)
        return eGroup16;
    if (localMemory >= 6400 && workGroup >= 64)
        return eGroup8;
    return eNone;
}

DemosaicCLFilter::DemosaicCLFilter(int variant)
{
    quint64 localMemory = 0;
    size_t workGroup = 0;
    if (variant < 0)
        variant = RawOpenCL::deviceLimits(localMemory, workGroup) ? variantFor(localMemory, workGroup) : eNone;
    m_variant = variant;
    if (m_variant == eNone) {
        // Stopping the program here would take the whole application down
        // for want of a faster path: the processor demosaic serves instead.
        qDebug().noquote() << "Demosaic: no suitable kernel for device";
        return;
    }
    m_kernel.build(QStringLiteral(":/DemosaicKernels.cl"),
                   QString::fromLatin1(m_variant == eGroup16 ? "#define Kernel16\n" : "#define Kernel8\n"),
                   "demosaicKernel", QStringLiteral("built demosaic kernel"),
                   QStringLiteral("Failed to build demosaic kernel"));
}

bool DemosaicCLFilter::isOpenCL(ProcessingSettings const&, PipeSettings const&)
{
    return m_variant != eNone;
}

StackTile::PixelFormat DemosaicCLFilter::pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return isOpenCL(settings, pipe) ? StackTile::eOpenCLFormat : StackTile::e16BitFormat;
}

void DemosaicCLFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    const QVariant format = tile.property(QStringLiteral("dataFormat"));
    if (format.isValid() && format.toInt() != 0)
        return;
    CImage* source = tile.clImage();
    if (!tile.commandQueue() || !source || m_variant == eNone) {
        DemosaicFilter::run(settings, pipe, tile);
        return;
    }
    RawStageSource raw;
    if (!RawStageSources::find(pipe, raw) || !raw.reader)
        THROW_BERROR(QStringLiteral("pipeSettings.cameraReader()->cameraReader() is NULL"),
                     BError::eNullCameraReader);
    if (raw.reader->xTrans) {
        // The reader demosaics its own pattern from the sensor data into a
        // 16-bit tile; the float image goes.
        tile.setCLImage(nullptr);
        tile.setImage(new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad), true);
        if (!raw.reader->runDemosaic(&tile))
            throw BError(QStringLiteral("Demosaic failed"), BError::eGeneric,
                         QStringLiteral("src/Pipe/DemosaicFilter"), __LINE__);
        return;
    }
    const float threshold = float(raw.reader->greenThreshold()) / 16383.0f;
    const cl_uint grx = cl_uint(tile.property(QStringLiteral("grx")).toInt());
    const cl_uint gry = cl_uint(tile.property(QStringLiteral("gry")).toInt());

    AssetPtr<TileStack> stack = tile.stack();
    const int outputFormat = stack->steps().stepOutputFormats.value(tile.currentStep(), StackTile::e16BitFormat);
    const int side = pipe.tileSize.width() + 2 * pipe.pad;
    std::unique_ptr<CImage> output(new CImage(side, pipe.tileSize.height() + 2 * pipe.pad, 3,
                                              outputFormat == StackTile::eOpenCLFormat ? 4 : 2, true,
                                              CLBufferManager::DeviceBuffer));
    const size_t group = m_variant == eGroup16 ? 16 : 8;
    const size_t block = 2 * group - 6;
    const size_t groups = (size_t(side) + block - 1) / block;
    const size_t global[2] = {group * groups, group * groups};
    const size_t local[2] = {group, group};
    auto arguments = [&](cl_kernel kernel) {
        return RawOpenCL::ArgumentList(kernel)
            .add(output->buffer->memObject)
            .add(source->buffer->memObject)
            .add(grx)
            .add(gry)
            .add(cl_float(threshold))
            .add(cl_uint(source->rowBytes / source->bytesPerChannel))
            .add(cl_uint(output->rowBytes / output->bytesPerChannel))
            .add(cl_uint(output->planeBytes / output->bytesPerChannel))
            .add(cl_uint(source->bytesPerChannel == 2 ? 1 : 0))
            .add(cl_uint(output->bytesPerChannel == 2 ? 1 : 0))
            .status();
    };
    try {
        m_kernel.enqueue(tile, 2, global, local, arguments, QStringLiteral("demosaic kernel failure"),
                         QStringLiteral("src/Pipe/DemosaicCLFilter"));
    } catch (...) {
        tile.setCLImage(output.release());
        throw;
    }
    tile.setCLImage(output.release());
}
