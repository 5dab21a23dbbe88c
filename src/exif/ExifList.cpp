#include "exif/ExifList.h"

#include "options/OptionTable.h"

#include <QObject>

#include <iterator>

namespace {

constexpr int Int = OptionTable::eInt;
constexpr int Dbl = OptionTable::eDouble;
constexpr int Str = OptionTable::eString;
constexpr int Var = OptionTable::eVariant;

// Which texts of a row pass through translation; the others are keys or
// XMP properties and are taken as they stand.
enum Translated : unsigned {
    TrNone = 0,
    TrDisplay = 1,
    TrGroup = 2,
    TrDescription = 4,
    TrDisplayGroup = TrDisplay | TrGroup,
};

// Texts of classes that are not QObjects translate in the context "QObject".
QString translatedIf(const char* text, bool translate)
{
    return translate ? QObject::tr(text) : QString::fromLatin1(text);
}

} // namespace

struct ExifList::FieldRow
{
    int id;
    int type; // OptionTable::optionType
    const char* name;
    const char* displayName;
    const char* group;
    const char* description;
    unsigned translated;
    QVariant defaultValue;
};

OptionTable* ExifList::s_table = nullptr;

const char* const ExifList::metadataNames[] = {
    "TIFFTAG_MAKE",            "TIFFTAG_MODEL",           "EL_FILETYPE",
    "TIFFTAG_IMAGEWIDTH",      "TIFFTAG_IMAGELENGTH",     "TIFFTAG_EXPOSUREPROGRAM",
    "TIFFTAG_METERINGMODE",    "TIFFTAG_LIGHT",           "TIFFTAG_FOCALUNIT",
    "TIFFTAG_EXPMODE",         "TIFFTAG_WBMODE",          "TIFFTAG_FL35",
    "TIFFTAG_CAPT",            "TIFFTAG_CONT",            "TIFFTAG_SAT",
    "TIFFTAG_SHARP",           "TIFFTAG_DIST",            "TIFFTAG_ISO",
    "TIFFTAG_FLASH",           "TIFFTAG_MAXAPERTURE",     "TIFFTAG_APERTURE",
    "TIFFTAG_SHUTTERRAT",      "TIFFTAG_BRIGHTNESSRAT",   "TIFFTAG_FNUMBER",
    "TIFFTAG_EXPOSUREBIASRAT", "TIFFTAG_FOCALLENGTH",     "TIFFTAG_XRESOLUTIONRAT",
    "TIFFTAG_YRESOLUTIONRAT",  "TIFFTAG_RESOLUTIONUNIT",  "TIFFTAG_ORIENTATION",
    "TIFFTAG_EXPOSEURETIME",   "TIFFTAG_BITSPERSAMPLE",   "TIFFTAG_SOFTWARE",
    nullptr,
};

// GPSVersionID, LatitudeRef, Latitude, LongitudeRef, Longitude, AltitudeRef,
// Altitude, TimeStamp, Satellites, Status, MeasureMode, MapDatum, DateStamp.
const QSet<unsigned short> ExifList::s_gpsTags = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 29};

ExifList::ExifList()
{
    init(s_table);
    clearAll();
}

ExifList::~ExifList() = default;

OptionTable* ExifList::table() const
{
    return BaseOptionList::table();
}

const OptionTable* ExifList::constTable() const
{
    return BaseOptionList::constTable();
}

int ExifList::exifIdFromName(const QString& name)
{
    if (!s_table)
        return -1;
    return s_table->idFromName(name, 0);
}

bool ExifList::madd(int id, int owner, const QString& name, const QString& displayName,
                    const QString& group, const QString& description,
                    const QString& defaultValue, int size, int flags)
{
    return s_table->addString(id, owner, name, displayName, group, description, QString(),
                              defaultValue, size, unsigned(flags));
}

bool ExifList::madd(int id, int owner, const QString& name, const QString& displayName,
                    const QString& group, const QString& description, int defaultValue,
                    int size, int flags)
{
    return s_table->addInt(id, owner, name, displayName, group, description, QString(),
                           defaultValue, size, unsigned(flags));
}

bool ExifList::madd(int id, int owner, const QString& name, const QString& displayName,
                    const QString& group, const QString& description, double defaultValue,
                    int size, int flags)
{
    return s_table->addDouble(id, owner, name, displayName, group, description, QString(),
                              defaultValue, size, unsigned(flags));
}

