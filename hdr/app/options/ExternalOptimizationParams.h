// An HDR adjustment preset: the eighteen tone-mapping and white-balance
// values of the adjustments step, kept as a map (shared between copies) and
// stored as one ".hdrParams" XML file.
#pragma once

#include "app/base/XMLArchive.h"

#include <QMap>
#include <QMetaType>
#include <QString>

class QSaveFile;

class ExternalOptimizationParams
{
public:
    // The keys' numbers are their order in the map, not the file's order.
    enum OptParamType {
        CoarseContrast,
        CoarseHighlight,
        CoarseMidtone,
        CoarseShadow,
        DetailHighlight,
        DetailMidtone,
        DetailShadow,
        Vibrance,
        LocalToneStrength,
        LocalToneBlock,
        Mode,
        EnableWhiteBalance,
        WBTint,
        WBTemperature,
        WBWhitePointR,
        WBWhitePointG,
        WBWhitePointB,
        BWMode,
    };

    // The file form; fields in the order of the file's elements.
    struct COptParamData
    {
        int WBWhitePointR = 255;
        int WBWhitePointG = 255;
        int WBWhitePointB = 255;
        int WBTemperature = 6500;
        int Vibrance = 0;
        int Mode = 0;
        int LocalToneStrength = 0;
        int LocalToneBlock = 8;
        int EnableWhiteBalance = 0;
        int DetailShadow = 0;
        int DetailMidtone = 0;
        int DetailHighlight = 0;
        int CoarseShadow = 0;
        int CoarseMidtone = 0;
        int CoarseHighlight = 0;
        int CoarseContrast = 0;
        int WBTint = 0;
        int BWMode = 0;

        // Reads, respectively writes, the eighteen fields in order.
        template <typename Archive>
        COptParamData& operator<<(Archive& archive);
        template <typename Archive>
        COptParamData const& operator>>(Archive& archive) const;
    };

    ExternalOptimizationParams();

    void assignSelfByCOptParamData(COptParamData const& data);
    // A key missing from the map gives 0.
    void assignCOptParamData(COptParamData& data) const;

    // 0 for a missing key.
    int value(OptParamType key) const { return m_params.value(key, 0); }
    void setValue(OptParamType key, int value) { m_params.insert(key, value); }
    QMap<OptParamType, int> const& params() const { return m_params; }

    bool operator==(ExternalOptimizationParams const& other) const { return m_params == other.m_params; }
    bool operator!=(ExternalOptimizationParams const& other) const { return !(*this == other); }

    // Reads from the archive's "COptParamData" element (0 for what is missing).
    template <typename Archive>
    ExternalOptimizationParams& operator<<(Archive& archive)
    {
        COptParamData data;
        DataContractAttributes attributes;
        attributes.m_name = QStringLiteral("COptParamData");
        archive >> DataContract<DataContractConstants::Default, COptParamData&>(attributes, data);
        assignSelfByCOptParamData(data);
        return *this;
    }

    template <typename Archive>
    ExternalOptimizationParams const& operator>>(Archive& archive) const
    {
        COptParamData data;
        assignCOptParamData(data);
        archive << DataConstractHelper::create(QStringLiteral("COptParamData"), data);
        return *this;
    }

    // The preset in `path`; a missing or unreadable file, and one refused
    // for its kind, size or content, reads all zeros.
    static ExternalOptimizationParams readFrom(QString const& path);

private:
    QMap<OptParamType, int> m_params;
};

Q_DECLARE_METATYPE(ExternalOptimizationParams)

namespace Private {

// The archive is "COptParamDatas" under whatever the document element is.
// A written preset is under 1 KiB, four levels and 21 elements deep; the
// bounds stand far above that and far below what could hurt the reader.
class ExternalOptParamsXMLArchiveLocator : public XMLArchiveLocator
{
public:
    static bounded::XmlLimits presetLimits();

    ExternalOptParamsXMLArchiveLocator();
    QDomElement locateBy(QDomDocument const& document) override;
};

// A new document "MoxletHDRPro" holding the archive "COptParamDatas".
class ExternalOptParamsXMLArchiveBuilder : public XMLArchiveBuilder
{
public:
    QDomElement buildArchiveParentNode(QDomDocument& document) override;
};

} // namespace Private

class PresetOptimizationParamsSaver
{
public:
    // Replaces `path` with the preset, or leaves it as it was: an empty path
    // throws std::invalid_argument, a file that cannot be opened, written or
    // committed throws IOException.
    static void saveTo(QString const& path, ExternalOptimizationParams const& params);
    // The same through a save file already named (the seam for tests of
    // failing devices).
    static void saveTo(QSaveFile& file, ExternalOptimizationParams const& params);
};

template <typename Archive>
ExternalOptimizationParams::COptParamData& ExternalOptimizationParams::COptParamData::operator<<(Archive& archive)
{
    const auto read = [&archive](const char* name, int& field) {
        DataContractAttributes attributes;
        attributes.m_name = QString::fromLatin1(name);
        archive >> DataContract<DataContractConstants::Default, int&>(attributes, field);
    };
    read("WBWhitePointR", WBWhitePointR);
    read("WBWhitePointG", WBWhitePointG);
    read("WBWhitePointB", WBWhitePointB);
    read("WBTemperature", WBTemperature);
    read("Vibrance", Vibrance);
    read("Mode", Mode);
    read("LocalToneStrength", LocalToneStrength);
    read("LocalToneBlock", LocalToneBlock);
    read("EnableWhiteBalance", EnableWhiteBalance);
    read("DetailShadow", DetailShadow);
    read("DetailMidtone", DetailMidtone);
    read("DetailHighlight", DetailHighlight);
    read("CoarseShadow", CoarseShadow);
    read("CoarseMidtone", CoarseMidtone);
    read("CoarseHighlight", CoarseHighlight);
    read("CoarseContrast", CoarseContrast);
    read("WBTint", WBTint);
    read("BWMode", BWMode);
    return *this;
}

template <typename Archive>
ExternalOptimizationParams::COptParamData const&
ExternalOptimizationParams::COptParamData::operator>>(Archive& archive) const
{
    const auto write = [&archive](const char* name, int field) {
        archive << DataConstractHelper::create(QString::fromLatin1(name), field);
    };
    write("WBWhitePointR", WBWhitePointR);
    write("WBWhitePointG", WBWhitePointG);
    write("WBWhitePointB", WBWhitePointB);
    write("WBTemperature", WBTemperature);
    write("Vibrance", Vibrance);
    write("Mode", Mode);
    write("LocalToneStrength", LocalToneStrength);
    write("LocalToneBlock", LocalToneBlock);
    write("EnableWhiteBalance", EnableWhiteBalance);
    write("DetailShadow", DetailShadow);
    write("DetailMidtone", DetailMidtone);
    write("DetailHighlight", DetailHighlight);
    write("CoarseShadow", CoarseShadow);
    write("CoarseMidtone", CoarseMidtone);
    write("CoarseHighlight", CoarseHighlight);
    write("CoarseContrast", CoarseContrast);
    write("WBTint", WBTint);
    write("BWMode", BWMode);
    return *this;
}
