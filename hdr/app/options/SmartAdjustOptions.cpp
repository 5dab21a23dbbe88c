#include "app/options/SmartAdjustOptions.h"

#include <cstring>

SmartAdjustOptionsData::SmartAdjustOptionsData()
{
    std::memset(&m_record, 0, sizeof m_record);
    m_record.m_blackPoint = 0;
    m_record.m_whitePoint = 100;
}

SmartAdjustOptionsData::SmartAdjustOptionsData(SmartAdjustOptionsData const& other)
    : QSharedData(other), m_record(other.m_record)
{
}

SmartAdjustOptionsData::SmartAdjustOptionsData(HDREngine::SmartAdjust const& record) : m_record(record) {}

SmartAdjustOptions::SmartAdjustOptions() = default;
SmartAdjustOptions::SmartAdjustOptions(SmartAdjustOptions const& other) = default;
SmartAdjustOptions::SmartAdjustOptions(SmartAdjustOptionsData* data) : m_data(data) {}
SmartAdjustOptions& SmartAdjustOptions::operator=(SmartAdjustOptions const& other) = default;
SmartAdjustOptions::~SmartAdjustOptions() = default;

int SmartAdjustOptions::blackPoint() const
{
    return m_data ? m_data->m_record.m_blackPoint : 0;
}

int SmartAdjustOptions::whitePoint() const
{
    return m_data ? m_data->m_record.m_whitePoint : 100;
}

int SmartAdjustOptions::brightness() const
{
    return m_data ? m_data->m_record.m_brightness : 0;
}

int SmartAdjustOptions::shadow() const
{
    return m_data ? m_data->m_record.m_shadow : 0;
}

int SmartAdjustOptions::highlight() const
{
    return m_data ? m_data->m_record.m_highlight : 0;
}

int SmartAdjustOptions::saturation() const
{
    return m_data ? m_data->m_record.m_saturation : 0;
}

HDREngine::SmartAdjust& SmartAdjustOptions::writable()
{
    if (!m_data)
        m_data = new SmartAdjustOptionsData;
    return m_data->m_record;  // detaches from other sharers
}

void SmartAdjustOptions::setBlackPoint(int value)
{
    writable().m_blackPoint = value;
}

void SmartAdjustOptions::setWhitePoint(int value)
{
    writable().m_whitePoint = value;
}

void SmartAdjustOptions::setBrightness(int value)
{
    writable().m_brightness = value;
}

void SmartAdjustOptions::setShadow(int value)
{
    writable().m_shadow = value;
}

void SmartAdjustOptions::setHighlight(int value)
{
    writable().m_highlight = value;
}

void SmartAdjustOptions::setSaturation(int value)
{
    writable().m_saturation = value;
}

HDREngine::SmartAdjust const* SmartAdjustOptions::record() const
{
    return m_data ? &m_data->m_record : nullptr;
}