bool ExifList::madd(int id, int owner, const QString& name, const QString& displayName,
                    const QString& group, const QString& description,
                    const QVariant& defaultValue, int size, int flags)
{
    return s_table->addVariant(id, owner, name, displayName, group, description, QString(),
                               defaultValue, size, unsigned(flags));
}

// The rows give no value size; the table does not keep one.
void ExifList::registerRows(const FieldRow* rows, int count, int flags)
{
    for (int i = 0; i < count; ++i) {
        const FieldRow& row = rows[i];
        const QString name = QString::fromLatin1(row.name);
        const QString displayName = translatedIf(row.displayName, row.translated & TrDisplay);
        const QString group = translatedIf(row.group, row.translated & TrGroup);
        const QString description =
            translatedIf(row.description, row.translated & TrDescription);
        switch (row.type) {
        case Int:
            madd(row.id, 0, name, displayName, group, description, row.defaultValue.toInt(), 0,
                 flags);
            break;
        case Dbl:
            madd(row.id, 0, name, displayName, group, description,
                 row.defaultValue.toDouble(), 0, flags);
            break;
        case Str:
            madd(row.id, 0, name, displayName, group, description,
                 row.defaultValue.toString(), 0, flags);
            break;
        case Var:
            madd(row.id, 0, name, displayName, group, description, row.defaultValue, 0, flags);
            break;
        }
    }
}

void ExifList::buildFactoryDefaults()
{
    // Lists bound to the table keep pointing at it: it is never replaced.
    if (s_table)
        return;
    // The array defaults of the GPS fields travel as registered meta types.
    BaseOptionList::registerArrayTypes();
    s_table = new OptionTable;

    registerShotFields();
    registerIptcFields();
    registerLaterFields();
    registerGpsFields();
    s_table->finalize();
}

