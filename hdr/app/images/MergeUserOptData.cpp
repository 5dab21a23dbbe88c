#include "app/images/MergeUserOptData.h"

#include "app/base/SettingArchive.h"

namespace {
template <typename T>
DataContract<DataContractConstants::Default, T&> optional(QString const& name, T& value)
{
    DataContractAttributes attributes;
    attributes.m_name = name;
    return DataContract<DataContractConstants::Default, T&>(attributes, value);
}
} // namespace

MergeUserOptData::MergeUserOptData()
    : m_curveProfile(QStringLiteral("Auto Select")),
      m_evInterval(1.0),
      m_brushInColor(0x00FF00),
      m_brushOutColor(0xFF0000),
      m_brushSize(200),
      m_isMethodEdgeBased(true),
      m_isAutoCrop(false)
{
}

void MergeUserOptData::operator>>(SettingArchive& archive) const
{
    archive << DataConstractHelper::create(QStringLiteral("CurveProfile"), m_curveProfile)
            << DataConstractHelper::create(QStringLiteral("EVInterval"), m_evInterval)
            << DataConstractHelper::create(QStringLiteral("BrushInColor"), m_brushInColor)
            << DataConstractHelper::create(QStringLiteral("BrushOutColor"), m_brushOutColor)
            << DataConstractHelper::create(QStringLiteral("BrushSize"), m_brushSize)
            << DataConstractHelper::create(QStringLiteral("IsMethodEdgeBased"), m_isMethodEdgeBased)
            << DataConstractHelper::create(QStringLiteral("IsAutoCrop"), m_isAutoCrop);
}

void MergeUserOptData::operator<<(SettingArchive& archive)
{
    archive >> optional(QStringLiteral("CurveProfile"), m_curveProfile)
            >> optional(QStringLiteral("EVInterval"), m_evInterval)
            >> optional(QStringLiteral("BrushInColor"), m_brushInColor)
            >> optional(QStringLiteral("BrushOutColor"), m_brushOutColor)
            >> optional(QStringLiteral("BrushSize"), m_brushSize)
            >> optional(QStringLiteral("IsMethodEdgeBased"), m_isMethodEdgeBased)
            >> optional(QStringLiteral("IsAutoCrop"), m_isAutoCrop);
}
