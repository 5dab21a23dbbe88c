// The metadata options of a version's option list as standard XMP, and the
// operations that keep the metadata options of two lists in step.
#include "options/BModulator.h"
#include "options/OptionList.h"
#include "options/XmpForms.h"
#include "options/XmpNamespaces.h"

#include <QDebug>

namespace {

void deleteIfPresent(TXMPMeta<XQString>& meta, const QByteArray& ns, const char* name)
{
    if (meta.DoesPropertyExist(ns.constData(), name))
        meta.DeleteProperty(ns.constData(), name);
}

void logXmpError(const char* where, const XMP_Error& error)
{
    qDebug("%s%d, %s", where, int(error.GetID()), error.GetErrMsg());
}

} // namespace

bool OptionList::encodeStandardXMP(TXMPMeta<XQString>& meta)
{
    try {
        writeXMPDateTag(meta, "Date", 0);
        for (const char* name : {"title", "rights", "description", "UsageTerms"})
            writeXmpAltLangTag(meta, QString::fromLatin1(name));
        writeStdXmpTag(meta, "Priority", nullptr);
        writeStdXmpTag(meta, "Category", nullptr);
        writeXmpOrderedStringArray(meta, QStringLiteral("creator"));
        for (const char* name : {"AuthorsPosition", "Credit", "CaptionWriter", "City", "State",
                                 "Country", "CountryCode", "Headline", "Instructions",
                                 "TransmissionReference", "Source"})
            writeStdXmpTag(meta, name, nullptr);
        writeStdXmpTag(meta, "Source", "dc:source");
        writeStdXmpTag(meta, "Location", nullptr);
        writeXmpUnorderedStringArray(meta, QStringLiteral("SubjectCode"));
        writeXmpUnorderedStringArray(meta, QStringLiteral("Scene"));
        writeStdXmpTag(meta, "IntellectualGenre", nullptr);
        writeXmpCreatorInfo(meta);
        writeStdXmpTag(meta, "rating", nullptr);
        writeStdXmpTag(meta, "label", nullptr);
    } catch (const XMP_Error& error) {
        logXmpError("encodeStandardXMP -  XMP Error writing IPTC ", error);
    }

    try {
        const QString keywords = getString(QStringLiteral("keywordlist")).toQString();
        if (!keywords.isEmpty()) {
            const QByteArray lr = xmpSchemaForPrefix(QStringLiteral("lr")).toUtf8();
            const QByteArray dc = xmpSchemaForPrefix(QStringLiteral("dc")).toUtf8();
            deleteIfPresent(meta, lr, "hierarchicalSubject");
            deleteIfPresent(meta, dc, "subject");
            for (QString keyword : keywords.simplified().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                keyword.replace(QLatin1Char(';'), QLatin1Char('|'));
                meta.AppendArrayItem(lr.constData(), "hierarchicalSubject", kXMP_PropValueIsArray,
                                     XQString(keyword), 0);
                for (const QString& level : keyword.split(QLatin1Char('|'), Qt::SkipEmptyParts))
                    meta.AppendArrayItem(dc.constData(), "subject", kXMP_PropValueIsArray,
                                         XQString(level), 0);
            }
        }
    } catch (const XMP_Error& error) {
        logXmpError("encodeStandardXMP -  XMP Error writing lr:HierarchicalSubject: ", error);
    }

    try {
        const QString categoryName = QStringLiteral("SupplementalCategory");
        if (contains(categoryName, 0)) {
            const QByteArray photoshop = xmpSchemaForPrefix(QStringLiteral("photoshop")).toUtf8();
            deleteIfPresent(meta, photoshop, "SupplementalCategories");
            for (const QString& category :
                 getString(categoryName).toQString().split(QLatin1Char(','), Qt::SkipEmptyParts))
                meta.AppendArrayItem(photoshop.constData(), "SupplementalCategories",
                                     kXMP_PropArrayIsOrdered, XQString(category), 0);
        }
    } catch (const XMP_Error& error) {
        logXmpError("encodeStandardXMP -  XMP Error writing photoshop:SupplementalCategory: ", error);
    }

    writeGPSToXMP(meta);
    return true;
}

bool OptionList::writeXMPDateTag(TXMPMeta<XQString>& meta, const char* name, int owner)
{
    if (!name)
        return false;
    const QString option = QString::fromUtf8(name);
    bool ok = false;
    if (!contains(option, owner))
        return false;
    QString text = getString(option, owner, ok).toQString();
    if (isBlankText(text))
        return false;
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    // "Z" marks a time as UTC; a date without a time takes none.
    if (text.contains(QLatin1Char('T')) && !BModulator::dateHasOffset(BString(text))
        && !text.endsWith(QLatin1Char('Z'), Qt::CaseInsensitive))
        text.append(QLatin1Char('Z'));
    writeXmpTag(meta, getDescription(option, owner, ok), text);
    return true;
}

