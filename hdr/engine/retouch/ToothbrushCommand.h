// Whitens the contiguous area of similar colour around a click (teeth, the
// whites of the eyes): the area is selected with a soft-edged colour fill,
// and each selected pixel's channels move towards its brightest channel in
// proportion to its weight and the strength, so nothing is darkened.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/EngineCheck.h"

namespace HDREngine {

template <typename T>
class ToothbrushCommand;

template <typename T>
class ToothbrushCommand<T const> : public BaseCommand<T const>
{
public:
    ToothbrushCommand(BaseData<T const>* source, BaseData<T>* result) : m_pSourceBuf(source), m_pResultBuf(result)
    {
        HDR_ENGINE_CHECK(m_pSourceBuf, "m_pSourceBuf");
        HDR_ENGINE_CHECK(m_pResultBuf, "m_pResultBuf");
    }
    ~ToothbrushCommand() override = default;

    // False (the result an exact copy) for a click outside the image or an
    // empty selection.
    bool doImpl() override;
    // Moves each channel towards the largest of the three by `factor`.
    static void teethWhiteColor(T& c0, T& c1, T& c2, double factor);

    BaseData<T const>* m_pSourceBuf;
    BaseData<T>* m_pResultBuf;
    int m_strength = 0;
    int m_x = -1;
    int m_y = -1;
};

extern template class ToothbrushCommand<unsigned short const>;
extern template class ToothbrushCommand<unsigned char const>;

} // namespace HDREngine
