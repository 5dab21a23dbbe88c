// Carrying a version's edited metadata (options of its base layer) into the
// EXIF list an output file is written from.
#include "exif/ExifList.h"

#include "options/BModulator.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "options/XmpForms.h"

#include <QDateTime>

namespace {

// The text of an option the version holds, or a null string.
QString heldText(const OptionList& version, int id, bool& held)
{
    held = version.contains(id, 0);
    bool ok = false;
    return held ? version.getString(id, 0, ok).toQString() : QString();
}

QDateTime heldDate(const OptionList& version, int id)
{
    bool held = false;
    const QString text = heldText(version, id, held);
    return held ? BModulator::toQDateTime(BString(text)) : QDateTime();
}

QString exifDate(const QDateTime& date)
{
    return date.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

QString utcOffset(const QDateTime& date)
{
    const int seconds = date.offsetFromUtc();
    const int minutes = qAbs(seconds) / 60;
    return QStringLiteral("%1%2%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString millis(const QDateTime& date)
{
    return date.toString(QStringLiteral("zzz"));
}

} // namespace

QString ExifList::stripLanguage(const QString& text)
{
    QString rest;
    return splitLanguageText(text, &rest).isNull() ? text : rest;
}

void ExifList::copyMetaData(OptionList* versionList)
{
    if (!versionList)
        return;
    const OptionList& version = *versionList;
    namespace F = FactoryOption;
    bool held = false;

    QString text = heldText(version, F::description, held);
    if (held && !text.isEmpty()) {
        text = stripLanguage(text);
        setString(kTIFFTAG_IMAGEDESCRIPTION, 0, text, false);
        setString(kDescription, 0, text, false);
    }

    // The list keeps the two sub-second fields crosswise, as the readers
    // store them and the writer pairs them back: the field named
    // "digitized" holds the original date's sub-seconds and the other way
    // round.
    const int originalSubSec = kTIFFTAG_SUBSECTIMEDIGITIZED;
    const int digitizedSubSec = kTIFFTAG_SUBSECTIMEORIGINAL;
    const QDateTime digitized = heldDate(version, F::DigitizedDateTime);
    if (digitized.isValid()) {
        setString(kTIFFTAG_DIGITZEDDATETIME, 0, exifDate(digitized), false);
        if (digitized.time().msec() != 0)
            setString(digitizedSubSec, 0, millis(digitized), false);
    }

    const QDateTime date = heldDate(version, F::Date);
    if (date.isValid()) {
        const bool subsec = date.time().msec() != 0;
        setString(kTIFFTAG_ORIGINALDATETIME, 0, exifDate(date), false);
        if (subsec)
            setString(originalSubSec, 0, millis(date), false);
        if (!contains(kTIFFTAG_DIGITZEDDATETIME, 0)) {
            setString(kTIFFTAG_DIGITZEDDATETIME, 0, exifDate(date), false);
            if (subsec)
                setString(digitizedSubSec, 0, millis(date), false);
        }
        setString(kTIFFTAG_DATETIME, 0, exifDate(date), false);
        if (subsec)
            setString(kTIFFTAG_SUBSECTIME, 0, millis(date), false);
        setString(kDate, 0, date.toString(QStringLiteral("yyyyMMdd")), false);
        // IPTC's time of creation carries its offset from UTC (HHMMSS+HHMM).
        setString(kTime, 0, date.toString(QStringLiteral("HHmmss")) + utcOffset(date), false);
    }

    text = heldText(version, F::rights, held);
    if (held) {
        text = stripLanguage(text);
        setString(kTIFFTAG_COPYRIGHT, 0, text, false);
        setString(kRights, 0, text, false);
    }

    // The photographer's name goes beside the copyright: EXIF's Artist
    // holds the creators one after the other, as readers show them.
    text = heldText(version, F::creator, held);
    if (held && !text.trimmed().isEmpty())
        setString(kTIFFTAG_ARTIST, 0, text.split(QLatin1Char(','), Qt::SkipEmptyParts).join(QStringLiteral("; ")), false);

    for (const char* const* name = BaseOptionList::iptcnames; *name; ++name) {
        const QString key = QString::fromLatin1(*name);
        if (!version.contains(key, 0))
            continue;
        bool ok = false;
        QString value = version.getString(key, 0, ok).toQString();
        if (key == QLatin1String("title") || key == QLatin1String("UsageTerms") || key == QLatin1String("rights"))
            value = stripLanguage(value);
        if (key == QLatin1String("Priority"))
            setInt(kPriority, 0, value.toInt(), false);
        else
            setString(key, 0, value);
    }

    text = heldText(version, F::keywordlist, held);
    if (held && !text.isEmpty())
        setString(kSubject, 0, text, false);
    text = heldText(version, F::SupplementalCategory, held);
    if (held && !text.isEmpty())
        setString(kSupplementalCategory, 0, text, false);

    text = heldText(version, F::GPSVersionID, held);
    if (held)
        setVariant(kGPSVersionID, 0, makeIntArrayFromString(text, "."), false);

    const QDateTime gpsTime = heldDate(version, F::GPSTimeStamp);
    if (gpsTime.isValid()) {
        setString(kGPSDateStamp, 0, gpsTime.toString(QStringLiteral("yyyy:MM:dd")), false);
        setString(kGPSTimeStamp, 0, gpsTime.toString(QStringLiteral("HH:mm:ss.zzz")), false);
    }

    const struct {
        int option;
        int ratField;
        int refField;
    } coordinates[] = {{F::GPSLatitude, kGPSLatitudeRAT, kGPSLatitudeRef},
                       {F::GPSLongitude, kGPSLongitudeRAT, kGPSLongitudeRef}};
    for (const auto& c : coordinates) {
        text = heldText(version, c.option, held);
        QString rational;
        QString ref;
        if (held && makeEXIFLongLatStrings(text, rational, ref)) {
            setString(c.ratField, 0, rational, false);
            setString(c.refField, 0, ref, false);
        }
    }

    // The reference says on which side of the sea level the altitude lies:
    // without an altitude it says nothing.
    text = heldText(version, F::GPSAltitude, held);
    if (held && !text.trimmed().isEmpty()) {
        const bool below = text.startsWith(QLatin1Char('-'));
        setInt(kGPSAltitudeRef, 0, below ? 1 : 0, false);
        setString(kGPSAltitudeRAT, 0, below ? text.mid(1) : text, false);
    }

    for (const char* const* name = BaseOptionList::gpsnames; *name; ++name) {
        const QString key = QString::fromLatin1(*name);
        // The file's own field stays; a version's that only repeats the
        // stored default (a status "A", a fix) would claim what no source
        // said.
        if (version.contains(key, 0) && !contains(key, 0) && !version.holdsStoredDefault(key, 0)) {
            bool ok = false;
            setString(key, 0, version.getString(key, 0, ok).toQString());
        }
    }
}
