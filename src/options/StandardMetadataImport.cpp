// Standard XMP (sidecars, embedded packets) into the metadata options of a
// version's option list.
#include "options/BModulator.h"
#include "options/OptionList.h"
#include "options/StandardMetadata.h"
#include "options/XmpForms.h"
#include "options/XmpNamespaces.h"

#include <QDebug>
#include <QSet>

namespace {

bool isArrayProperty(const QString& property)
{
    return property == QLatin1String("creator") || property == QLatin1String("Scene")
        || property == QLatin1String("SubjectCode");
}

bool isCreatorContactField(const QString& property)
{
    static const QSet<QString> fields = {
        QStringLiteral("CiAdrCity"),  QStringLiteral("CiAdrCtry"),   QStringLiteral("CiAdrExtadr"),
        QStringLiteral("CiAdrPcode"), QStringLiteral("CiAdrRegion"), QStringLiteral("CiEmailWork"),
        QStringLiteral("CiTelWork"),  QStringLiteral("CiUrlWork")};
    return fields.contains(property);
}

// The simplified, trimmed leaf values of an array (empty when absent).
QStringList leafValues(TXMPMeta<XQString>& meta, const QByteArray& ns, const char* array)
{
    QStringList values;
    if (ns.isEmpty() || !meta.DoesPropertyExist(ns.constData(), array))
        return values;
    TXMPIterator<XQString> leaves(meta, ns.constData(), array, kXMP_IterJustLeafNodes);
    XQString value;
    XMP_OptionBits bits = 0;
    while (leaves.Next(nullptr, nullptr, &value, &bits)) {
        // Qualifiers such as xml:lang are leaves too but no values.
        if (!(bits & kXMP_PropIsQualifier))
            values.append(value.simplified());
    }
    return values;
}

// The held comma list of a multi-value option, for merging.
// The standard spelling of a property that our sidecars write under
// another name (the IPTC urgency); empty when they agree. XMP names are
// case-sensitive.
QByteArray standardSpelling(const QString& property)
{
    if (property == QLatin1String("urgency"))
        return QByteArrayLiteral("Urgency");
    return QByteArray();
}

QStringList heldItems(const OptionList& list, const QString& name)
{
    QStringList items;
    for (const QString& item :
         list.getString(name).toQString().simplified().split(QLatin1Char(','), Qt::SkipEmptyParts))
        items.append(item.trimmed());
    return items;
}

QString joinWithHeld(const QString& read, const QStringList& held)
{
    return held.isEmpty() ? read : read + QLatin1Char(',') + held.join(QLatin1Char(','));
}

} // namespace

