// The batch panel's output, grouping and alignment choices kept between starts
// in the settings group "BatchOpt"; every key is optional, so a missing or
// hand-edited one falls back to its default without complaint.
#pragma once

#include <QString>

class SettingArchive;

class BatchUserOptData
{
public:
    BatchUserOptData();

    // Writes the eight keys in their fixed order.
    void operator>>(SettingArchive& archive) const;
    // Reads them in the same order.
    void operator<<(SettingArchive& archive);

    QString m_saveStyle;
    int m_jpegQuality;
    int m_photoCount;
    bool m_isSaveFile;
    bool m_isAutoAlign;
    bool m_isGroupBySets;
    bool m_isEdgeBased;
    bool m_isAutoCrop;
};
