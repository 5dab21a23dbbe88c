#include "app/options/WhiteBalanceOptions.h"

#include "engine/colour/ColorUtils.h"

WhiteBalanceOptions::WhiteBalanceOptions() = default;
WhiteBalanceOptions::WhiteBalanceOptions(WhiteBalanceOptions const& other) = default;
WhiteBalanceOptions& WhiteBalanceOptions::operator=(WhiteBalanceOptions const& other) = default;
WhiteBalanceOptions::~WhiteBalanceOptions() = default;

WhiteBalanceOptionsData& WhiteBalanceOptions::record()
{
    if (!m_data)
        m_data = new WhiteBalanceOptionsData;
    return *m_data;  // detaches from other sharers
}

int WhiteBalanceOptions::temperature() const
{
    return m_data ? m_data->temperature : WhiteBalanceOptionsData().temperature;
}

int WhiteBalanceOptions::tint() const
{
    return m_data ? m_data->tint : WhiteBalanceOptionsData().tint;
}

int WhiteBalanceOptions::sensitivity() const
{
    return m_data ? m_data->sensitivity : WhiteBalanceOptionsData().sensitivity;
}

void WhiteBalanceOptions::getRGBWhitePoint(int& red, int& green, int& blue) const
{
    if (!m_data)
        return;
    red = m_data->red;
    green = m_data->green;
    blue = m_data->blue;
}

void WhiteBalanceOptions::setTemperature(int kelvin)
{
    record().temperature = kelvin;
}

void WhiteBalanceOptions::setTint(int tint)
{
    record().tint = tint;
}

void WhiteBalanceOptions::setSensitivity(int percent)
{
    record().sensitivity = percent;
}

void WhiteBalanceOptions::setRGBWhitePoint(unsigned short red, unsigned short green, unsigned short blue)
{
    WhiteBalanceOptionsData& d = record();
    d.red = red;
    d.green = green;
    d.blue = blue;
    d.temperature = 0;
    d.tint = 0;
    HDREngine::SColorSpecRGB spec;
    HDREngine::ColorUtils::getSColorSpecRGB(spec);
    HDREngine::ColorUtils::RGBtoTempTint(red, green, blue, &d.temperature, &d.tint, spec);
}
