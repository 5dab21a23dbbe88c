#include "engine/commands/WhiteBalanceCommand.h"

#include "engine/kernels/Clahe.h"
#include "engine/colour/ColorUtils.h"
#include "engine/colour/ColourTables.h"
#include "engine/kernels/TableRows.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace HDREngine {

template <typename T>
bool WhiteBalanceCommand<T const>::doImpl()
{
    if (!m_source || !m_source->data() || !m_pWBImage || m_source->format() != m_pWBImage->format() ||
        m_source->colorCount() != 3 || m_pWBImage->colorCount() != 3)
        return false;
    SWBParams params;
    const bool derived = m_temperature != 0 ? calculateWBParams(m_temperature, m_tint, params)
                                            : calculateWBParams(m_red, m_green, m_blue, params);
    return derived && doEffect(m_source, params, m_pWBImage);
}

template <typename T>
void WhiteBalanceCommand<T const>::finish(SWBParams& params, double X, double Y, double Z) const
{
    ColorUtils::XYZ2CAT02(params.Rw, params.Gw, params.Bw, X, Y, Z);
    params.Yw = Y;
    double* components[3] = {&params.Rw, &params.Gw, &params.Bw};
    for (int i = 0; i < 3; ++i)
        *components[i] *= (double(whiteCorrection[i] - 100) / -200.0) * 0.4 + 0.8;
    params.degree = m_sensitivity;
    params.adaptingLuminance = 340 - luminanceLevel;
}

template <typename T>
bool WhiteBalanceCommand<T const>::calculateWBParams(int temperature, int tint, SWBParams& params) const
{
    // Presets may hold anything: keep to what the model covers.
    temperature = std::clamp(temperature, MinTemperature, MaxTemperature);
    tint = std::clamp(tint, -100, 100);
    double x = 0, y = 0;
    if (!ColorUtils::TempTinttoxy(temperature, tint * 0.0005, x, y) || !(y > 0))
        return false;
    finish(params, x / y, 1.0, (1.0 - x - y) / y);
    return true;
}

template <typename T>
bool WhiteBalanceCommand<T const>::calculateWBParams(unsigned short r, unsigned short g, unsigned short b,
                                                     SWBParams& params) const
{
    double X, Y, Z;
    // One unit for the stored white point, 8-bit, whatever the picture's depth.
    if (std::is_same<T, unsigned short>::value) {
        auto widen = [](unsigned short v) { return static_cast<unsigned short>(std::min(65535, v * 257)); };
        ColorUtils::MonitorRGB2XYZ(widen(r), widen(g), widen(b), X, Y, Z);
    } else {
        ColorUtils::MonitorRGB2XYZ(static_cast<unsigned char>(r & 0xFF), static_cast<unsigned char>(g & 0xFF),
                                   static_cast<unsigned char>(b & 0xFF), X, Y, Z);
    }
    if (!(Y > 0))  // black has no colour: take it as the monitor's white
        ColorUtils::MonitorRGB2XYZ(static_cast<unsigned char>(255), static_cast<unsigned char>(255),
                                   static_cast<unsigned char>(255), X, Y, Z);
    finish(params, X / Y, 1.0, Z / Y);
    return true;
}

template <typename T>
bool WhiteBalanceCommand<T const>::doEffect(BaseData<T const>* source, SWBParams const& params,
                                            BaseData<T>* destination)
{
    std::unique_ptr<VTetra, void (*)(VTetra*)> table(
        WhiteBalanceDetail::newTable(std::is_same<T, unsigned short>::value, params.Yw, params.Rw, params.Gw, params.Bw,
                                     params.degree, params.adaptingLuminance),
        &ClaheDetail::destroy);
    return mapRowsThroughTable(table.get(), source, destination, this->m_event);
}

template class WhiteBalanceCommand<unsigned char const>;
template class WhiteBalanceCommand<unsigned short const>;

} // namespace HDREngine
