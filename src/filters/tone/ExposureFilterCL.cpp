#include "filters/tone/ExposureFilterCL.h"

#include "core/base/BError.h"
#include "image/CImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

#include <cmath>
#include <memory>

ExposureFilterCL::ExposureFilterCL()
{
    m_kernel.build(QStringLiteral(":/ExposureKernels.cl"), QStringLiteral(" "), "exposureKernel",
                   QStringLiteral("built exposure kernel"), QStringLiteral("Failed to build exposure kernel"),
                   QStringLiteral("Could not load ExposureFilterCL"));
}

ExposureFilterCL::~ExposureFilterCL() = default;

QString ExposureFilterCL::name()
{
    return QStringLiteral("Exposure");
}

bool ExposureFilterCL::isOpenCL(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    SettingsLayer* base = settings.layerByID(0);
    return base && settings.layers.size() == 1 && !needsLuts(base->options, pipe);
}

StackTile::PixelFormat ExposureFilterCL::pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return isOpenCL(settings, pipe) ? StackTile::eOpenCLFormat : StackTile::e16BitFormat;
}

quint16 ExposureFilterCL::whitePoint(ProcessingSettings const&, PipeSettings const& pipe)
{
    return pipe.fileType == PipeSettings::eRawFile ? 16383 : 0;
}

void ExposureFilterCL::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    CImage* source = tile.clImage();
    if (!isOpenCL(settings, pipe) || !tile.commandQueue() || !source) {
        LayerFilter::run(settings, pipe, tile);
        return;
    }
    SettingsLayer* base = settings.layerByID(0);
    if (!base)
        THROW_BERROR(QObject::tr("Current settings layer is NULL"), BError::eNullLayer);
    if (!base->options)
        THROW_BERROR(QObject::tr("Current option list is NULL"), BError::eNullOptionList);
    if (!base->options->contains(FactoryOption::exposureval, 0))
        return;
    bool ok = false;
    const double ev = base->options->getDouble(FactoryOption::exposureval, 0, ok);
    if (!ok || !std::isfinite(ev) || ev == 0.0)
        return;
    const cl_float gain = cl_float(std::exp2(ev));

    std::unique_ptr<CImage> output(CImage::create(source, CLBufferManager::DeviceBuffer, 4));
    const size_t global[2] = {size_t(output->width / 4), size_t(output->height)};
    auto arguments = [&](cl_kernel kernel) {
        return RawOpenCL::ArgumentList(kernel)
            .add(output->buffer->memObject)
            .add(source->buffer->memObject)
            .add(gain)
            .add(cl_uint(source->rowBytes / source->bytesPerChannel / 4))
            .add(cl_uint(source->planeBytes / source->bytesPerChannel / 4))
            .add(cl_uint(source->bytesPerChannel == 4 ? 0 : 1))
            .status();
    };
    // A failed enqueue throws: the unwritten output is dropped, never made
    // the tile's current image.
    m_kernel.enqueue(tile, 2, global, nullptr, arguments, QStringLiteral("exposure kernel failure"),
                     QStringLiteral("src/Pipe/ExposureFilterCL"));
    tile.setCLImage(output.release());
}
