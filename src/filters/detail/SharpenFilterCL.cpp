#include "filters/detail/SharpenFilterCL.h"

#include "core/base/BError.h"
#include "image/CImage.h"
#include "options/OptionList.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

#include <memory>

SharpenFilterCL::SharpenFilterCL(int variant)
{
    quint64 localMemory = 0;
    size_t workGroup = 0;
    if (variant < 0)
        variant = RawOpenCL::deviceLimits(localMemory, workGroup) ? variantFor(localMemory, workGroup) : ePlanar;
    m_variant = variant;
    m_kernel.build(QStringLiteral(":/SharpenKernels.cl"), QStringLiteral(" "),
                   m_variant == ePlanarLds ? "rgbSharpen_PlanarLds" : "rgbSharpen_Planar",
                   QStringLiteral("built sharpen kernel"), QStringLiteral("Failed to build sharpen kernel"),
                   QStringLiteral("Could not load SharpenFilterCL filter"));
}

SharpenFilterCL::~SharpenFilterCL() = default;

int SharpenFilterCL::variantFor(quint64 localMemory, size_t workGroup)
{
    // 1600 bytes of luminance and 1280 of partial sums per group.
    return localMemory < 2900 || workGroup < 256 ? ePlanar : ePlanarLds;
}

bool SharpenFilterCL::isOpenCL(ProcessingSettings const& settings, PipeSettings const&)
{
    return settings.layers.size() == 1;
}

StackTile::PixelFormat SharpenFilterCL::pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return isOpenCL(settings, pipe) ? StackTile::eOpenCLFormat : StackTile::e16BitFormat;
}

void SharpenFilterCL::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    CImage* source = tile.clImage();
    if (!isOpenCL(settings, pipe) || !tile.commandQueue() || !source || !m_kernel.valid()) {
        LayerFilter::run(settings, pipe, tile);
        return;
    }
    SettingsLayer* base = settings.layerByID(0);
    if (!base)
        THROW_BERROR(QStringLiteral("Main layer is NULL."), BError::eNullLayer);
    if (!base->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    int amount = 0, sensitivity = 0;
    if (!readOptions(base->options, amount, sensitivity))
        return;

    AssetPtr<TileStack> stack = tile.stack();
    const int step = tile.currentStep();
    bool floatOutput = true;
    cl_float white = 65535.0f;
    if (stack) {
        const TileStack::Steps& steps = stack->steps();
        floatOutput = steps.stepOutputFormats.value(step, StackTile::eOpenCLFormat) == StackTile::eOpenCLFormat;
        white = cl_float(steps.stepWhitePoints.value(step, 0xffff));
    }
    std::unique_ptr<CImage> output(CImage::create(source, CLBufferManager::DeviceBuffer, floatOutput ? 4 : 2));
    const cl_int rowPixels = cl_int(source->rowBytes / source->bytesPerChannel);
    const cl_int planePixels = cl_int(source->planeBytes / source->bytesPerChannel);
    const cl_int destFormat = output->bytesPerChannel == 4 ? 0 : 1;
    const cl_float sharpness = cl_float(amount) / 100.0f;
    const bool lds = m_variant == ePlanarLds;
    auto arguments = [&](cl_kernel kernel) {
        RawOpenCL::ArgumentList list(kernel);
        list.add(output->buffer->memObject).add(source->buffer->memObject).add(rowPixels).add(planePixels);
        if (lds)
            list.add(cl_int(source->width)).add(cl_int(source->height));
        return list.add(cl_int(pipe.mip))
            .add(sharpness)
            .add(cl_int(sensitivity))
            .add(destFormat)
            .add(white)
            .status();
    };
    const size_t local[2] = {16, 16};
    const size_t global[2] = {lds ? (size_t(output->width) + 15) / 16 * 16 : size_t(output->width),
                              lds ? (size_t(output->height) + 15) / 16 * 16 : size_t(output->height)};
    // A failed enqueue throws: the unwritten output is dropped, never made
    // the tile's current image.
    m_kernel.enqueue(tile, 2, global, lds ? local : nullptr, arguments,
                     QStringLiteral("SharpenFilterCL kernel run failure: error"),
                     QStringLiteral("src/Pipe/SharpenFilterCL"));
    tile.setCLImage(output.release());
}
