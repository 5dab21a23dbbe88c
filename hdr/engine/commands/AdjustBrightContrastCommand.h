// Brightness and contrast: one tone curve for every channel, tabulated over
// all channel values once per call. Brightness shifts by a fraction of the
// full range (units of 1/255), contrast steepens or flattens the curve about
// mid-grey (percent).
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/EngineCheck.h"

#include <vector>

namespace HDREngine {

// The curve for samples 0 ... largest (255 or 65535); brightness -255 ... 255,
// contrast -100 ... 100.
std::vector<unsigned short> brightContrastTable(int largest, int brightness, int contrast);

template <typename T>
class AdjustBrightContrastCommand;

template <typename T>
class AdjustBrightContrastCommand<T const> : public BaseCommand<T const>
{
public:
    AdjustBrightContrastCommand(BaseData<T const>* source, BaseData<T>* result)
        : m_pSourceData(source), m_pResultBuf(result)
    {
        HDR_ENGINE_CHECK(m_pSourceData, "m_pSourceData");
        HDR_ENGINE_CHECK(m_pResultBuf, "m_pResultBuf");
    }

    bool doImpl() override;
    bool adjustBrightContrast(BaseData<T const>* source, BaseData<T>* result, int brightness, int contrast);

    BaseData<T const>* m_pSourceData;
    BaseData<T>* m_pResultBuf;
    int m_brightness = 0;
    int m_contrast = 0;
};

} // namespace HDREngine
