// The metadata record of one image file: an option list over the metadata
// field table, which defines every field the program knows (the EXIF and
// TIFF facts of the shot, maker-note and file facts, the colour filter array
// pattern, GPS and IPTC). The table is built once at start-up by
// buildFactoryDefaults and never changes afterwards, so lists may be made,
// filled and read on any thread without locking; a single list has no lock
// of its own.
//
// Fields are addressed by their fixed ids in code and by their names wherever
// data is stored or exchanged (catalog XMP packets, metadata sets, plug-ins);
// neither may change. An EXIF rational is kept twice: its value in the
// double field named after the tag, and its exact text ("28/10", several
// joined by ",") in the string field of the same name with "RAT" appended.
#pragma once

#include "options/BaseOptionList.h"

#include <QSet>
#include <QString>
#include <QVariant>

class ExifList : public BaseOptionList
{
public:
    // The field ids (owner 0). Each constant is "k" followed by the field's
    // name with its first letter in upper case: kTIFFTAG_FNUMBER is the
    // field "TIFFTAG_FNUMBER", kTitle the field "title". The misspelt names
    // (EXPOSEURETIME, DIGITZEDDATETIME) are the stored keys and stay so.
    enum FieldId : int {
        kTIFFTAG_MAKE = 0,
        kTIFFTAG_MODEL = 1,
        kTIFFTAG_IMAGEWIDTH = 2,
        kTIFFTAG_IMAGELENGTH = 3,
        kTIFFTAG_DATETIME = 4,
        kTIFFTAG_ORIGINALDATETIME = 5,
        kTIFFTAG_DIGITZEDDATETIME = 6,
        kTIFFTAG_COPYRIGHT = 7,
        kTIFFTAG_IMAGEDESCRIPTION = 8,
        kTIFFTAG_SOFTWARE = 9,
        kTIFFTAG_FLASH = 10,
        kTIFFTAG_RESOLUTIONUNIT = 11,
        kTIFFTAG_ORIENTATION = 12,
        kTIFFTAG_XRESOLUTION = 13,
        kTIFFTAG_YRESOLUTION = 14,
        kTIFFTAG_EXPOSEURETIME = 15,
        kTIFFTAG_SHUTTER = 16,
        kTIFFTAG_FNUMBER = 17,
        kTIFFTAG_APERTURE = 18,
        kTIFFTAG_MAXAPERTURE = 19,
        kTIFFTAG_EXPOSUREBIAS = 20,
        kTIFFTAG_FOCALLENGTH = 21,
        kTIFFTAG_EXPOSUREINDEX = 22,
        kTIFFTAG_LIGHT = 23,
        kTIFFTAG_BRIGHTNESS = 24,
        kTIFFTAG_SENSEMETHOD = 25,
        kTIFFTAG_SCENETYPE = 26,
        kTIFFTAG_EXPMODE = 27,
        kTIFFTAG_WBMODE = 28,
        kTIFFTAG_FL35 = 29,
        kTIFFTAG_CAPT = 30,
        kTIFFTAG_CONT = 31,
        kTIFFTAG_SAT = 32,
        kTIFFTAG_DIST = 33,
        kTIFFTAG_AFMODE = 34,
        kTIFFTAG_EXPOSUREPROGRAM = 35,
        kTIFFTAG_FLASHMODE = 36,
        kTIFFTAG_MACRO = 37,
        kTIFFTAG_METERINGMODE = 38,
        kTIFFTAG_NSHARP = 39,
        kTIFFTAG_OCONTRAST = 40,
        kTIFFTAG_SATURATION = 41,
        kTIFFTAG_COLORMODE = 43,
        kTIFFTAG_FLASHTYPE = 45,
        kTIFFTAG_FOCALMAX = 46,
        kTIFFTAG_FOCALMIN = 47,
        kTIFFTAG_ISO = 48,
        kTIFFTAG_LENS = 49,
        kTIFFTAG_NWBMODE = 50,
        kTIFFTAG_TONE = 51,
        kTIFFTAG_SHARP = 52,
        kTIFFTAG_FOCALUNIT = 93,
        kTIFFTAG_FOCALX = 94,
        kTIFFTAG_FOCALY = 95,
        kTIFFTAG_JPEGIFOFFSET = 96,
        kTIFFTAG_JPEGIFBYTECOUNT = 97,
        kTIFFTAG_SUBSECTIME = 98,
        kTIFFTAG_SUBSECTIMEORIGINAL = 99,
        kTIFFTAG_SUBSECTIMEDIGITIZED = 131,
        kTIFFTAG_EWIDTH = 132,
        kTIFFTAG_EHEIGHT = 133,
        kTIFFTAG_BITSPERSAMPLE = 134,
        kTIFFTAG_COMPRESSION = 135,
        kTIFFTAG_XRESOLUTIONRAT = 136,
        kTIFFTAG_YRESOLUTIONRAT = 137,
        kTIFFTAG_EXPOSEURETIMERAT = 138,
        kTIFFTAG_SHUTTERRAT = 139,
        kTIFFTAG_FNUMBERRAT = 140,
        kTIFFTAG_APERTURERAT = 141,
        kTIFFTAG_MAXAPERTURERAT = 142,
        kTIFFTAG_EXPOSUREBIASRAT = 143,
        kTIFFTAG_FOCALLENGTHRAT = 144,
        kTIFFTAG_BRIGHTNESSRAT = 145,
        kTIFFTAG_FOCALXRAT = 146,
        kTIFFTAG_FOCALYRAT = 147,
        kEL_FILETYPE = 152,
        kEL_TIFFTAG_LENSID = 154,
        kTIFFTAG_SCENECAPTURETYPE = 157,

