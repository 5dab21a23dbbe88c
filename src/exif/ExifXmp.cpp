// The EXIF fields as standard tiff: and exif: XMP properties: the packet in
// which the catalog keeps an image's EXIF facts, and the properties added
// to sidecars and output files. Each field's property is its description
// in the field table; a rational's value and its exact text share one.
#include "exif/ExifList.h"

#include "options/XmpNamespaces.h"

#include <QDebug>

namespace {

// Written in this order; the rationals as their exact text.
const char* const kWrittenFields[] = {
    "TIFFTAG_MODEL",          "TIFFTAG_MAKE",          "TIFFTAG_SOFTWARE",
    "TIFFTAG_IMAGEWIDTH",     "TIFFTAG_IMAGELENGTH",   "TIFFTAG_EXPOSUREPROGRAM",
    "TIFFTAG_METERINGMODE",   "TIFFTAG_LIGHT",         "TIFFTAG_FOCALUNIT",
    "TIFFTAG_EXPMODE",        "TIFFTAG_WBMODE",        "TIFFTAG_FL35",
    "TIFFTAG_CAPT",           "TIFFTAG_CONT",          "TIFFTAG_SAT",
    "TIFFTAG_SHARP",          "TIFFTAG_DIST",          "TIFFTAG_ISO",
    "TIFFTAG_FLASH",          "TIFFTAG_MAXAPERTURERAT", "TIFFTAG_APERTURERAT",
    "TIFFTAG_SHUTTERRAT",     "TIFFTAG_BRIGHTNESSRAT", "TIFFTAG_EXPOSEURETIMERAT",
    "TIFFTAG_FNUMBERRAT",     "TIFFTAG_EXPOSUREBIASRAT", "TIFFTAG_FOCALLENGTHRAT",
    "TIFFTAG_XRESOLUTIONRAT", "TIFFTAG_YRESOLUTIONRAT", "TIFFTAG_RESOLUTIONUNIT",
};

// Written only when the list holds the pattern's values.
const char* const kCfaFields[] = {"CFAPatternValues", "CFAPatternRows", "CFAPatternColumns"};

const char* const kTextFields[] = {
    "TIFFTAG_MODEL", "TIFFTAG_MAKE", "TIFFTAG_SOFTWARE",
};

const char* const kNumberFields[] = {
    "TIFFTAG_IMAGEWIDTH", "TIFFTAG_IMAGELENGTH", "TIFFTAG_EXPOSUREPROGRAM", "TIFFTAG_METERINGMODE",
    "TIFFTAG_LIGHT",      "TIFFTAG_FOCALUNIT",   "TIFFTAG_EXPMODE",         "TIFFTAG_WBMODE",
    "TIFFTAG_FL35",       "TIFFTAG_CAPT",        "TIFFTAG_CONT",            "TIFFTAG_SAT",
    "TIFFTAG_SHARP",      "TIFFTAG_DIST",        "TIFFTAG_ISO",
    "TIFFTAG_RESOLUTIONUNIT", "TIFFTAG_ORIENTATION",
};

// Fields whose property other programs spell as the XMP standard does, where
// the field table keeps the spelling our packets are written with: the
// standard one is read when ours is absent. The standard ISO property is an
// ordered array, whose first item is the rating.
struct StandardSpelling
{
    const char* field;
    const char* path;
};
const StandardSpelling kStandardNumbers[] = {{"TIFFTAG_ISO", "exif:ISOSpeedRatings[1]"}};
const StandardSpelling kStandardRationals[] = {{"TIFFTAG_FNUMBER", "exif:FNumber"}};
const StandardSpelling kStandardRationalTexts[] = {{"TIFFTAG_FNUMBERRAT", "exif:FNumber"}};

// Whether the packet holds the field's property under the field table's
// spelling.
bool holdsProperty(const ExifList& list, TXMPMeta<XQString>& meta, const char* field)
{
    XQString ignored;
    return BaseOptionList::readXmpTag(meta, list.getDescription(QString::fromLatin1(field)), ignored);
}

// The members of the standard exif:Flash struct and their bits in the EXIF
// Flash value.
struct FlashMember
{
    const char* name;
    int shift;
    bool flag; // a Boolean member; otherwise a two-bit number
};
const FlashMember kFlashMembers[] = {
    {"Fired", 0, true}, {"Return", 1, false}, {"Mode", 3, false},
    {"Function", 5, true}, {"RedEyeMode", 6, true},
};

// The flash field from exif:Flash: a number as our packets write it, or
// the standard struct, whose members make up the value; a struct without
// any member leaves the field as it is.
void readFlash(ExifList& list, TXMPMeta<XQString>& meta)
{
    const QByteArray ns = xmpSchemaForPrefix(QStringLiteral("exif")).toUtf8();
    XQString text;
    XMP_OptionBits bits = 0;
    if (ns.isEmpty() || !meta.GetProperty(ns.constData(), "Flash", &text, &bits))
        return;
    if (!(bits & kXMP_PropCompositeMask)) {
        // 0 for a text that is no number from 0 to 65535.
        list.setInt(QStringLiteral("TIFFTAG_FLASH"), 0, text.toUShort());
        return;
    }
    if (!(bits & kXMP_PropValueIsStruct))
        return;
    int value = 0;
    bool found = false;
    for (const FlashMember& member : kFlashMembers) {
        XQString path;
        TXMPUtils<XQString>::ComposeStructFieldPath(ns.constData(), "Flash", ns.constData(),
                                                    member.name, &path);
        XQString memberText;
        if (!meta.GetProperty(ns.constData(), path.c_str(), &memberText, nullptr))
            continue;
        found = true;
        const QString trimmed = memberText.trimmed();
        const int memberValue = member.flag
            ? (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ? 1 : 0)
            : (trimmed.toInt() & 3);
        value |= memberValue << member.shift;
    }
    if (found)
        list.setInt(QStringLiteral("TIFFTAG_FLASH"), 0, value);
}

// Each value field is read with its rational text from the same property.
const char* const kRationalValueFields[] = {
    "TIFFTAG_FOCALX",        "TIFFTAG_FOCALY",      "TIFFTAG_MAXAPERTURE", "TIFFTAG_APERTURE",
    "TIFFTAG_SHUTTER",       "TIFFTAG_BRIGHTNESS",  "TIFFTAG_EXPOSEURETIME", "TIFFTAG_FNUMBER",
    "TIFFTAG_EXPOSUREBIAS",  "TIFFTAG_FOCALLENGTH", "TIFFTAG_XRESOLUTION", "TIFFTAG_YRESOLUTION",
};

const char* const kRationalTextFields[] = {
    "TIFFTAG_FOCALXRAT",       "TIFFTAG_FOCALYRAT",         "TIFFTAG_MAXAPERTURERAT",
    "TIFFTAG_APERTURERAT",     "TIFFTAG_SHUTTERRAT",        "TIFFTAG_BRIGHTNESSRAT",
    "TIFFTAG_EXPOSEURETIMERAT", "TIFFTAG_FNUMBERRAT",       "TIFFTAG_EXPOSUREBIASRAT",
    "TIFFTAG_FOCALLENGTHRAT",  "TIFFTAG_XRESOLUTIONRAT",    "TIFFTAG_YRESOLUTIONRAT",
};

} // namespace