bool OptionList::writeXmpCreatorInfo(TXMPMeta<XQString>& meta)
{
    bool written = false;
    for (const char* name : {"CiAdrCity", "CiAdrCtry", "CiAdrExtadr", "CiAdrPcode", "CiAdrRegion",
                             "CiEmailWork", "CiTelWork", "CiUrlWork"})
        written = writeXmpStructTag(meta, name);
    return written;
}

void OptionList::writeGPSToXMP(TXMPMeta<XQString>& meta)
{
    // Without a position the other GPS properties describe no fix at all
    // (a status, an altitude reference): none is written.
    const auto position = [this](const char* name) {
        const QString option = QString::fromLatin1(name);
        return contains(option, 0) && !isBlankText(getString(option).toQString());
    };
    if (!position("GPSLatitude") && !position("GPSLongitude"))
        return;
    writeStdXmpTag(meta, "GPSLatitude", nullptr);
    writeStdXmpTag(meta, "GPSLongitude", nullptr);
    writeXmpGPSAltitudeTag(meta);
    writeXMPDateTag(meta, "GPSTimeStamp", 0);
    // A field that only holds the stored default (the status "A") was said
    // by no source: written, it would claim a fix nobody recorded.
    for (const char* name : {"GPSSatellites", "GPSStatus", "GPSMeasureMode", "GPSMapDatum",
                             "GPSAreaInformation", "GPSProcessingMethod"})
        if (!holdsStoredDefault(QString::fromLatin1(name), 0))
            writeStdXmpTag(meta, name, nullptr);
}

void OptionList::writeXmpGPSAltitudeTag(TXMPMeta<XQString>& meta)
{
    const QString altitudeName = QStringLiteral("GPSAltitude");
    if (!contains(altitudeName, 0))
        return;
    // XMP keeps the altitude unsigned; the reference says below sea level.
    QString altitude = getString(altitudeName).toQString();
    int reference = 0;
    if (altitude.startsWith(QLatin1Char('-'))) {
        altitude.remove(0, 1);
        reference = 1;
    }
    // A blank altitude writes nothing, and a reference alone would be read
    // back as no altitude at all.
    if (writeXmpTag(meta, getDescription(altitudeName), altitude))
        writeXmpTag(meta, getDescription(QStringLiteral("GPSAltitudeRef")), QString::number(reference));
}

void OptionList::clearIPTC()
{
    for (int id = 126; id <= 146; ++id)
        clear(id, 0);
    for (int id = 228; id <= 233; ++id)
        clear(id, 0);
    for (int id = 334; id <= 340; ++id)
        clear(id, 0);
}

void OptionList::clearMetaData()
{
    for (const char* const* name = metadataNames; *name; ++name)
        clear(QString::fromLatin1(*name), 0);
}

void OptionList::clearGPS()
{
    for (const char* name : {"GPSVersionID", "GPSLatitude", "GPSLongitude", "GPSAltitudeRef",
                             "GPSAltitude", "GPSTimeStamp", "GPSSatellites", "GPSStatus",
                             "GPSMeasureMode", "GPSDateStamp", "GPSAreaInformation", "GPSMapDatum"})
        clear(QString::fromLatin1(name), 0);
}

void OptionList::mergeMetaData(OptionList* other)
{
    if (!other)
        return;
    for (const char* const* entry = metadataNames; *entry; ++entry) {
        const QString name = QString::fromLatin1(*entry);
        if (contains(name, 0) || !other->contains(name, 0))
            continue;
        switch (getType(name)) {
        case OptionTable::eInt:
            setInt(name, 0, other->getInt(name));
            break;
        case OptionTable::eDouble:
            setDouble(name, 0, other->getDouble(name));
            break;
        case OptionTable::eBool:
            setBool(name, 0, other->getBool(name));
            break;
        case OptionTable::eString:
            setString(name, 0, other->getString(name).toQString());
            break;
        default:
            qDebug("Unknown option type for option \"%s\"", qPrintable(name));
            break;
        }
    }
}

void OptionList::copyImageSpecificData(OptionList* source)
{
    if (!source)
        return;
    for (const char* entry :
         {"GPSVersionID", "GPSLatitude", "GPSLongitude", "GPSAltitudeRef", "GPSAltitude",
          "GPSTimeStamp", "GPSSatellites", "GPSStatus", "GPSMeasureMode", "GPSDateStamp",
          "GPSAreaInformation", "GPSMapDatum", "Date", "DigitizedDateTime", "warpfocal", "warpa",
          "warpb", "warpc", "profilelens", "profilemake", "profilemodel", "lens", "tint", "kelvin",
          "autorotate"}) {
        const QString name = QString::fromLatin1(entry);
        if (source->contains(name, 0))
            copyOption(source, idFromName(name, 0), 0);
    }
    // A pick, rating or label only travels when it is cleared.
    for (const char* entry : {"label", "rating", "tag"}) {
        const QString name = QString::fromLatin1(entry);
        if (source->contains(name, 0) && source->getInt(name) == 0)
            copyOption(source, idFromName(name, 0), 0);
    }
}
