#include "app/adjust/ImageCropEngine.h"

#include "app/run/GeometryEngineRun.h"
#include "engine/transform/CropCommand.h"

namespace {

int cropHalfSize(int size)
{
    return size >= -1 && size <= 1 ? 1 : size / 2;
}

} // namespace

template <typename T>
void CropEngine::CropCommandConfigPolicy::config(HDREngine::CropCommand<T const>& command,
                                                 OptionsType const& options)
{
    const QRect rect = options.cropRect();
    command.m_centerX = rect.left() + rect.width() / 2.0;
    command.m_centerY = rect.top() + rect.height() / 2.0;
    command.m_halfWidth = cropHalfSize(rect.width());
    command.m_halfHeight = cropHalfSize(rect.height());
    command.m_angle = options.angle();
}

ImageCropEngine::ImageCropEngine() = default;
ImageCropEngine::~ImageCropEngine() = default;

HDRImage ImageCropEngine::adjust(HDRImage const& image, CropOptions const& options, ProgressDelegate* delegate)
{
    return runGeometryEngine<HDREngine::CropCommand, CropEngine::CropCommandConfigPolicy>(image, &options, delegate);
}
