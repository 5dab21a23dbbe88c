#include "app/options/BatchUserOptData.h"

#include "app/base/SettingArchive.h"

namespace {
template <typename T>
DataContract<DataContractConstants::Default, T&> optionalBatchOption(QString const& name, T& value)
{
    DataContractAttributes attributes;
    attributes.m_name = name;
    return DataContract<DataContractConstants::Default, T&>(attributes, value);
}
} // namespace

BatchUserOptData::BatchUserOptData()
    : m_saveStyle(QStringLiteral("JPEG")),
      m_jpegQuality(80),
      m_photoCount(3),
      m_isSaveFile(false),
      m_isAutoAlign(false),
      m_isGroupBySets(true),
      m_isEdgeBased(true),
      m_isAutoCrop(false)
{
}

void BatchUserOptData::operator>>(SettingArchive& archive) const
{
    archive << DataConstractHelper::create(QStringLiteral("SaveStyle"), m_saveStyle)
            << DataConstractHelper::create(QStringLiteral("JPEGQuality"), m_jpegQuality)
            << DataConstractHelper::create(QStringLiteral("PhotoCount"), m_photoCount)
            << DataConstractHelper::create(QStringLiteral("IsSaveFile"), m_isSaveFile)
            << DataConstractHelper::create(QStringLiteral("IsAutoAlign"), m_isAutoAlign)
            << DataConstractHelper::create(QStringLiteral("IsGroupBySets"), m_isGroupBySets)
            << DataConstractHelper::create(QStringLiteral("IsEdgeBased"), m_isEdgeBased)
            << DataConstractHelper::create(QStringLiteral("IsAutoCrop"), m_isAutoCrop);
}

void BatchUserOptData::operator<<(SettingArchive& archive)
{
    archive >> optionalBatchOption(QStringLiteral("SaveStyle"), m_saveStyle)
            >> optionalBatchOption(QStringLiteral("JPEGQuality"), m_jpegQuality)
            >> optionalBatchOption(QStringLiteral("PhotoCount"), m_photoCount)
            >> optionalBatchOption(QStringLiteral("IsSaveFile"), m_isSaveFile)
            >> optionalBatchOption(QStringLiteral("IsAutoAlign"), m_isAutoAlign)
            >> optionalBatchOption(QStringLiteral("IsGroupBySets"), m_isGroupBySets)
            >> optionalBatchOption(QStringLiteral("IsEdgeBased"), m_isEdgeBased)
            >> optionalBatchOption(QStringLiteral("IsAutoCrop"), m_isAutoCrop);
}
