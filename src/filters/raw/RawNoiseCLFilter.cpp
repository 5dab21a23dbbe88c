#include "filters/raw/RawNoiseCLFilter.h"

#include "image/CImage.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/StackTile.h"

#include <memory>

namespace {
const QString kRawNoiseCLSourceFile = QStringLiteral("src/Pipe/RawNoiseFilterCL");
}

int RawNoiseCLFilter::variantFor(quint64 localMemory, size_t workGroup)
{
    if (localMemory >= 5184 && workGroup >= 256)
        return eGroup16;
    if (localMemory >= 1600 && workGroup >= 64)
        return eGroup8;
    return ePerPixel;
}

RawNoiseCLFilter::RawNoiseCLFilter(int variant)
{
    quint64 localMemory = 0;
    size_t workGroup = 0;
    if (variant < 0)
        variant = RawOpenCL::deviceLimits(localMemory, workGroup) ? variantFor(localMemory, workGroup) : ePerPixel;
    m_variant = variant;
    static const char* const prefixes[] = {"#define Kernel\n", "#define Kernel8\n", "#define Kernel16\n"};
    m_kernel.build(QStringLiteral(":/RawNoiseKernelsFloat.cl"), QString::fromLatin1(prefixes[m_variant]),
                   "rawNoiseKernel", QStringLiteral("built rawnoise kernel"),
                   QStringLiteral("Failed to build rawnoise kernel"), QStringLiteral("Could not load RawNoiseCLFilter"));
}

bool RawNoiseCLFilter::isOpenCL(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

StackTile::PixelFormat RawNoiseCLFilter::pixelFormat(ProcessingSettings const&, PipeSettings const&)
{
    return StackTile::eOpenCLFormat;
}

void RawNoiseCLFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    if (!isMosaic(tile))
        return;
    const Parameters p = parameters(settings, pipe, tile);
    CImage* source = tile.clImage();
    if (!tile.commandQueue() || !source) {
        RawNoiseFilter::run(settings, pipe, tile);
        return;
    }
    std::unique_ptr<CImage> output(new CImage(source->width, source->height, source->numChannels, 4,
                                              source->planar, CLBufferManager::DeviceBuffer));
    const cl_uint rowPixels = cl_uint(source->rowBytes / source->bytesPerChannel);
    const size_t w = size_t(source->width);
    size_t global[2] = {w, w};
    size_t local[2] = {0, 0};
    if (m_variant != ePerPixel) {
        const size_t group = m_variant == eGroup16 ? 16 : 8;
        global[0] = global[1] = group * ((w + 2 * group - 1) / (2 * group));
        local[0] = local[1] = group;
    }
    const int variant = m_variant;
    auto arguments = [&](cl_kernel kernel) {
        RawOpenCL::ArgumentList list(kernel);
        list.add(output->buffer->memObject)
            .add(source->buffer->memObject)
            .add(cl_ushort(p.grx))
            .add(cl_ushort(p.gry))
            .add(cl_float(p.threshold / 65536.0f))
            .add(cl_float(p.limit / 65536.0f))
            .add(rowPixels)
            .add(cl_uint(p.smooth ? 1 : 0));
        if (variant != ePerPixel)
            list.add(cl_uint(source->bytesPerChannel == 2 ? 1 : 0));
        return list.status();
    };
    try {
        m_kernel.enqueue(tile, 2, global, m_variant == ePerPixel ? nullptr : local, arguments,
                         QStringLiteral("raw noise kernel failure"), kRawNoiseCLSourceFile);
    } catch (...) {
        tile.setCLImage(output.release());
        throw;
    }
    tile.setCLImage(output.release());
}
