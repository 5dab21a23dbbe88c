// Converts metadata values between their stored form (option lists, catalog
// rows), their XMP text and their display text.
//
// The application keeps one object; the conversions keep no state, so they
// are static and any thread may call them. Only the IPTC character-set table
// belongs to the object.
//
// Stored dates are "yyyy-MM-dd HH:mm:ss" with optional ".zzz" and optional
// time-zone offset; catalog dates are written without a zone suffix.
#pragma once

#include "core/base/BString.h"
#include "options/OptionTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

class BModulator
{
public:
    BModulator();

    // An XMP text as the value of option id: the dates 4, 5, 6 and 126 as
    // stored dates; the sub-second fields 98, 99 and 131 as the
    // milliseconds of the digits after the first "." (no value for 0); the
    // colour label 226 as its index (no value for an unknown colour name);
    // any other id by type. An unknown type logs and gives false.
    static QVariant fromXmpString(const BString& text, int id, OptionTable::optionType type);
    // The XMP text of a value of option id: the rational fields 138, 140,
    // 141, 143 to 147 as "num/den" ("0/1" for a zero denominator), the
    // colour label 226 as its English colour name, anything else as its
    // whitespace-simplified text.
    static BString xmpString(const QVariant& value, int id);
    // The text the user sees for a value of the named option or EXIF field,
    // trimmed: for "label" the colour name in the user interface's language
    // (empty for 0), for "tag" the pick wording; "title", "description",
    // "UsageTerms" and "rights" without a leading language alternative
    // ("x-default|"); f-numbers as "f/5.6"; exposure times as "1/250 sec" or
    // "2 sec"; the EXIF enumerations (metering, exposure program and mode,
    // flash, white balance, light source, orientation, resolution units,
    // scene type, contrast, saturation, sharpness, distance range) in the
    // EXIF standard's names; focal lengths as "50 mm", exposure bias as
    // "+0.7 EV", GPS altitude as "-12.5 m" and its reference in words, GPS
    // coordinates in degrees, minutes and seconds with N, S, E or W;
    // "whitetype" as the white balance menu names it; "Date",
    // "DigitizedDateTime" and "GPSTimeStamp" in the display date format
    // preference. A value outside a field's wording, and every other value,
    // shows its text. Ratings stay numbers.
    static BString displayString(const QVariant& value, const QString& name);
    // The same text without the BString copy, for panels that format many
    // values at once; null where displayString is empty.
    static QString displayText(const QVariant& value, const QString& name);
    // Whether displayText words the field's values beyond their trimmed
    // text.
    static bool wordsValue(const QString& name);
    // The text as a file name: white space simplified, and each of
    // * ? < > | " : / \ replaced by "_".
    static BString quoteForFileName(const BString& text);
    // As quoteForFileName, but "/" and "\" are kept, so a folder name may
    // nest folders.
    static BString quoteForDirectoryName(const BString& text);
    // The untranslated colour name of a label index 0 (none) to 5; empty
    // outside that range. This is the form XMP carries.
    static QString labelName(int index);
    // The label index of a colour name, ignoring case (0 for the empty
    // text); -1 when the name is none of them.
    static int labelIndex(const QString& name);

    // "yyyy:MM:dd HH:mm:ss" plus sub-second digits -> "yyyy-MM-ddTHH:mm:ss.zzz";
    // empty when the date does not parse.
    static BString exifToISODate(const BString& date, const BString& subsec);
    // Drops one final "Z" and turns every "T" into a blank.
    static BString fromISODateToSQLDate(const BString& date);
    // Whether a time-zone offset follows the time of the date text.
    static bool dateHasOffset(const BString& date);
    // Three millisecond digits from sub-second digits: the first three, or
    // the digits padded on the right with "0" ("5" -> "500", "" -> "000").
    static BString subsecToMillisec(const BString& digits);
    // "yyyy:MM:dd HH:mm:ss" plus sub-second digits -> "yyyy-MM-dd HH:mm:ss.zzz";
    // empty when the date does not parse.
    static BString exifToSQLDate(const BString& date, const BString& subsec);
    // Parses "yyyy-MM-dd", a blank or "T", "HH:mm:ss", optional "." and
    // fraction, optional offset (+hh:mm, +hhmm, -hh) and optional "Z". The
    // clock time is kept as written; an offset becomes the UTC offset, a
    // text without one is taken as UTC. Any other text logs "Bad date
    // format" and gives an invalid date-time.
    static QDateTime toQDateTime(const BString& date);
    // "yyyy-MM-dd HH:mm:ss.zzz" of the date-time as it stands in its own
    // time spec, with no zone suffix (catalog dates are UTC by convention;
    // callers convert first). A null date-time gives the empty text.
    static BString toSQLDate(const QDateTime& time);

    // The text codec name of an IIM coded-character-set escape sequence
    // (dataset 1:90); empty when the sequence is not known.
    BString IPTCCodeToCodecName(const char* bytes, unsigned short length) const;

private:
    void initIPTCCodes();

    QHash<QByteArray, QString> m_iptcCodes;
};