bool ExifList::encodeStandardXMP(TXMPMeta<XQString>& meta)
{
    for (const char* field : kWrittenFields)
        writeStdXmpTag(meta, field, nullptr);
    bool holdsPattern = false;
    getString(kCFAPatternValues, 0, holdsPattern);
    if (holdsPattern) {
        for (const char* field : kCfaFields)
            writeStdXmpTag(meta, field, nullptr);
    }
    return true;
}

bool ExifList::encodeXMP(XQString& text)
{
    text = XQString();
    try {
        TXMPMeta<XQString> meta;
        registerXMP(meta);
        encodeStandardXMP(meta);
        meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        return true;
    } catch (const XMP_Error& e) {
        qDebug().noquote() << QStringLiteral("ExifList::encodeXMP:  XMP Error: %1, %2")
                                  .arg(e.GetID())
                                  .arg(QString::fromUtf8(e.GetErrMsg()));
    } catch (...) {
        qDebug() << "ExifList::encodeXMP:  Unknown XMP Error.";
    }
    return false;
}

bool ExifList::decodeXMP(const XQString& text)
{
    try {
        // The namespaces are registered before the packet is parsed, so that
        // its prefixes resolve.
        TXMPMeta<XQString> meta;
        registerXMP(meta);
        const QByteArray utf8 = text.toUtf8();
        meta.ParseFromBuffer(utf8.constData(), XMP_StringLen(utf8.size()));

        for (const char* field : kTextFields)
            readXmpStringTag(meta, field, nullptr);
        for (const char* field : kNumberFields)
            readXmpUShortTag(meta, field, nullptr);
        for (const char* field : kRationalValueFields)
            readXmpRationalTag(meta, field, nullptr);
        for (const char* field : kRationalTextFields)
            readXmpStringTag(meta, field, nullptr);
        for (const StandardSpelling& standard : kStandardNumbers) {
            if (!holdsProperty(*this, meta, standard.field))
                readXmpUShortTag(meta, standard.field, standard.path);
        }
        for (const StandardSpelling& standard : kStandardRationals) {
            if (!holdsProperty(*this, meta, standard.field))
                readXmpRationalTag(meta, standard.field, standard.path);
        }
        for (const StandardSpelling& standard : kStandardRationalTexts) {
            if (!holdsProperty(*this, meta, standard.field))
                readXmpStringTag(meta, standard.field, standard.path);
        }
        readFlash(*this, meta);
        readXmpStringTag(meta, "CFAPatternValues", nullptr);
        readXmpUShortTag(meta, "CFAPatternRows", nullptr);
        readXmpUShortTag(meta, "CFAPatternColumns", nullptr);
        return true;
    } catch (const XMP_Error& e) {
        qDebug().noquote() << QStringLiteral("ExifList::decodeXMP:  XMP Error: %1, %2")
                                  .arg(e.GetID())
                                  .arg(QString::fromUtf8(e.GetErrMsg()));
    } catch (...) {
        qDebug() << "ExifList::decodeXMP:  Unknown Error.";
    }
    return false;
}
