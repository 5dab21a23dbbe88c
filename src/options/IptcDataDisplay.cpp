#include "options/IptcDataDisplay.h"

#include <mutex>

namespace {

std::mutex s_lock;
IptcDataDisplay::NameSource s_name;
IptcDataDisplay::ValueSource s_value;

} // namespace

void IptcDataDisplay::install(NameSource name, ValueSource value)
{
    std::lock_guard<std::mutex> locker(s_lock);
    s_name = std::move(name);
    s_value = std::move(value);
}

IptcDataDisplay::IptcDataDisplay()
{
    std::lock_guard<std::mutex> locker(s_lock);
    m_name = s_name;
    m_value = s_value;
}

QString IptcDataDisplay::getDisplayName(const QString& field) const
{
    const QString name = m_name ? m_name(field) : QString();
    return name.isEmpty() ? field : name;
}

QString IptcDataDisplay::getDisplayValue(const QString& field, const AssetPtr<VersionAsset>& version) const
{
    return m_value ? m_value(field, version) : QString();
}
