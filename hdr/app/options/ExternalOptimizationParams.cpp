#include "app/options/ExternalOptimizationParams.h"

#include "app/base/HDRException.h"

#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <stdexcept>

namespace {

using PresetRecord = ExternalOptimizationParams::COptParamData;

struct PresetKeyField
{
    ExternalOptimizationParams::OptParamType key;
    int PresetRecord::*field;
};

// Map key to record field, one entry per value.
const PresetKeyField presetKeyFields[] = {
    {ExternalOptimizationParams::CoarseContrast, &PresetRecord::CoarseContrast},
    {ExternalOptimizationParams::CoarseHighlight, &PresetRecord::CoarseHighlight},
    {ExternalOptimizationParams::CoarseMidtone, &PresetRecord::CoarseMidtone},
    {ExternalOptimizationParams::CoarseShadow, &PresetRecord::CoarseShadow},
    {ExternalOptimizationParams::DetailHighlight, &PresetRecord::DetailHighlight},
    {ExternalOptimizationParams::DetailMidtone, &PresetRecord::DetailMidtone},
    {ExternalOptimizationParams::DetailShadow, &PresetRecord::DetailShadow},
    {ExternalOptimizationParams::Vibrance, &PresetRecord::Vibrance},
    {ExternalOptimizationParams::LocalToneStrength, &PresetRecord::LocalToneStrength},
    {ExternalOptimizationParams::LocalToneBlock, &PresetRecord::LocalToneBlock},
    {ExternalOptimizationParams::Mode, &PresetRecord::Mode},
    {ExternalOptimizationParams::EnableWhiteBalance, &PresetRecord::EnableWhiteBalance},
    {ExternalOptimizationParams::WBTint, &PresetRecord::WBTint},
    {ExternalOptimizationParams::WBTemperature, &PresetRecord::WBTemperature},
    {ExternalOptimizationParams::WBWhitePointR, &PresetRecord::WBWhitePointR},
    {ExternalOptimizationParams::WBWhitePointG, &PresetRecord::WBWhitePointG},
    {ExternalOptimizationParams::WBWhitePointB, &PresetRecord::WBWhitePointB},
    {ExternalOptimizationParams::BWMode, &PresetRecord::BWMode},
};

} // namespace

ExternalOptimizationParams::ExternalOptimizationParams()
{
    assignSelfByCOptParamData(COptParamData());
}

void ExternalOptimizationParams::assignSelfByCOptParamData(COptParamData const& data)
{
    for (PresetKeyField const& entry : presetKeyFields)
        m_params.insert(entry.key, data.*entry.field);
}

void ExternalOptimizationParams::assignCOptParamData(COptParamData& data) const
{
    for (PresetKeyField const& entry : presetKeyFields)
        data.*entry.field = m_params.value(entry.key, 0);
}

ExternalOptimizationParams ExternalOptimizationParams::readFrom(QString const& path)
{
    ExternalOptimizationParams params;
    XMLArchive archive = Private::ExternalOptParamsXMLArchiveLocator().locate(path);
    params << archive;
    return params;
}

namespace Private {

bounded::XmlLimits ExternalOptParamsXMLArchiveLocator::presetLimits()
{
    bounded::XmlLimits limits;
    limits.maxBytes = 64 * 1024;
    limits.maxDepth = 8;
    limits.maxElements = 256;
    return limits;
}

ExternalOptParamsXMLArchiveLocator::ExternalOptParamsXMLArchiveLocator() : XMLArchiveLocator(presetLimits()) {}

QDomElement ExternalOptParamsXMLArchiveLocator::locateBy(QDomDocument const& document)
{
    return document.documentElement().firstChildElement(QStringLiteral("COptParamDatas"));
}

QDomElement ExternalOptParamsXMLArchiveBuilder::buildArchiveParentNode(QDomDocument& document)
{
    QDomElement root = document.createElement(QStringLiteral("MoxletHDRPro"));
    document.appendChild(root);
    QDomElement datas = document.createElement(QStringLiteral("COptParamDatas"));
    root.appendChild(datas);
    return datas;
}

} // namespace Private

void PresetOptimizationParamsSaver::saveTo(QString const& path, ExternalOptimizationParams const& params)
{
    if (path.isEmpty())
        throw std::invalid_argument("save to empty file path");
    QSaveFile file(path);
    saveTo(file, params);
}

void PresetOptimizationParamsSaver::saveTo(QSaveFile& file, ExternalOptimizationParams const& params)
{
    const QString path = file.fileName();
    if (path.isEmpty())
        throw std::invalid_argument("save to empty file path");
    XMLArchive archive = Private::ExternalOptParamsXMLArchiveBuilder().build();
    params >> archive;
    if (!file.open(QIODevice::WriteOnly))
        throw IOException(QStringLiteral("failed to open file") + path);
    QTextStream stream(&file);
    stream.setCodec(QTextCodec::codecForName("UTF-8"));
    archive.document().documentElement().save(stream, 0, QDomNode::EncodingFromTextStream);
    stream.flush();
    // A short write (a full disk) must not leave a cut preset reported as
    // saved: the old file stays until a complete one replaces it.
    if (stream.status() != QTextStream::Ok) {
        file.cancelWriting();
        throw IOException(QStringLiteral("failed to write file") + path);
    }
    if (!file.commit())
        throw IOException(QStringLiteral("failed to write file") + path);
}