void ExifList::registerShotFields()
{
    // The facts of the shot, and the maker-note and file facts (no group).
    const FieldRow shotRows[] = {
        {kTIFFTAG_MAKE, Str, "TIFFTAG_MAKE",
         "Make", "EXIF", "tiff:Make", TrDisplayGroup, QString()},
        {kTIFFTAG_MODEL, Str, "TIFFTAG_MODEL",
         "Model", "EXIF", "tiff:Model", TrDisplayGroup, QString()},
        {kEL_FILETYPE, Str, "EL_FILETYPE", "File Type", "EXIF", "", TrDisplayGroup, QString()},
        {kTIFFTAG_IMAGEWIDTH, Int, "TIFFTAG_IMAGEWIDTH",
         "Width", "EXIF", "tiff:ImageWidth", TrDisplayGroup, 0},
        {kTIFFTAG_IMAGELENGTH, Int, "TIFFTAG_IMAGELENGTH",
         "Height", "EXIF", "tiff:ImageLength", TrDisplayGroup, 0},
        {kTIFFTAG_DATETIME, Str, "TIFFTAG_DATETIME",
         "Date Time", "EXIF", "tiff:DateTime", TrDisplayGroup, QString()},
        {kTIFFTAG_ORIGINALDATETIME, Str, "TIFFTAG_ORIGINALDATETIME",
         "Original Date Time", "EXIF", "exif:DateTimeOriginal", TrDisplay, QString()},
        {kTIFFTAG_DIGITZEDDATETIME, Str, "TIFFTAG_DIGITZEDDATETIME",
         "Digitized Date Time", "EXIF", "exif:DateTimeDigitized", TrDisplayGroup, QString()},
        {kTIFFTAG_COPYRIGHT, Str, "TIFFTAG_COPYRIGHT",
         "Copyright", "EXIF", "tiff:Copyright", TrDisplayGroup, QString()},
        {kTIFFTAG_IMAGEDESCRIPTION, Str, "TIFFTAG_IMAGEDESCRIPTION",
         "Description", "EXIF", "dc:description", TrDisplayGroup, QString()},
        {kTIFFTAG_SOFTWARE, Str, "TIFFTAG_SOFTWARE",
         "Software", "EXIF", "tiff:Software", TrDisplayGroup, QString()},
        {kTIFFTAG_FLASH, Int, "TIFFTAG_FLASH", "Flash", "EXIF", "exif:Flash", TrDisplayGroup, 0},
        {kTIFFTAG_RESOLUTIONUNIT, Int, "TIFFTAG_RESOLUTIONUNIT",
         "Resolution Unit", "EXIF", "tiff:ResolutionUnit", TrDisplayGroup, 2},
        {kTIFFTAG_ORIENTATION, Int, "TIFFTAG_ORIENTATION",
         "Orientation", "EXIF", "tiff:Orientation", TrDisplayGroup, 0},
        {kTIFFTAG_XRESOLUTION, Dbl, "TIFFTAG_XRESOLUTION",
         "X-Resolution", "EXIF", "tiff:XResolution", TrDisplayGroup, 150.0},
        {kTIFFTAG_XRESOLUTIONRAT, Str, "TIFFTAG_XRESOLUTIONRAT",
         "X-Resolution", "EXIF", "tiff:XResolution", TrDisplayGroup, QStringLiteral("150/1")},
        {kTIFFTAG_YRESOLUTION, Dbl, "TIFFTAG_YRESOLUTION",
         "Y-Resolution", "EXIF", "tiff:YResolution", TrDisplayGroup, 150.0},
        {kTIFFTAG_YRESOLUTIONRAT, Str, "TIFFTAG_YRESOLUTIONRAT",
         "Y-Resolution", "EXIF", "tiff:YResolution", TrDisplayGroup, QStringLiteral("150/1")},
        {kTIFFTAG_EXPOSEURETIME, Dbl, "TIFFTAG_EXPOSEURETIME",
         "Shutter Speed", "EXIF", "exif:ExposureTime", TrDisplayGroup, 0.0},
        {kTIFFTAG_EXPOSEURETIMERAT, Str, "TIFFTAG_EXPOSEURETIMERAT",
         "Shutter Speed", "EXIF", "exif:ExposureTime", TrDisplayGroup, QString()},
        {kTIFFTAG_SHUTTER, Dbl, "TIFFTAG_SHUTTER",
         "Shutter Speed Value", "EXIF", "exif:ShutterSpeedValue", TrDisplayGroup, 0.0},
        {kTIFFTAG_SHUTTERRAT, Str, "TIFFTAG_SHUTTERRAT",
         "Shutter Speed Value", "EXIF", "exif:ShutterSpeedValue", TrDisplayGroup, QString()},
        {kTIFFTAG_FNUMBER, Dbl, "TIFFTAG_FNUMBER",
         "Aperture", "EXIF", "tiff:FNumber", TrDisplayGroup, 0.0},
        {kTIFFTAG_FNUMBERRAT, Str, "TIFFTAG_FNUMBERRAT",
         "Aperture", "EXIF", "tiff:FNumber", TrDisplayGroup, QString()},
        {kTIFFTAG_APERTURE, Dbl, "TIFFTAG_APERTURE",
         "Aperture Value", "EXIF", "exif:ApertureValue", TrDisplayGroup, 0.0},
        {kTIFFTAG_APERTURERAT, Str, "TIFFTAG_APERTURERAT",
         "Aperture Value", "EXIF", "exif:ApertureValue", TrDisplayGroup, QString()},
        {kTIFFTAG_MAXAPERTURE, Dbl, "TIFFTAG_MAXAPERTURE",
         "Max Aperture", "EXIF", "exif:MaxApertureValue", TrDisplayGroup, 0.0},
        {kTIFFTAG_MAXAPERTURERAT, Str, "TIFFTAG_MAXAPERTURERAT",
         "Max Aperture Value", "EXIF", "exif:MaxApertureValue", TrDisplayGroup, QString()},
        {kTIFFTAG_EXPOSUREBIAS, Dbl, "TIFFTAG_EXPOSUREBIAS",
         "Exposure Bias", "EXIF", "exif:ExposureBiasValue", TrDisplayGroup, 0.0},
        {kTIFFTAG_EXPOSUREBIASRAT, Str, "TIFFTAG_EXPOSUREBIASRAT",
         "Exposure Bias", "EXIF", "exif:ExposureBiasValue", TrDisplayGroup, QString()},
        {kTIFFTAG_FOCALLENGTH, Dbl, "TIFFTAG_FOCALLENGTH",
         "Focal Length", "EXIF", "exif:FocalLength", TrDisplayGroup, 0.0},
        {kTIFFTAG_FOCALLENGTHRAT, Str, "TIFFTAG_FOCALLENGTHRAT",
         "Focal Length", "EXIF", "exif:FocalLength", TrDisplayGroup, QString()},
        {kTIFFTAG_EXPOSUREINDEX, Int, "TIFFTAG_EXPOSUREINDEX",
         "Exposure Index", "EXIF", "exif:ExposureIndex", TrDisplayGroup, 0},
        {kTIFFTAG_LIGHT, Int, "TIFFTAG_LIGHT",
         "Light Source", "EXIF", "exif:LightSource", TrDisplayGroup, 0},
        {kTIFFTAG_BRIGHTNESS, Dbl, "TIFFTAG_BRIGHTNESS",
         "Brightness Value", "EXIF", "exif:BrightnessValue", TrDisplayGroup, 0.0},
        {kTIFFTAG_BRIGHTNESSRAT, Str, "TIFFTAG_BRIGHTNESSRAT",
         "Brightness Value", "EXIF", "exif:BrightnessValue", TrDisplayGroup, QString()},
        {kTIFFTAG_SENSEMETHOD, Int, "TIFFTAG_SENSEMETHOD",
         "Sense Method", "EXIF", "exif:SensingMethod", TrDisplayGroup, 0},
        {kTIFFTAG_SCENETYPE, Int, "TIFFTAG_SCENETYPE",
         "Scene Type", "EXIF", "exif:SceneType", TrDisplayGroup, 0},
        {kTIFFTAG_SCENECAPTURETYPE, Int, "TIFFTAG_SCENECAPTURETYPE",
         "Scene Capture Type", "EXIF", "exif:SceneCaptureType", TrDisplayGroup, 0},
        {kTIFFTAG_EXPMODE, Int, "TIFFTAG_EXPMODE",
         "Exposure Mode", "EXIF", "exif:ExposureMode", TrDisplayGroup, 0},
        {kTIFFTAG_WBMODE, Int, "TIFFTAG_WBMODE",
         "White Balance", "EXIF", "exif:WhiteBalance", TrDisplayGroup, 0},
        {kTIFFTAG_FL35, Int, "TIFFTAG_FL35",
         "35 mm Focal Length", "EXIF", "exif:FocalLengthIn35mmFilm", TrDisplayGroup, 0},
        {kTIFFTAG_CAPT, Int, "TIFFTAG_CAPT",
         "Scene Type", "EXIF", "exif:SceneCaptureType", TrDisplayGroup, 0},
        {kTIFFTAG_CONT, Int, "TIFFTAG_CONT",
         "Contrast", "EXIF", "exif:Contrast", TrDisplayGroup, 0},
        {kTIFFTAG_SAT, Int, "TIFFTAG_SAT",
         "Saturation", "EXIF", "exif:Saturation", TrDisplayGroup, 0},
        {kTIFFTAG_DIST, Int, "TIFFTAG_DIST",
         "Subject Distance", "EXIF", "exif:SubjectDistanceRange", TrDisplayGroup, 0},
        {kTIFFTAG_AFMODE, Str, "TIFFTAG_AFMODE",
         "TIFFTAG_AFMODE", "", "AF Mode", TrDescription, QString()},
        {kTIFFTAG_EXPOSUREPROGRAM, Int, "TIFFTAG_EXPOSUREPROGRAM",
         "Exposure Mode", "EXIF", "exif:ExposureProgram", TrDisplayGroup, 0},
        {kTIFFTAG_FLASHMODE, Str, "TIFFTAG_FLASHMODE",
         "TIFFTAG_FLASHMODE", "", "Flash Mode", TrDescription, QString()},
        {kTIFFTAG_MACRO, Str, "TIFFTAG_MACRO",
         "TIFFTAG_MACRO", "", "Macro", TrDescription, QString()},
        {kTIFFTAG_METERINGMODE, Int, "TIFFTAG_METERINGMODE",
         "Metering Mode", "EXIF", "exif:MeteringMode", TrDisplayGroup, 0},
        {kTIFFTAG_NSHARP, Str, "TIFFTAG_NSHARP",
         "TIFFTAG_NSHARP", "", "Sharpening", TrDescription, QString()},
        {kTIFFTAG_OCONTRAST, Str, "TIFFTAG_OCONTRAST",
         "TIFFTAG_OCONTRAST", "", "Contrast", TrDescription, QString()},
        {kTIFFTAG_SATURATION, Str, "TIFFTAG_SATURATION",
         "TIFFTAG_SATURATION", "", "Saturation", TrDescription, QString()},
        {kTIFFTAG_COLORMODE, Str, "TIFFTAG_COLORMODE",
         "TIFFTAG_COLORMODE", "", "Color Mode", TrDescription, QString()},
        {kTIFFTAG_FLASHTYPE, Str, "TIFFTAG_FLASHTYPE",
         "TIFFTAG_FLASHTYPE", "", "Flash Type", TrDescription, QString()},
        {kTIFFTAG_FOCALMAX, Dbl, "TIFFTAG_FOCALMAX",
         "TIFFTAG_FOCALMAX", "", "Max Focal Length", TrDescription, 0.0},
        {kTIFFTAG_FOCALMIN, Dbl, "TIFFTAG_FOCALMIN",
         "TIFFTAG_FOCALMIN", "", "Min Focal Length", TrDescription, 0.0},
        {kTIFFTAG_ISO, Int, "TIFFTAG_ISO",
         "ISO Rating", "EXIF", "exif:ISOSpeedRating", TrDisplayGroup, 0},
        {kTIFFTAG_LENS, Str, "TIFFTAG_LENS", "TIFFTAG_LENS", "", "Lens", TrDescription, QString()},
        {kEL_TIFFTAG_LENSID, Str, "EL_TIFFTAG_LENSID",
         "EL_TIFFTAG_LENSID", "", "Lens ID", TrDescription, QString()},
        {kTIFFTAG_NWBMODE, Str, "TIFFTAG_NWBMODE",
         "TIFFTAG_NWBMODE", "", "White Balance Mode", TrDescription, QString()},
        {kTIFFTAG_TONE, Str, "TIFFTAG_TONE", "TIFFTAG_TONE", "", "Tone", TrDescription, QString()},
        {kTIFFTAG_SHARP, Int, "TIFFTAG_SHARP",
         "Sharpening", "EXIF", "exif:Sharpness", TrDisplayGroup, 0},
        {kTIFFTAG_FOCALUNIT, Int, "TIFFTAG_FOCALUNIT",
         "Focal Length Unit", "EXIF", "exif:FocalPlaneResolutionUnit", TrDisplayGroup, 0},
        {kTIFFTAG_FOCALX, Dbl, "TIFFTAG_FOCALX",
         "Focal X Res", "EXIF", "exif:FocalPlaneXResolution", TrDisplayGroup, 0.0},
        {kTIFFTAG_FOCALXRAT, Str, "TIFFTAG_FOCALXRAT",
         "Focal X Res Rational", "EXIF", "exif:FocalPlaneXResolution", TrDisplayGroup, QString()},
        {kTIFFTAG_FOCALY, Dbl, "TIFFTAG_FOCALY",
         "Focal Y Res", "EXIF", "exif:FocalPlaneYResolution", TrDisplayGroup, 0.0},
        {kTIFFTAG_FOCALYRAT, Str, "TIFFTAG_FOCALYRAT",
         "Focal Y Res Rational", "EXIF", "exif:FocalPlaneYResolution", TrDisplayGroup, QString()},
        {kTIFFTAG_JPEGIFOFFSET, Int, "TIFFTAG_JPEGIFOFFSET",
         "TIFFTAG_JPEGIFOFFSET", "", "Jpeg Offset", TrDescription, 0},
        {kTIFFTAG_JPEGIFBYTECOUNT, Int, "TIFFTAG_JPEGIFBYTECOUNT",
         "TIFFTAG_JPEGIFBYTECOUNT", "", "Jpeg Length", TrDescription, 0},
        {kTIFFTAG_BITSPERSAMPLE, Int, "TIFFTAG_BITSPERSAMPLE",
         "Bit Depth", "EXIF", "exif:BitSPerSample", TrDisplayGroup, 0},
        {kTIFFTAG_COMPRESSION, Int, "TIFFTAG_COMPRESSION",
         "Compression", "EXIF", "exif:Compression", TrDisplayGroup, 0},
    };
    registerRows(shotRows, int(std::size(shotRows)), 0);
}

