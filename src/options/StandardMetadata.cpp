#include "options/StandardMetadata.h"

#include "options/OptionList.h"

#include "core/state/Globals.h"

#include <QStringList>

const char* const OptionList::metadataNames[] = {
    "Date", "DigitizedDateTime", "title", "Priority", "Category", "SupplementalCategory",
    "creator", "AuthorsPosition", "rights", "Credit", "description", "CaptionWriter", "City",
    "State", "Country", "CountryCode", "Headline", "Instructions", "TransmissionReference",
    "Source", "subject", "IntellectualGenre", "CiAdrCity", "CiAdrCtry", "CiAdrExtadr",
    "CiAdrPcode", "CiAdrRegion", "CiEmailWork", "CiTelWork", "CiUrlWork", "UsageTerms",
    "Location", "SubjectCode", "Scene", "keywordlist", "rating", "label", "tag", "lens",
    "GPSVersionID", "GPSLatitude", "GPSLongitude", "GPSAltitudeRef", "GPSAltitude",
    "GPSTimeStamp", "GPSSatellites", "GPSStatus", "GPSMeasureMode", "GPSDateStamp",
    "GPSMapDatum", "GPSAreaInformation", "GPSProcessingMethod", nullptr};

const char* const BaseOptionList::iptcnames[] = {
    "Priority", "Category", "AuthorsPosition", "rights", "Credit", "title", "creator",
    "CaptionWriter", "City", "State", "Country", "CountryCode", "Headline", "Instructions",
    "TransmissionReference", "Source", "subject", "IntellectualGenre", "CiAdrCity", "CiAdrCtry",
    "CiAdrExtadr", "CiAdrPcode", "CiAdrRegion", "CiEmailWork", "CiTelWork", "CiUrlWork",
    "UsageTerms", "Location", "SubjectCode", "Scene", nullptr};

const char* const BaseOptionList::gpsnames[] = {
    "GPSMapDatum", "GPSSatellites", "GPSStatus", "GPSMeasureMode", "GPSProcessingMethod",
    "GPSAreaInformation", nullptr};

QString trimKeywordList(const QString& list)
{
    QString result = list.simplified().replace(QLatin1String("; "), QLatin1String(";"));
    const QStringList keywords = result.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (keywords.isEmpty())
        return result;

    QStringList trimmed;
    for (const QString& keyword : keywords) {
        QString item = keyword.simplified();
        QStringList levels;
        for (const QString& level : item.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString clean = level.simplified();
            if (!clean.isEmpty())
                levels.append(clean);
        }
        // An item of nothing but ";" stays as it is.
        if (!levels.isEmpty())
            item = levels.join(QLatin1Char(';'));
        if (!item.isEmpty())
            trimmed.append(item);
    }
    return trimmed.join(QLatin1Char(',')).replace(QLatin1String("; "), QLatin1String(";"));
}

bool isLanguageAlternativeOption(const QString& name)
{
    return name == QLatin1String("title") || name == QLatin1String("rights")
        || name == QLatin1String("description") || name == QLatin1String("UsageTerms");
}

QString metadataImportLanguage()
{
    return globals ? Globals::nameForLanguage(globals->language) : QStringLiteral("en");
}
