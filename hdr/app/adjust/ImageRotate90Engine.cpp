#include "app/adjust/ImageRotate90Engine.h"

#include "app/run/GeometryEngineRun.h"
#include "engine/transform/Rotate90Command.h"

template <typename T>
void Rotate90::Rotate90CommandConfigPolicy::config(HDREngine::Rotate90Command<T const>& command,
                                                   OptionsType const& direction)
{
    command.m_direction = direction != 0 ? 1 : 0;
}

ImageRotate90Engine::ImageRotate90Engine() = default;
ImageRotate90Engine::~ImageRotate90Engine() = default;

HDRImage ImageRotate90Engine::rotate(HDRImage const& image, int direction, ProgressDelegate* delegate)
{
    return runGeometryEngine<HDREngine::Rotate90Command, Rotate90::Rotate90CommandConfigPolicy>(image, &direction,
                                                                                               delegate);
}
