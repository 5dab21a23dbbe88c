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

#include "core/base/BString.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "exif/TiffDirectoryBuilder.h"
#include "exif/Tiffer.h"
#include "options/BaseOptionList.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QVariant>

// libtiff's handle (TIFF in tiffio.h).
struct tiff;
class OptionList;
class QTextCodec;

// What an EXIF directory says of the image it travels with: its pixel size
// (0: not written), whether it is in sRGB (ColorSpace 1, else uncalibrated)
// and whether its components are Y, Cb, Cr (a JPEG) or R, G, B.
struct ExifImageFacts {
    int width = 0;
    int height = 0;
    bool srgb = false;
    bool ycc = false;
};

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
        kTIFFTAG_ARTIST = 158,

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

    // ---- Reading TIFF directories ----
    // Two routes fill the list from a TIFF structure, both through Tiffer.
    //
    // The file route (loadExif(path), loadExifCommon, loadExifGPS(tiff*))
    // reads IFD0, the EXIF directory, the thumbnail directory IFD1 and the
    // GPS directory, each tag from the directory it belongs to, and stores
    // a value only where it is meaningful (an exposure time or f-number of
    // 0, an aperture or focal length of 0 or 1 are left out). Integers keep
    // their tag's width, quotients single precision. An unreadable tag or
    // directory is skipped; the result tells only whether IFD0 was read.
    //
    // The parser route (loadExif(Tiffer&), loadExif(Tiffer::Ifd&),
    // loadExifGPS(Tiffer::Ifd&)) reads IFD0 and the EXIF directory with the
    // same tag set each, stores every tag as found, computes in double and
    // lets read errors out as BError.
    //
    // Both: rationals keep their exact text ("28/10", never reduced), a
    // zero denominator gives the value 0, texts end at the first zero byte
    // (Latin-1), the sub-second tags of the original and digitized times go
    // to each other's field (the EXIF writer pairs them back), and every
    // length taken from the file is bounded by the data and by a cap: an
    // entry whose data would run past the end of the file is corrupt and
    // none of its values is used (the file route skips it, the parser route
    // throws).

    // Reads the TIFF file at the path. 0, or 1 when the file cannot be
    // opened or holds no readable TIFF header and IFD0.
    int loadExif(const BString& path);
    // Reads the structure of a libtiff handle (opened on any stream, also
    // header-only with mode "h"): its current directory as IFD0, or the
    // first directory when it has none. Closes the handle. 0; 1 for an
    // unreadable IFD0; -1 for a null handle.
    int loadExifCommon(tiff* handle);
    // The GPS directory that the handle's current directory points to, by
    // the file route's rules. Always 0.
    int loadExifGPS(tiff* handle);

    // IFD0 of the structure and the EXIF directory it points to.
    void loadExif(Tiffer& tiffer);
    // One directory; it is parsed again, keeping only the wanted tags.
    void loadExif(Tiffer::Ifd& ifd);
    // A GPS directory object, parsed here with s_gpsTags.
    void loadExifGPS(Tiffer::Ifd& ifd);
    // The CFA pattern fields from the EXIF CFAPattern entry, or from the
    // TIFF/EP CFARepeatPatternDim and CFAPattern entries, of a parsed
    // directory; nothing when the pattern's bytes are not all there.
    void parseExifCfaPattern(Tiffer::Ifd& ifd);
    void parseTiffCfaPattern(Tiffer::Ifd& ifd);

    // An n x 1 int2Array of the decimal numbers between separators (0 for
    // what is no number), as a variant; "2.2.0.0" and "." give 2, 2, 0, 0.
    static QVariant makeIntArrayFromString(const QString& text, const char* separator);

    // "numerator/denominator" as stored, never reduced.
    static QString ratString(unsigned int numerator, unsigned int denominator);
    static QString ratString(int numerator, int denominator);
    // n pairs of an array of 2n numbers, joined by ","; empty for n <= 0.
    static QString ratString(const unsigned int* pairs, int n);
    // The first (or first n) stored pairs of a rational tag of the handle's
    // current directory, unsigned or signed; a null string when the tag is
    // above 65535, absent, not rational or shorter than n pairs.
    static QString fromTifRat(tiff* handle, int tag);
    static QString fromTifRatS(tiff* handle, int tag);
    static QString fromTifRatS(tiff* handle, int tag, int n);

    // ---- IPTC ----
    // Stores the editorial datasets (record 2) of an IIM block, decoding
    // text in Latin-1 unless dataset 1:90 names another character set.
    // Keywords and supplemental categories are appended, others replaced.
    // Nothing is read beyond the block. Always false.
    bool parseIPTC(const char* block, int length);

    // ---- Writing TIFF directories ----
    using ImageFacts = ExifImageFacts;
    // The EXIF directory of this list and, when it holds "GPSLatitudeRAT"
    // and "GPSLongitudeRAT", its GPS directory, appended at the end of the
    // output stream of a libtiff handle being written (through the handle's
    // own client procedures, at even offsets, in the handle's byte order);
    // then the handle's ExifIFD and GPSInfo links are set to them, to be
    // written with its first directory. False (logged) for a null handle or
    // a stream that does not take the bytes; a GPS failure leaves the EXIF
    // directory written and linked.
    // The descriptive entries of the first directory (ImageDescription,
    // Make, Model, Copyright, and DateTime from the clock) go into the
    // handle's own directory where they are not set already.
    bool outputExifIFD(tiff* out, const ImageFacts& facts = ImageFacts()) const;
    // A complete TIFF for a JPEG Exif segment: the header, `ifd0` (with the
    // ExifIFD and, for a GPS position, the GPSInfo links added), the EXIF
    // directory and the GPS directory, in the byte order of `ifd0`. With
    // `withExif` false only `ifd0` is laid out.
    // `ifd0` also receives the descriptive entries (as outputExifIFD).
    QByteArray exifTiff(TiffDirectoryBuilder ifd0, bool withExif, const ImageFacts& facts = ImageFacts()) const;
    // The entries of the directories, by the rules of the writers below;
    // DateTime (first directory) and SubSecTime (EXIF directory) come from
    // one reading of the local clock, `now`. The first directory's entries
    // never replace ones the caller set.
    void buildPrimaryEntries(TiffDirectoryBuilder& ifd0, const QDateTime& now) const;
    void buildExifDirectory(TiffDirectoryBuilder& dir, const ImageFacts& facts, const QDateTime& now) const;
    // Text for an ASCII entry. Text outside Latin-1 is not lost: it is
    // written as UTF-8, as current writers and readers do.
    static QByteArray asciiText(const QString& text);
    // The one reading rule for metadata text that carries no reliable
    // declaration (EXIF ASCII entries, IPTC datasets): bytes that are valid
    // UTF-8 are UTF-8, any others Latin-1. Plain ASCII reads the same
    // either way; Latin-1 accented text is almost never valid UTF-8.
    static QString textFromBytes(const char* bytes, int length);
    // An UNDEFINED text entry with its 8-byte character code in front
    // ("ASCII", "UNICODE" as UTF-16 in the directory's byte order, or none),
    // as GPSProcessingMethod and GPSAreaInformation keep it; and back.
    static QString characterCodedText(const QByteArray& bytes, bool bigEndian);
    static QByteArray characterCodedBytes(const QString& text, bool bigEndian);
    static bool isValidUtf8(const char* bytes, int length);
    // False when the list holds no GPS position (nothing is added then).
    // The processing method is written as standardProcessingMethod gives
    // it; with `namedMethod` (a TIFF's directory, which must name one)
    // always.
    bool buildGpsDirectory(TiffDirectoryBuilder& dir, bool namedMethod = false) const;
    // The method a GPS directory names for the list's text: the text when it
    // is one of GPS, CELLID, WLAN and MANUAL (any case, in capitals), else
    // GPS when one is required and none otherwise.
    static QString standardProcessingMethod(const QString& text, bool required);

    // Entry writers: each reads the field `name` (owner 0) of `list` and
    // sets one entry of `dir`; the entry's type comes from the tag's
    // definition in xtiffFieldInfo or the directory tables. False when the
    // list does not hold the field or a null name is given.
    // Integer: the low 16 bits (SHORT) or 8 bits (BYTE), count 1.
    bool writeTiffUShortTag(TiffDirectoryBuilder& dir, int tag, const char* name, const BaseOptionList& list) const;
    bool writeTiffUCharTag(TiffDirectoryBuilder& dir, int tag, const char* name, const BaseOptionList& list) const;
    // Latin-1 text with its zero byte; an empty text writes nothing but
    // still answers true.
    bool writeTiffStringTag(TiffDirectoryBuilder& dir, int tag, const char* name, const BaseOptionList& list) const;
    // One rational from the double field, exact from the rational-text
    // field `ratName` when it holds "numerator/denominator".
    bool writeTiffRationalTag(TiffDirectoryBuilder& dir, int tag, const char* name, const BaseOptionList& list,
                              const char* ratName) const;
    // Rationals from a text "a/b,c/d,..."; false also for a blank text.
    bool writeTiffRationalArrayTag(TiffDirectoryBuilder& dir, int tag, const char* name,
                                   const BaseOptionList& list) const;
    // Three rationals from "HH:MM:SS" or "HH:MM:SS.mmm"; false also for a
    // blank text or one of fewer than three parts.
    bool writeExifGPSTimeStamp(TiffDirectoryBuilder& dir, int tag, const char* name, const BaseOptionList& list) const;
    // The low bytes of an int2Array, column by column.
    bool writeTiffUCharArrayTag(TiffDirectoryBuilder& dir, int tag, const char* name, const BaseOptionList& list) const;
    // Adds `delta` to every out-of-line value offset of the first directory
    // of the complete TIFF in `buffer` (directory at offset 8).
    void tiffFixOffsets(unsigned char* buffer, int length, int delta) const;

    // ---- Writing IPTC ----
    // The IPTC fields as an IIM block in a Photoshop image resource (the
    // 14-byte "Photoshop 3.0" signature, the 8BIM 0x0404 resource header and
    // the datasets, padded to even length); empty when there is nothing.
    QByteArray encodeIPTC() const;
    // Appends one record-2 dataset of the text `*text`, or of the field
    // `fieldName` when `text` is null, cut to whole characters of at most
    // `limit` UTF-8 bytes. False (nothing appended) when the field is absent
    // or the text empty.
    bool iptcAddString(unsigned char dataset, const char* fieldName, int limit, QByteArray& block,
                       QString* text) const;

    // ---- Merging a version's edited metadata ----
    // Carries the edits of a version's base-layer option list (caption,
    // rights, dates, keywords, IPTC fields, GPS position) into this list.
    void copyMetaData(OptionList* version);
    // A text without its XMP language tag, read as the option lists store
    // language-tagged text: "x-default|Sunset", "en-US|Sunset" and
    // "de|Sunset" give "Sunset". Only a tag followed by "|" is removed, so a
    // text without "|" such as "Wi-Fi" stays as it is.
    static QString stripLanguage(const QString& text);

    // ---- XMP ----
    // The camera, exposure, image and CFA fields as tiff: and exif:
    // properties of a prepared packet. Always true; toolkit errors pass on.
    bool encodeStandardXMP(TXMPMeta<XQString>& meta);
    // The same fields as a compact packet text without wrapper, the form
    // the catalog keeps. False (and logged) on a toolkit error.
    bool encodeXMP(XQString& text);
    // Reads such a packet back; fields it does not carry keep their value.
    // False (logged, list unchanged) when the text does not parse.
    bool decodeXMP(const XQString& text);

private:
    // The 5-byte head of an IIM dataset.
    struct idataset {
        unsigned char tagMarker;
        unsigned char record;
        unsigned char dataset;
        unsigned char length[2]; // big-endian
    };
    // Decodes a dataset and stores it in the field; "Priority" as an
    // integer. `data` is the dataset's first byte, where its head stands;
    // the caller has checked that the data the head announces are there.
    void addIPTCString(const idataset* head, const char* data, const char* name, QTextCodec* codec);
    // The same, appended with "," to what the field holds.
    void addIPTCStringList(const idataset* head, const char* data, int id, QTextCodec* codec);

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
    // The factory table's rows, one group of fields each.
    static void registerShotFields();
    static void registerIptcFields();
    static void registerLaterFields();
    static void registerGpsFields();
};