bool OptionList::importExternalMeta(TXMPMeta<XQString>& meta, bool overwrite, bool mergeLists)
{
    try {
        auto maySet = [&](int id) { return overwrite || !contains(id, 0); };

        for (const char* const* entry = metadataNames; *entry; ++entry) {
            const QString name = QString::fromLatin1(*entry);
            const QString description = getDescription(name);
            const int id = idFromName(name, 0);
            const int colon = description.indexOf(QLatin1Char(':'));
            if (colon <= 0 || id < 0)
                continue;
            const QString property = description.mid(description.lastIndexOf(QLatin1Char(':')) + 1);
            const QByteArray ns = xmpSchemaForPrefix(description.left(colon)).toUtf8();
            if (property.isEmpty() || ns.isEmpty())
                continue;
            const QByteArray propertyName = property.toUtf8();

            if (isLanguageAlternativeOption(property)) {
                XQString language;
                XQString value;
                XMP_OptionBits bits = 0;
                const QByteArray generic = metadataImportLanguage().toUtf8();
                if (meta.GetLocalizedText(ns.constData(), propertyName.constData(),
                                          generic.constData(), "x-default", &language, &value, &bits)
                    && !isBlankText(value) && maySet(id))
                    setString(id, 0, language + QLatin1Char('|') + value, false);
            } else if (isArrayProperty(property)) {
                QStringList items;
                const XMP_Index count = meta.CountArrayItems(ns.constData(), propertyName.constData());
                for (XMP_Index index = 1; index <= count; ++index) {
                    XQString item;
                    XMP_OptionBits bits = 0;
                    if (meta.GetArrayItem(ns.constData(), propertyName.constData(), index, &item, &bits))
                        items.append(item);
                }
                if (!items.isEmpty() && maySet(id))
                    setString(id, 0, items.join(QLatin1Char(',')), false);
            } else if (isCreatorContactField(property)) {
                XQString path;
                TXMPUtils<XQString>::ComposeStructFieldPath(ns.constData(), "CreatorContactInfo",
                                                            ns.constData(), propertyName.constData(),
                                                            &path);
                XQString value;
                XMP_OptionBits bits = 0;
                if (meta.GetProperty(ns.constData(), path.c_str(), &value, &bits) && !isBlankText(value)
                    && maySet(id))
                    setString(id, 0, value, false);
            } else {
                XQString read;
                XMP_OptionBits bits = 0;
                if (!meta.GetProperty(ns.constData(), propertyName.constData(), &read, &bits)) {
                    // Other programs write the standard's spelling.
                    const QByteArray standard = standardSpelling(property);
                    if (standard.isEmpty()
                        || !meta.GetProperty(ns.constData(), standard.constData(), &read, &bits))
                        continue;
                }
                const QString value = read.trimmed();
                if (isBlankText(value) || !maySet(id))
                    continue;
                if (name == QLatin1String("rating")) {
                    setInt(id, 0, value.toInt(), false);
                } else if (name == QLatin1String("label")) {
                    setInt(id, 0, qMax(0, BModulator::labelIndex(value)), false);
                } else if (name == QLatin1String("Date") || name == QLatin1String("DigitizedDateTime")) {
                    setString(id, 0, BModulator::fromISODateToSQLDate(BString(value)).toQString(), false);
                } else {
                    bool ok = false;
                    if (getType(id, 0, ok) == OptionTable::eString)
                        setString(id, 0, value, false);
                }
            }
        }

        // Below sea level: the reference carries the sign.
        if (contains(QStringLiteral("GPSAltitude"), 0) && contains(QStringLiteral("GPSAltitudeRef"), 0)
            && getInt(QStringLiteral("GPSAltitudeRef")) != 0) {
            const QString altitude = getString(QStringLiteral("GPSAltitude")).toQString();
            if (!altitude.startsWith(QLatin1Char('-')))
                setString(QStringLiteral("GPSAltitude"), 0, QLatin1Char('-') + altitude);
        }

        const QByteArray dc = xmpSchemaForPrefix(QStringLiteral("dc")).toUtf8();
        const int sourceId = idFromName(QStringLiteral("Source"), 0);
        if (sourceId >= 0 && maySet(sourceId)) {
            XQString source;
            XMP_OptionBits bits = 0;
            if (meta.GetProperty(dc.constData(), "source", &source, &bits))
                setString(sourceId, 0, source, false);
        }

        const QString keywordName = QStringLiteral("keywordlist");
        const bool keywordsHeld = contains(keywordName, 0);
        if (overwrite || !keywordsHeld || mergeLists) {
            QStringList base = (mergeLists && keywordsHeld) ? heldItems(*this, keywordName) : QStringList();
            QStringList found;
            QSet<QString> seen;
            const QByteArray lr = xmpSchemaForPrefix(QStringLiteral("lr")).toUtf8();
            QStringList hierarchical = leafValues(meta, lr, "hierarchicalSubject");
            hierarchical += leafValues(meta, lr, "HierarchicalSubject");
            for (QString keyword : hierarchical) {
                keyword.replace(QLatin1Char('|'), QLatin1Char(';')).replace(QLatin1String("; "), QLatin1String(";"));
                QStringList components;
                for (const QString& component :
                     keyword.simplified().split(QLatin1Char(';'), Qt::SkipEmptyParts))
                    components.append(component.trimmed());
                if (!base.contains(keyword)) {
                    found.append(keyword);
                    for (const QString& component : components)
                        base.removeAll(component);
                }
                for (const QString& component : components)
                    seen.insert(component);
            }
            for (const QString& keyword : leafValues(meta, dc, "subject")) {
                if (!seen.contains(keyword) && !base.contains(keyword)) {
                    found.append(keyword);
                    seen.insert(keyword);
                }
            }
            if (!found.isEmpty()) {
                found.sort(Qt::CaseSensitive);
                const QString text = found.join(QLatin1Char(','));
                setString(keywordName, 0, (overwrite || !keywordsHeld) ? text : joinWithHeld(text, base));
            }
        }

        const QString categoryName = QStringLiteral("SupplementalCategory");
        const bool categoriesHeld = contains(categoryName, 0);
        if (overwrite || !categoriesHeld || mergeLists) {
            const QStringList base =
                (mergeLists && categoriesHeld) ? heldItems(*this, categoryName) : QStringList();
            const QByteArray photoshop = xmpSchemaForPrefix(QStringLiteral("photoshop")).toUtf8();
            QStringList read;
            for (const QString& category : leafValues(meta, photoshop, "SupplementalCategories")) {
                if (!base.contains(category))
                    read.append(category);
            }
            if (!read.isEmpty()) {
                const QString text = read.join(QLatin1Char(','));
                setString(categoryName, 0, (overwrite || !categoriesHeld) ? text : joinWithHeld(text, base));
            }
        }

        readGPSFromXMP(meta, false);
        return true;
    } catch (const XMP_Error& error) {
        qDebug("OptionList::importExternalMeta() XMP Error: %d, %s", int(error.GetID()),
               error.GetErrMsg());
        return false;
    }
}

