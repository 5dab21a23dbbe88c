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
    "TIFFTAG_SHARP",      "TIFFTAG_DIST",        "TIFFTAG_ISO",             "TIFFTAG_FLASH",
    "TIFFTAG_RESOLUTIONUNIT", "TIFFTAG_ORIENTATION",
};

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
