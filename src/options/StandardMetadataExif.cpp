// The EXIF, IPTC and GPS fields an image file carries (its EXIF field list)
// into the metadata options of a version's option list.
#include "options/BModulator.h"
#include "options/OptionList.h"
#include "options/StandardMetadata.h"
#include "options/XmpForms.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

// The text of a field, by name; int fields (the IPTC urgency) as decimal.
QString fieldText(const BaseOptionList* exif, const QString& name)
{
    if (exif->getType(name) == OptionTable::eInt)
        return QString::number(exif->getInt(name));
    return exif->getString(name).toQString();
}

QString fieldText(const BaseOptionList* exif, const char* name)
{
    return fieldText(exif, QString::fromLatin1(name));
}

bool holds(const BaseOptionList* exif, const char* name)
{
    return exif->contains(QString::fromLatin1(name), 0);
}

// The EXIF timestamps in the order the capture date takes them, each with
// the field that holds its sub-seconds. The EXIF reader stores the
// original time's sub-seconds in "TIFFTAG_SUBSECTIMEDIGITIZED" and the
// digitized time's in "TIFFTAG_SUBSECTIMEORIGINAL" (stored lists and the
// catalog's EXIF rows keep that layout), so each time reads the other name.
struct CaptureTime
{
    const char* date;
    const char* subsec;
};
const CaptureTime kCaptureTimes[] = {
    {"TIFFTAG_ORIGINALDATETIME", "TIFFTAG_SUBSECTIMEDIGITIZED"},
    {"TIFFTAG_DIGITZEDDATETIME", "TIFFTAG_SUBSECTIMEORIGINAL"},
    {"TIFFTAG_DATETIME", "TIFFTAG_SUBSECTIME"},
};

// "yyyy-MM-dd HH:mm:ss[+hh:mm]" from the IPTC date and time digits; empty
// when the date has no run of 7 or 8 digits.
QString iptcDate(const BaseOptionList* exif)
{
    static const QRegularExpression digits(QStringLiteral("([0-9]+)"));
    const QString run = digits.match(fieldText(exif, "Date")).captured(1);
    if (run.size() != 7 && run.size() != 8)
        return QString();
    const QString date = run.left(4) + QLatin1Char('-') + run.mid(4, 2) + QLatin1Char('-') + run.mid(6);

    QString time = QStringLiteral("00:00:00");
    if (holds(exif, "Time")) {
        static const QRegularExpression clock(QStringLiteral("([0-9]+)([\\+\\-][0-9]+)?"));
        const QRegularExpressionMatch match = clock.match(fieldText(exif, "Time"));
        time.clear();
        if (match.hasMatch() && match.captured(1).size() == 6) {
            const QString hms = match.captured(1);
            time = hms.left(2) + QLatin1Char(':') + hms.mid(2, 2) + QLatin1Char(':') + hms.mid(4);
            QString offset = match.captured(2);
            if (!offset.isEmpty())
                time += offset.insert(3, QLatin1Char(':'));
        }
    }
    // A time that does not read leaves the date alone, without a blank.
    return (date + QLatin1Char(' ') + time).trimmed();
}

QString withDefaultLanguage(const QString& text)
{
    return splitLanguageText(text).isNull() ? QStringLiteral("x-default|") + text : text;
}

} // namespace