        // Colour filter array pattern.
        kCFAPatternColumns = 88,
        kCFAPatternRows = 89,
        kCFAPatternValues = 90,
        kCFAPattern = 91,

        // IPTC.
        kDate = 53,
        kTime = 54,
        kTitle = 55,
        kPriority = 56,
        kCategory = 57,
        kSupplementalCategory = 58,
        kCreator = 59,
        kAuthorsPosition = 60,
        kRights = 61,
        kCredit = 62,
        kDescription = 63,
        kCaptionWriter = 64,
        kCity = 65,
        kState = 66,
        kCountry = 67,
        kCountryCode = 68,
        kHeadline = 69,
        kInstructions = 70,
        kTransmissionReference = 71,
        kSource = 72,
        kSubject = 73,
        kIntellectualGenre = 75,
        kCiAdrCity = 76,
        kCiAdrCtry = 77,
        kCiAdrExtadr = 78,
        kCiAdrPcode = 79,
        kCiAdrRegion = 80,
        kCiEmailWork = 81,
        kCiTelWork = 82,
        kCiUrlWork = 83,
        kUsageTerms = 84,
        kLocation = 85,
        kSubjectCode = 86,
        kScene = 87,
        kDigitizedDate = 155,
        kDigitizedTime = 156,

        // GPS: 100 plus the tag's number in the GPS directory; the rational
        // texts follow the other fields.
        kGPSVersionID = 100,
        kGPSLatitudeRef = 101,
        kGPSLatitude = 102,
        kGPSLongitudeRef = 103,
        kGPSLongitude = 104,
        kGPSAltitudeRef = 105,
        kGPSAltitude = 106,
        kGPSTimeStamp = 107,
        kGPSSatellites = 108,
        kGPSStatus = 109,
        kGPSMeasureMode = 110,
        kGPSMapDatum = 118,
        kGPSProcessingMethod = 127,
        kGPSAreaInformation = 128,
        kGPSDateStamp = 129,
        kGPSLatitudeRAT = 148,
        kGPSLongitudeRAT = 149,
        kGPSAltitudeRAT = 150,
    };

    // An empty list over the field table: every get answers the field's
    // default. Lists are made only after the table is built; before that a
    // list has no storage.
    ExifList();
    ~ExifList() override;

    // The table the list was bound to, which is always the field table.
    OptionTable* table() const override;
    const OptionTable* constTable() const override;

    // Its dates become ISO dates and its coded values XMP words when written.
    bool isExifList() const override { return true; }

    // Builds, fills and freezes the field table. Start-up calls it once,
    // right after the develop option table, on the GUI thread; later calls
    // change nothing.
    static void buildFactoryDefaults();

    // The id of the field of exactly this name (case-sensitive, untrimmed),
    // or -1, also while the table is not built. Any thread.
    static int exifIdFromName(const QString& name);

    // The field table; null until buildFactoryDefaults, then kept for the
    // whole run.
    static OptionTable* s_table;

    // The fields metadata displays offer as EXIF entries, in display order,
    // ending with a null pointer.
    static const char* const metadataNames[];

    // The GPS directory tags that are decoded when the GPS directory is read
    // through the program's own TIFF parser.
    static const QSet<unsigned short> s_gpsTags;

private:
    // Register one field in the table with the option table's add operation
    // of the default's type; true when it was registered.
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description,
                     const QString& defaultValue, int size, int flags);
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description, int defaultValue,
                     int size, int flags);
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description, double defaultValue,
                     int size, int flags);
    static bool madd(int id, int owner, const QString& name, const QString& displayName,
                     const QString& group, const QString& description,
                     const QVariant& defaultValue, int size, int flags);

    struct FieldRow;
    static void registerRows(const FieldRow* rows, int count, int flags);
};