void ExifList::registerIptcFields()
{
    // IPTC: global, not layered, like the develop list's fields of the same
    // names, with which they are paired by name.
    const FieldRow iptcRows[] = {
        {kDate, Str, "Date", "Date Created", "IPTC", "photoshop:DateCreated", TrNone, QString()},
        {kTime, Str, "Time", "Time Created", "IPTC", "photoshop:TimeCreated", TrNone, QString()},
        {kDigitizedDate, Str, "DigitizedDate",
         "Digitized Date", "IPTC", "Date Digitized", TrNone, QString()},
        {kDigitizedTime, Str, "DigitizedTime",
         "Digitized Time", "IPTC", "Time Digitized", TrNone, QString()},
        {kTitle, Str, "title", "Title", "IPTC", "dc:title", TrNone, QString()},
        {kPriority, Int, "Priority", "Priority", "IPTC", "photoshop:Urgency", TrNone, 1},
        {kCategory, Str, "Category", "Category", "IPTC", "photoshop:Category", TrNone, QString()},
        {kSupplementalCategory, Str, "SupplementalCategory",
         "Supplemental Category", "IPTC", "photoshop:SupplementalCategory", TrNone, QString()},
        {kCreator, Str, "creator", "Creator", "IPTC", "dc:creator", TrNone, QString()},
        {kAuthorsPosition, Str, "AuthorsPosition",
         "Authors Position", "IPTC", "photoshop:AuthorsPosition", TrNone, QString()},
        {kRights, Str, "rights", "Rights", "IPTC", "dc:rights", TrNone, QString()},
        {kCredit, Str, "Credit", "Credit", "IPTC", "photoshop:Credit", TrNone, QString()},
        {kDescription, Str, "description",
         "Description", "IPTC", "dc:description", TrNone, QString()},
        {kCaptionWriter, Str, "CaptionWriter",
         "Caption Writer", "IPTC", "photoshop:CaptionWriter", TrNone, QString()},
        {kCity, Str, "City", "City", "IPTC", "photoshop:City", TrNone, QString()},
        {kState, Str, "State", "State", "IPTC", "photoshop:State", TrNone, QString()},
        {kCountry, Str, "Country", "Country", "IPTC", "photoshop:Country", TrNone, QString()},
        {kCountryCode, Str, "CountryCode",
         "Country Code", "IPTC", "Iptc4xmpCore:CountryCode", TrNone, QString()},
        {kHeadline, Str, "Headline", "Headline", "IPTC", "photoshop:Headline", TrNone, QString()},
        {kInstructions, Str, "Instructions",
         "Instructions", "IPTC", "photoshop:Instructions", TrNone, QString()},
        {kTransmissionReference, Str, "TransmissionReference",
         "Transmission Reference", "IPTC", "photoshop:TransmissionReference", TrNone, QString()},
        {kSource, Str, "Source", "Source", "IPTC", "photoshop:Source", TrNone, QString()},
        {kSubject, Str, "subject", "Subject", "IPTC", "dc:subject", TrNone, QString()},
        {kCiAdrCity, Str, "CiAdrCity",
         "Photographer's Address: City", "IPTC", "Iptc4xmpCore:CiAdrCity", TrNone, QString()},
        {kCiAdrCtry, Str, "CiAdrCtry",
         "Photographer's Address: Country", "IPTC", "Iptc4xmpCore:CiAdrCtry", TrNone, QString()},
        {kCiAdrExtadr, Str, "CiAdrExtadr",
         "Photographer's Address: Address 2", "IPTC", "Iptc4xmpCore:CiAdrExtadr",
         TrNone, QString()},
        {kCiAdrPcode, Str, "CiAdrPcode",
         "Photographer's Address: Address", "IPTC", "Iptc4xmpCore:CiAdrPcode", TrNone, QString()},
        {kCiAdrRegion, Str, "CiAdrRegion",
         "Photographer's Address: Region", "IPTC", "Iptc4xmpCore:CiAdrRegion", TrNone, QString()},
        {kCiEmailWork, Str, "CiEmailWork",
         "Photographer's Contact: Email", "IPTC", "Iptc4xmpCore:CiEmailWork", TrNone, QString()},
        {kCiTelWork, Str, "CiTelWork",
         "Photographer's Contact: Phone", "IPTC", "Iptc4xmpCore:CiTelWork", TrNone, QString()},
        {kCiUrlWork, Str, "CiUrlWork",
         "Photographer's Contact: Website", "IPTC", "Iptc4xmpCore:CiUrlWork", TrNone, QString()},
        {kUsageTerms, Str, "UsageTerms",
         "Usage Terms", "IPTC", "xmpRights:UsageTerms", TrNone, QString()},
        {kLocation, Str, "Location",
         "Location", "IPTC", "Iptc4xmpCore:Location", TrNone, QString()},
        {kSubjectCode, Str, "SubjectCode",
         "Subject Code", "IPTC", "Iptc4xmpCore:SubjectCode", TrNone, QString()},
        {kScene, Str, "Scene", "Scene", "IPTC", "Iptc4xmpCore:Scene", TrNone, QString()},
        {kIntellectualGenre, Str, "IntellectualGenre",
         "Intellectual Genre", "IPTC", "Iptc4xmpCore:IntellectualGenre", TrNone, QString()},
    };
    constexpr int kIptcFlags = OptGlobal | OptNotLayered | 0x4;
    registerRows(iptcRows, int(std::size(iptcRows)), kIptcFlags);
}

