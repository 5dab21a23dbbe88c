// Vibrancy: the CIECAM02 chroma of every colour multiplied by
// (vibrancy + 100) / 100 (-100 grey ... 100 double), lightness and hue kept;
// the model runs at the nodes of a 30 x 30 x 30 table that maps every pixel.
#pragma once

#include "engine/base/BaseCommand.h"

namespace HDREngine {

template <typename T>
class VibrancyCommand;

template <typename T>
class VibrancyCommand<T const> : public BaseCommand<T const>
{
public:
    VibrancyCommand(BaseData<T const>* source, BaseData<T>* destination) : m_source(source), m_destination(destination) {}

    bool doImpl() override;
    bool colorVibrancyDIBHDR(BaseData<T const>* source, BaseData<T>* destination, int vibrancy);

    int m_vibrancy = 0;
    BaseData<T const>* m_source;
    BaseData<T>* m_destination;
};

} // namespace HDREngine