void OptionList::copyMetaData(const BaseOptionList* exif)
{
    if (!exif)
        return;
    // An empty or blank field is never stored: the option would count as
    // held and hide the value a sidecar may give it.
    auto store = [this](const QString& name, const QString& text) {
        if (!isBlankText(text))
            setString(name, 0, text);
    };
    auto held = [this](const char* name) { return contains(QString::fromLatin1(name), 0); };

    if (!held("description")) {
        QString caption;
        if (holds(exif, "TIFFTAG_IMAGEDESCRIPTION"))
            caption = fieldText(exif, "TIFFTAG_IMAGEDESCRIPTION");
        // The IPTC caption wins over the EXIF description.
        if (holds(exif, "description"))
            caption = fieldText(exif, "description");
        if (!isBlankText(caption))
            store(QStringLiteral("description"), QStringLiteral("x-default|") + caption);
    }

    if (!held("Date")) {
        QString date;
        if (holds(exif, "Date")) {
            date = iptcDate(exif);
        } else {
            // The first timestamp held, with its own sub-seconds.
            QString exifDate;
            QString subsec;
            for (const CaptureTime& time : kCaptureTimes) {
                if (holds(exif, time.date)) {
                    exifDate = fieldText(exif, time.date);
                    subsec = holds(exif, time.subsec) ? fieldText(exif, time.subsec) : QString();
                    break;
                }
            }
            if (!exifDate.isEmpty())
                date = BModulator::exifToSQLDate(BString(exifDate),
                                                 BModulator::subsecToMillisec(BString(subsec)))
                           .toQString();
        }
        store(QStringLiteral("Date"), date);
    }

    if (!held("DigitizedDateTime") && holds(exif, "TIFFTAG_DIGITZEDDATETIME")) {
        const QString exifDate = fieldText(exif, "TIFFTAG_DIGITZEDDATETIME");
        const QString subsec = holds(exif, kCaptureTimes[1].subsec)
            ? fieldText(exif, kCaptureTimes[1].subsec)
            : QString();
        if (!exifDate.isEmpty())
            store(QStringLiteral("DigitizedDateTime"),
                  BModulator::exifToSQLDate(BString(exifDate), BModulator::subsecToMillisec(BString(subsec)))
                      .toQString());
    }

    if (!held("rights") && holds(exif, "TIFFTAG_COPYRIGHT")) {
        const QString copyright = fieldText(exif, "TIFFTAG_COPYRIGHT");
        if (!isBlankText(copyright))
            store(QStringLiteral("rights"), withDefaultLanguage(copyright));
    }

    if (holds(exif, "subject")) {
        const QString present = trimKeywordList(getString(QStringLiteral("keywordlist")).toQString());
        QStringList keywords = present.split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QStringList components =
            QString(present).replace(QLatin1Char(','), QLatin1Char(';')).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& keyword :
             trimKeywordList(fieldText(exif, "subject")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!components.contains(keyword))
                keywords.append(keyword);
        }
        store(QStringLiteral("keywordlist"), keywords.join(QLatin1Char(',')));
    }

    if (holds(exif, "SupplementalCategory")) {
        QStringList categories = getString(QStringLiteral("SupplementalCategory"))
                                     .toQString()
                                     .split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& category :
             fieldText(exif, "SupplementalCategory").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!categories.contains(category))
                categories.append(category);
        }
        store(QStringLiteral("SupplementalCategory"), categories.join(QLatin1Char(',')));
    }

    if (!held("title") && holds(exif, "title")) {
        const QString title = fieldText(exif, "title");
        if (!isBlankText(title))
            store(QStringLiteral("title"), QStringLiteral("x-default|") + title);
    }

    for (const char* const* name = iptcnames; *name; ++name) {
        if (holds(exif, *name) && !held(*name))
            store(QString::fromLatin1(*name), fieldText(exif, *name));
    }

    // EXIF's Artist names the photographer where no IPTC or XMP creator
    // does; several names stand one after the other, split by semicolons.
    if (!held("creator") && holds(exif, "TIFFTAG_ARTIST")) {
        QStringList names;
        for (const QString& name : fieldText(exif, "TIFFTAG_ARTIST").split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!name.trimmed().isEmpty())
                names << name.trimmed();
        store(QStringLiteral("creator"), names.join(QLatin1Char(',')));
    }

    bool ok = false;
    if (!held("GPSVersionID") && holds(exif, "GPSVersionID")) {
        const QVariant version = exif->getVariant(QStringLiteral("GPSVersionID"), 0, ok);
        if (version.isValid())
            store(QStringLiteral("GPSVersionID"), makeIntArrayString(qvariant_cast<int2Array>(version), "."));
    }

    if (!held("GPSLatitude") && holds(exif, "GPSLatitude") && holds(exif, "GPSLatitudeRef"))
        store(QStringLiteral("GPSLatitude"),
              exif->makeXMPLongLatString(QStringLiteral("GPSLatitudeRAT"), QStringLiteral("GPSLatitudeRef")));
    if (!held("GPSLongitude") && holds(exif, "GPSLongitude") && holds(exif, "GPSLongitudeRef"))
        store(QStringLiteral("GPSLongitude"),
              exif->makeXMPLongLatString(QStringLiteral("GPSLongitudeRAT"), QStringLiteral("GPSLongitudeRef")));

    if (!held("GPSAltitude") && holds(exif, "GPSAltitudeRAT")) {
        QString altitude = fieldText(exif, "GPSAltitudeRAT");
        if (!altitude.isEmpty()) {
            // Below sea level.
            if (exif->getInt(QStringLiteral("GPSAltitudeRef")) != 0)
                altitude.prepend(QLatin1Char('-'));
            store(QStringLiteral("GPSAltitude"), altitude);
        }
    }

    if (!held("GPSTimeStamp") && holds(exif, "GPSTimeStamp")) {
        const QString time = fieldText(exif, "GPSTimeStamp");
        QString date;
        if (holds(exif, "GPSDateStamp")) {
            date = fieldText(exif, "GPSDateStamp").simplified().replace(QLatin1Char(':'), QLatin1Char('-'));
        } else {
            qDebug() << "Didn't find EXIF GPS Date Stamp - using image date stamp";
            const QString imageDate = held("Date") ? getString(QStringLiteral("Date")).toQString()
                : held("DigitizedDateTime")
                ? getString(QStringLiteral("DigitizedDateTime")).toQString()
                : QString();
            const QDateTime stamp = imageDate.isEmpty() ? QDateTime()
                                                        : BModulator::toQDateTime(BString(imageDate));
            if (stamp.isValid())
                date = stamp.toString(QStringLiteral("yyyy-MM-dd"));
        }
        if (!date.isEmpty())
            store(QStringLiteral("GPSTimeStamp"), date + QLatin1Char(' ') + time);
    }

    for (const char* const* name = gpsnames; *name; ++name) {
        if (holds(exif, *name) && !held(*name))
            store(QString::fromLatin1(*name), fieldText(exif, *name));
    }
}