void ExifList::registerLaterFields()
{
    // Colour filter array, sub-second times and the EXIF image size.
    const FieldRow laterRows[] = {
        {kCFAPatternColumns, Int, "CFAPatternColumns",
         "CFA Pattern Columns Dimension", "EXIF", "exif:CFAPatternColumns", TrNone, 0},
        {kCFAPatternRows, Int, "CFAPatternRows",
         "CFA Pattern Rows Dimension", "EXIF", "exif:CFAPatternRows", TrNone, 0},
        {kCFAPatternValues, Str, "CFAPatternValues",
         "CFA Pattern Values (tiff/ep)", "EXIF", "exif:CFAPatternValues", TrNone, QString()},
        {kCFAPattern, Str, "CFAPattern",
         "CFA Pattern (exif)", "EXIF", "exif:CFAPattern", TrNone, QString()},
        {kTIFFTAG_SUBSECTIME, Str, "TIFFTAG_SUBSECTIME",
         "Sub Second Time", "EXIF", "exif:SubSecTime", TrDisplay, QStringLiteral("000")},
        {kTIFFTAG_SUBSECTIMEORIGINAL, Str, "TIFFTAG_SUBSECTIMEORIGINAL",
         "Sub Second Time Original", "EXIF", "exif:SubSecTimeOriginal",
         TrDisplay, QStringLiteral("000")},
        {kTIFFTAG_SUBSECTIMEDIGITIZED, Str, "TIFFTAG_SUBSECTIMEDIGITIZED",
         "Sub Second Time Digitized", "EXIF", "exif:SubSecTimeDigitized",
         TrDisplay, QStringLiteral("000")},
        {kTIFFTAG_EWIDTH, Int, "TIFFTAG_EWIDTH",
         "TIFFTAG_EWIDTH", "", "EXIF Width", TrDescription, 0},
        {kTIFFTAG_EHEIGHT, Int, "TIFFTAG_EHEIGHT",
         "TIFFTAG_EHEIGHT", "", "EXIF Height", TrDescription, 0},
        // The photographer's name (IFD0 Artist), carried beside the copyright.
        {kTIFFTAG_ARTIST, Str, "TIFFTAG_ARTIST",
         "Artist", "EXIF", "tiff:Artist", TrDisplayGroup, QString()},
    };
    registerRows(laterRows, int(std::size(laterRows)), 0);
}

