#include "filters/raw/HighlightFilterCL.h"

#include "core/base/BError.h"
#include "image/CImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

#include <memory>

HighlightFilterCL::HighlightFilterCL()
{
    m_kernel.build(QStringLiteral(":/HighlightKernels.cl"), QStringLiteral(" "), "highlights_Planar",
                   QStringLiteral("built highlights_Planar kernel"),
                   QStringLiteral("Failed to build highlights_Planar kernel."));
}

HighlightFilterCL::~HighlightFilterCL() = default;

bool HighlightFilterCL::isOpenCL(ProcessingSettings const& settings, PipeSettings const&)
{
    return settings.layers.size() == 1;
}

StackTile::PixelFormat HighlightFilterCL::pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return isOpenCL(settings, pipe) ? StackTile::eOpenCLFormat : StackTile::e16BitFormat;
}

void HighlightFilterCL::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    CImage* source = tile.clImage();
    if (!isOpenCL(settings, pipe) || !tile.commandQueue() || !source) {
        LayerFilter::run(settings, pipe, tile);
        return;
    }
    SettingsLayer* base = settings.layerByID(0);
    if (!base)
        THROW_BERROR(QStringLiteral("Main layer is NULL."), BError::eNullLayer);
    if (!base->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    bool ok = false;
    const int value = base->options->getInt(FactoryOption::highlightrecval, 0, ok);
    const cl_float k = cl_float(strength(ok ? value : 0));

    std::unique_ptr<CImage> output(CImage::create(source, CLBufferManager::DeviceBuffer, 0));
    const size_t global[2] = {size_t(source->width), size_t(source->height)};
    auto arguments = [&](cl_kernel kernel) {
        return RawOpenCL::ArgumentList(kernel)
            .add(output->buffer->memObject)
            .add(source->buffer->memObject)
            .add(cl_uint(source->rowBytes / source->bytesPerChannel))
            .add(cl_uint(source->planeBytes / source->bytesPerChannel))
            .add(k)
            .status();
    };
    try {
        m_kernel.enqueue(tile, 2, global, nullptr, arguments, QStringLiteral("HighlightFilterCL kernel failure"),
                         QStringLiteral("src/Pipe/HighlightFilterCL"));
    } catch (...) {
        tile.setCLImage(output.release());
        throw;
    }
    tile.setCLImage(output.release());
}
