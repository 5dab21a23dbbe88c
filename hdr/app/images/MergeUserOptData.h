// The merge step's user options in the settings group "MergeOpt", with their
// defaults; every key is optional, so a missing one keeps its default.
#pragma once

#include <QString>

class SettingArchive;

class MergeUserOptData
{
public:
    MergeUserOptData();

    // Writes all seven keys.
    void operator>>(SettingArchive& archive) const;
    // Reads them in the same order.
    void operator<<(SettingArchive& archive);

    QString m_curveProfile;
    double m_evInterval;
    int m_brushInColor;
    int m_brushOutColor;
    int m_brushSize;
    bool m_isMethodEdgeBased;
    bool m_isAutoCrop;
};