bool OptionList::readGPSFromXMP(TXMPMeta<XQString>& meta, bool unused)
{
    Q_UNUSED(unused);
    try {
        for (const char* name : {"GPSSatellites", "GPSStatus", "GPSMeasureMode", "GPSMapDatum",
                                 "GPSAreaInformation", "GPSProcessingMethod"})
            readXmpStringTag(meta, name, nullptr);
        readXMPDateTag(meta, "GPSTimeStamp", 0);
        readXmpUShortTag(meta, "GPSAltitudeRef", nullptr);
        readXmpStringTag(meta, "GPSAltitude", nullptr);

        const QString altitudeName = QStringLiteral("GPSAltitude");
        if (contains(altitudeName, 0) && contains(QStringLiteral("GPSAltitudeRef"), 0)) {
            QString altitude = getString(altitudeName).toQString();
            if (!altitude.isEmpty()) {
                if (getInt(QStringLiteral("GPSAltitudeRef")) != 0 && !altitude.startsWith(QLatin1Char('-')))
                    altitude.prepend(QLatin1Char('-'));
                setString(altitudeName, 0, altitude);
            }
        }

        readXmpStringTag(meta, "GPSLatitude", nullptr);
        readXmpStringTag(meta, "GPSLongitude", nullptr);
        return true;
    } catch (const XMP_Error& error) {
        qDebug("OptionList::readGPSFromXMP() XMP Error: %d, %s", int(error.GetID()),
               error.GetErrMsg());
        return false;
    }
}

bool OptionList::readXMPDateTag(TXMPMeta<XQString>& meta, const char* name, int owner)
{
    const QString option = QString::fromUtf8(name);
    bool ok = false;
    XQString text;
    if (!readXmpTag(meta, getDescription(option, owner, ok), text))
        return false;
    if (!isBlankText(text)) {
        setString(idFromName(option, owner), owner,
                  BModulator::fromISODateToSQLDate(BString(text)).toQString(), false);
    }
    return true;
}