void ExifList::registerGpsFields()
{
    const float2Array coordinateArray(3, 1); // degrees, minutes, seconds
    int2Array versionArray(4, 1);
    versionArray.set(0, 3, 2); // version 0.0.0.2
    const int2Array measureModeArray(1, 1);
    const QVariant coordinate = QVariant::fromValue(coordinateArray);
    const QVariant version = QVariant::fromValue(versionArray);
    const QVariant measureMode = QVariant::fromValue(measureModeArray);

    const FieldRow gpsRows[] = {
        {kGPSVersionID, Var, "GPSVersionID",
         "GPS Version", "GPS", "exif:GPSVersionID", TrDisplay, version},
        {kGPSLatitudeRef, Str, "GPSLatitudeRef",
         "GPS Latitude Ref", "GPS", "exif:GPSLatitudeRef", TrDisplay, QStringLiteral(" ")},
        {kGPSLatitude, Var, "GPSLatitude",
         "GPS Latitude", "GPS", "exif:GPSLatitude", TrDisplay, coordinate},
        {kGPSLatitudeRAT, Str, "GPSLatitudeRAT",
         "GPS Latitude", "GPS", "exif:GPSLatitude", TrDisplay, QString()},
        {kGPSLongitudeRef, Str, "GPSLongitudeRef",
         "GPS Longitude Ref", "GPS", "exif:GPSLongitudeRef", TrDisplay, QStringLiteral(" ")},
        {kGPSLongitude, Var, "GPSLongitude",
         "GPS Longitude", "GPS", "exif:GPSLongitude", TrDisplay, coordinate},
        {kGPSLongitudeRAT, Str, "GPSLongitudeRAT",
         "GPS Longitude", "GPS", "exif:GPSLongitude", TrDisplay, QString()},
        {kGPSAltitudeRef, Int, "GPSAltitudeRef",
         "GPS Altitude Ref", "GPS", "exif:GPSAltitudeRef", TrDisplay, 0},
        {kGPSAltitude, Var, "GPSAltitude",
         "GPS Altitude", "GPS", "exif:GPSAltitude", TrDisplay, coordinate},
        {kGPSAltitudeRAT, Str, "GPSAltitudeRAT",
         "GPS Altitude", "GPS", "exif:GPSAltitude", TrDisplay, QString()},
        {kGPSTimeStamp, Str, "GPSTimeStamp",
         "GPS Time", "GPS", "GPS Timestamp from EXIF", TrDisplay | TrDescription, QString()},
        {kGPSSatellites, Str, "GPSSatellites",
         "GPS Satellites", "GPS", "exif:GPSSatellites", TrDisplay, QString()},
        {kGPSStatus, Str, "GPSStatus",
         "GPS Status", "GPS", "exif:GPSStatus", TrDisplay, QStringLiteral(" ")},
        {kGPSMeasureMode, Var, "GPSMeasureMode",
         "GPS Measure Mode", "GPS", "exif:GPSMeasureMode", TrDisplay, measureMode},
        {kGPSDateStamp, Str, "GPSDateStamp",
         "GPS Date", "GPS", "GPS Date", TrDisplay | TrDescription, QString()},
        {kGPSMapDatum, Str, "GPSMapDatum",
         "GPS Geodetic Survey Data", "GPS", "exif:GPSMapDatum", TrDisplay, QString()},
        {kGPSAreaInformation, Str, "GPSAreaInformation",
         "Name of the GPS Area", "GPS", "exif:GPSAreaInformation", TrDisplay, QString()},
        {kGPSProcessingMethod, Str, "GPSProcessingMethod",
         "Name of the method used for detecting location", "GPS", "exif:GPSProcessingMethod",
         TrDisplay, QString()},
    };
    registerRows(gpsRows, int(std::size(gpsRows)), 0);
}

