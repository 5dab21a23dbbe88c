#include "app/adjust/ImageStraightenEngine.h"

#include "app/run/GeometryEngineRun.h"
#include "engine/transform/StraightenCommand.h"

template <typename T>
void StraightenCommandConfigPolicy::config(HDREngine::StraightenCommand<T const>& command, OptionsType const& options)
{
    const QLineF line = options.line();
    command.m_firstPoint = {line.x1(), line.y1()};
    command.m_secondPoint = {line.x2(), line.y2()};
    command.m_mode = HDREngine::EROTATEMODE(int(options.mode()));
    command.m_crop = options.isCropImage();
}

ImageStraightenEngine::ImageStraightenEngine() = default;
ImageStraightenEngine::~ImageStraightenEngine() = default;

HDRImage ImageStraightenEngine::adjust(HDRImage const& image, StraightenOptions const& options,
                                       ProgressDelegate* delegate)
{
    return runGeometryEngine<HDREngine::StraightenCommand, StraightenCommandConfigPolicy>(image, &options, delegate);
}