bool ExifList::isValidUtf8(const char* bytes, int length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    int i = 0;
    while (i < length) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int follow = 0;
        quint32 code = 0;
        quint32 least = 0;
        if ((c & 0xE0) == 0xC0) {
            follow = 1, code = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2, code = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3, code = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (length - i <= follow)
            return false;
        for (int k = 1; k <= follow; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point
        // are not UTF-8 a writer produces.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return true;
}

QString ExifList::textFromBytes(const char* bytes, int length)
{
    if (length <= 0)
        return QString();
    return isValidUtf8(bytes, length) ? QString::fromUtf8(bytes, length) : QString::fromLatin1(bytes, length);
}

QString ExifList::characterCodedText(const QByteArray& bytes, bool bigEndian)
{
    if (bytes.size() < 8)
        return textFromBytes(bytes.constData(), bytes.size()).section(QLatin1Char('\0'), 0, 0);
    const QByteArray code = bytes.left(8);
    QByteArray rest = bytes.mid(8);
    if (code == QByteArray("UNICODE\0", 8)) {
        QString text;
        for (int i = 0; i + 1 < rest.size(); i += 2) {
            const ushort unit = bigEndian ? ushort(uchar(rest[i]) << 8 | uchar(rest[i + 1]))
                                          : ushort(uchar(rest[i + 1]) << 8 | uchar(rest[i]));
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
        return text;
    }
    const int zero = rest.indexOf('\0');
    if (zero >= 0)
        rest.truncate(zero);
    return textFromBytes(rest.constData(), rest.size());
}

QByteArray ExifList::characterCodedBytes(const QString& text, bool bigEndian)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return QByteArray("ASCII\0\0\0", 8) + text.toLatin1();
    QByteArray bytes("UNICODE\0", 8);
    for (const QChar c : text) {
        const ushort unit = c.unicode();
        bytes.append(char(bigEndian ? unit >> 8 : unit & 0xff));
        bytes.append(char(bigEndian ? unit & 0xff : unit >> 8));
    }
    return bytes;
}
