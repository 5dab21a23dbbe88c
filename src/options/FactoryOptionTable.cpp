#include "options/FactoryOptionTable.h"

#include "options/Array2D.h"
#include "options/OptionList.h"

#include <QObject>

#include <atomic>

namespace {

std::atomic<PluginOptionsHook::Registration> s_pluginRegistration{nullptr};

// The identity curves: one row per curve, two points (0, 0) and
// (65535, 65535), full input and output range, gamma 1.0.
enum CurveValue { CurvePoints, CurveCoordinates, CurveGammas, CurveLowLevels, CurveHighLevels };

QVariant curveValue(CurveValue which)
{
    constexpr int kCurves = 4;
    constexpr int kPointRoom = 20;
    switch (which) {
    case CurvePoints:
    case CurveLowLevels:
    case CurveHighLevels: {
        const quint16 cell = which == CurvePoints ? 2 : which == CurveLowLevels ? 0 : 65535;
        int2Array array(kCurves, 1);
        for (int curve = 0; curve < kCurves; ++curve)
            array.set(0, curve, cell);
        return QVariant::fromValue(array);
    }
    case CurveCoordinates: {
        int2Array array(kCurves, kPointRoom);
        for (int curve = 0; curve < kCurves; ++curve)
            array.set(1, curve, 65535);
        return QVariant::fromValue(array);
    }
    case CurveGammas: {
        float2Array array(kCurves, 1);
        for (int curve = 0; curve < kCurves; ++curve)
            array.set(0, curve, 1.0);
        return QVariant::fromValue(array);
    }
    }
    return QVariant();
}

// A row's default or zero value; its kind is the option's type.
struct Value
{
    enum Kind { Int, Real, Boolean, Text, Curve };
    Kind kind;
    double number;
    const char* text;
};

constexpr Value Int(int value)
{
    return {Value::Int, double(value), nullptr};
}
constexpr Value Real(double value)
{
    return {Value::Real, value, nullptr};
}
constexpr Value Boolean(bool value)
{
    return {Value::Boolean, value ? 1.0 : 0.0, nullptr};
}
constexpr Value Text(const char* value)
{
    return {Value::Text, 0.0, value};
}
constexpr Value Curve(CurveValue which)
{
    return {Value::Curve, double(which), nullptr};
}

// Texts registered as they stand instead of translated: bookkeeping labels
// and XMP paths, which must read the same in every language.
enum Kept : unsigned {
    KeepDisplayName = 0x1,
    KeepDescription = 0x2,
    KeepBoth = KeepDisplayName | KeepDescription,
};

struct Row
{
    int id;
    const char* name;
    const char* displayName;
    const char* group;
    const char* description;
    Value defaultValue;
    Value zeroValue;
    unsigned flags;
    const char* step;
    unsigned kept = 0;
};

// The id constant and the option name come from one spelling.
#define OPTION(name) FactoryOption::name, #name

constexpr char kNoGroup[] = "nogroup";
constexpr char kColorManagement[] = "Color Management";
constexpr char kColorProfiling[] = "Color Profiling";
constexpr char kWhiteBalance[] = "White Balance";
constexpr char kExposure[] = "Exposure";
constexpr char kPerfectlyClear[] = "Perfectly Clear";
constexpr char kColorBalance[] = "Color Balance";
constexpr char kLayers[] = "Layers";
constexpr char kSelectiveColor[] = "Selective Color";
constexpr char kCurves[] = "Curves";
constexpr char kRedeye[] = "Redeye";
constexpr char kSharpening[] = "Sharpening";
constexpr char kNoiseNinja[] = "Noise Ninja";
constexpr char kPfcNoise[] = "Perfectly Clear Noise Removal";
constexpr char kRawNoise[] = "RAW Noise";
constexpr char kLocalContrast[] = "Local Contrast";
constexpr char kRotation[] = "Rotation";
constexpr char kCrop[] = "Crop";
constexpr char kLensCorrection[] = "Lens Correction";
constexpr char kMirror[] = "Mirror";
constexpr char kIptc[] = "IPTC";
constexpr char kMetadata[] = "Metadata";
constexpr char kGps[] = "GPS";

constexpr char kKeywordListHelp[] =
    "<h3>Keyword List</h3><p>Shows keywords from all selected versions.</p><p>Keywords in "
    "<font color='#8DB98D'>green</font> are applied to only the active version.</p><p>Keywords "
    "in <font color='#BC8B8D'>red</font> are applied to only some of the selected versions.</p>";

// Every built-in option, in registration order: the order of the tables'
// slots, in which tables and lists are walked.
const Row kRows[] = {
    {OPTION(optionchanged), "optionchanged", kNoGroup, "Description", Boolean(false),
     Boolean(false), 0xc, ""},
    {OPTION(hasSettings), "hasSettings", kNoGroup, "Description", Boolean(false), Boolean(false),
     0xc, ""},
    {OPTION(metaDirty), "metaDirty", kNoGroup, "Description", Boolean(false), Boolean(false), 0xc,
     ""},
    // The single-precision 8.2 widened to double, not the double 8.2.
    {OPTION(version), "version", kNoGroup, "Version", Real(double(8.2f)), Real(double(8.2f)),
     0x4004, ""},

    {OPTION(colormode), "Color Management Mode", kColorManagement,
     "Color Management Mode:<br>None = Linear<br>ICC Profiled mode = ICC Working space proofed "
     "per your monitor profile(Recommended)",
     Int(1), Int(1), 0x81800, "CameraRgbToWorkingspace_Rendered"},
    {OPTION(workingspace), "Working Space", kColorManagement,
     "Color space used internally.<br> Images will be tagged and saved in this color space.",
     Int(2), Int(2), 0x81800, "LabToRgb"},

    {OPTION(whiteauto), "Enable Auto White Balance", kWhiteBalance,
     "Enable alternate white balance", Boolean(false), Boolean(false), 0x1000, "WhiteBalance"},
    {OPTION(whitetype), "White Balance Preset", kWhiteBalance, "Alternate white balance setting",
     Int(8), Int(8), 0x1000, "WhiteBalance"},
    {OPTION(lwhitetype), "lwhitetype", kWhiteBalance, "Description", Int(8), Int(8), 0x4004,
     "WhiteBalance", KeepBoth},
    {OPTION(lmr), "Red Gain", kWhiteBalance, "Last WB R gain", Real(1.0), Real(1.0), 0x84004,
     "WhiteBalance", KeepBoth},
    {OPTION(lmb), "Blue Gain", kWhiteBalance, "Last WB B Gain", Real(1.0), Real(1.0), 0x84004,
     "WhiteBalance", KeepBoth},
    {OPTION(whitered), "Red", kWhiteBalance, "Red Component of White Point", Int(65384),
     Int(65384), 0x85000, "WhiteBalance", KeepBoth},
    {OPTION(whitegreen), "Green", kWhiteBalance, "Green Component of White Point", Int(65384),
     Int(65384), 0x85000, "WhiteBalance", KeepBoth},
    {OPTION(whiteblue), "Blue", kWhiteBalance, "Blue Component of White Point", Int(65384),
     Int(65384), 0x85000, "WhiteBalance", KeepBoth},
    {OPTION(whiteowbr), "Click B/R", kWhiteBalance, "Original B/R Gain for click", Real(0.0),
     Real(0.0), 0x85000, "WhiteBalance", KeepBoth},
    {OPTION(whiteowbb), "Click B/G", kWhiteBalance, "Original B/G Gain for click", Real(0.0),
     Real(0.0), 0x85000, "WhiteBalance", KeepBoth},

    {OPTION(autolevel), "Auto-Level", kExposure, "Autoleveling", Boolean(false), Boolean(false),
     0x81800, "AutoLevel"},
    {OPTION(shadowval), "Auto-Level Shadow Value", kExposure, "Shadow clip percentage", Real(0.2),
     Real(0.2), 0x81800, "AutoLevel"},
    {OPTION(highlightval), "Auto-Level Highlight Value", kExposure, "Highlight clip percentage",
     Real(0.2), Real(0.2), 0x81800, "AutoLevel"},
    {OPTION(exposureval), "Exposure Adjustment", kExposure, "Exposure Value", Real(0.0),
     Real(0.0), 0x1000, "Exposure"},
    {OPTION(highlightrecval), "Highlight Recovery Value", kExposure, "Highlight Recovery value",
     Int(0), Int(0), 0x1000, "Highlights"},
    {OPTION(highlightrecthresh), "Highlight Recovery Threshold", kExposure,
     "Highlight recovery threshold<br>Adjust HR algorithm to account for camera variance.",
     Int(0), Int(0), 0x1000, "Exposure"},
    {OPTION(blackPoint), "Black Point", kExposure, "Black Point", Real(0.0), Real(0.0), 0x1000,
     "Exposure"},
    {OPTION(fillamount), "Fill Light Value", kExposure, "Strength of the fill light", Real(0.0),
     Real(0.0), 0x1000, "FillLight"},
    {OPTION(fillrange), "Fill Light Range", kExposure, "Range of the effect of the fill light.",
     Real(0.25), Real(0.25), 0x1000, "FillLight"},

    {OPTION(autorotate), "Auto Rotate", kRotation, "Image Rotation", Int(0), Int(0), 0x806, ""},
    {OPTION(rotateangle), "Rotate Angle", kRotation, "Free Rotation", Real(0.0), Real(0.0),
     0x9800, "SpatialDistortion"},

    {OPTION(sharpensense), "Sensitivity", kSharpening,
     "Determines the threshold for sharpening edges", Int(6), Int(6), 0x1080, "Sharpen"},
    {OPTION(newsharpen), "Sharpening Level", kSharpening, "Amount of sharpening", Int(100), Int(0),
     0x1080, "Sharpen"},
    {OPTION(sharpenon), "Sharpening", kSharpening, "Perform image sharpening", Boolean(false),
     Boolean(false), 0x1080, "Sharpen"},

    {OPTION(bnn_enabled), "Noise Ninja", kNoiseNinja, "Enable Noise Ninja", Boolean(false),
     Boolean(false), 0x9080, "NoiseNinja"},
    {OPTION(bnn_auto), "Auto Profile", kNoiseNinja,
     "Automatically create a profile for the image.<br>The profile is NOT saved.",
     Boolean(false), Boolean(false), 0x9880, "NoiseNinja"},
    {OPTION(bnn_profile), "Profile Name", kNoiseNinja,
     "Name of the noise profile to use (if Auto Profile is off).", Text(""), Text(""), 0x880,
     "NoiseNinja"},
    {OPTION(bnn_currentprofile), "noiseninja", kNoiseNinja, "", Text(""), Text(""), 0x4804,
     "NoiseNinja", KeepDescription},
    {OPTION(bnn_turbo), "Turbo Mode", kNoiseNinja,
     "Enable Turbo Mode.<br>A faster processing mode that results in a slightly lower quality "
     "result.",
     Boolean(true), Boolean(true), 0x9080, "NoiseNinja"},
    {OPTION(bnn_coarse), "Coarse Processing", kNoiseNinja, "Enable coarse noise processing.",
     Boolean(false), Boolean(false), 0x9080, "NoiseNinja"},
    {OPTION(bnn_lstrength), "Luma Strength", kNoiseNinja, "Luma Strength", Real(10.0),
     Real(10.0), 0x9080, "NoiseNinja"},
    {OPTION(bnn_lsmooth), "Luma Smoothness", kNoiseNinja, "Luma Smoothness", Real(10.0),
     Real(10.0), 0x9080, "NoiseNinja"},
    {OPTION(bnn_lcontrast), "Luma Contrast", kNoiseNinja, "Luma Contrast", Real(10.0),
     Real(10.0), 0x9080, "NoiseNinja"},
    {OPTION(bnn_cstrength), "Chroma Strength", kNoiseNinja, "Chroma Strength", Real(10.0),
     Real(10.0), 0x9080, "NoiseNinja"},
    {OPTION(bnn_csmooth), "Chroma Smoothness", kNoiseNinja, "Chroma Smoothness", Real(10.0),
     Real(10.0), 0x9080, "NoiseNinja"},
    {OPTION(bnn_ccontrast), "Chroma Contrast", kNoiseNinja, "Chroma Contrast", Real(10.0),
     Real(10.0), 0x1080, "NoiseNinja"},
    {OPTION(bnn_usmamount), "Unsharp Mask Amount", kNoiseNinja, "Unsharp Mask Amount", Real(0.0),
     Real(0.0), 0x9080, "NoiseNinja"},
    {OPTION(bnn_usmradius), "Unsharp Mask Radius", kNoiseNinja, "Unsharp Mask Radius", Real(1.2),
     Real(1.2), 0x9080, "NoiseNinja"},

    {OPTION(pcenabled), "Perfectly Clear", kPerfectlyClear, "Enable Perfectly Clear",
     Boolean(false), Boolean(false), 0x1000, "PerfectlyClear"},
    {OPTION(pctintmeta), "Perfectly Clear Tint Control", kPerfectlyClear,
     "Automatic tint correction", Int(2), Int(2), 0x81000, "PerfectlyClear"},

    {OPTION(PCNOn), "Enable Noise Removal", kPfcNoise, "Enable Perfectly Clear Noise Removal",
     Boolean(false), Boolean(false), 0x9080, "AthentechPFCNoise"},
    {OPTION(PCNPreset), "Preset", kPfcNoise, "The preset of noise removal", Int(0), Int(0),
     0x9080, "AthentechPFCNoise"},
    {OPTION(PCNStrength), "Strength", kPfcNoise, "The reduction of noise", Int(60), Int(60),
     0x9080, "AthentechPFCNoise"},
    {OPTION(PCNDetail), "Details", kPfcNoise, "The clarity of edge", Int(10), Int(10), 0x9080,
     "AthentechPFCNoise"},

    {OPTION(red), "Red Level", kColorBalance, "Red", Int(0), Int(0), 0x1000, "Color"},
    {OPTION(green), "Green Level", kColorBalance, "Green", Int(0), Int(0), 0x1000, "Color"},
    {OPTION(blue), "Blue Level", kColorBalance, "Blue", Int(0), Int(0), 0x1000, "Color"},
    {OPTION(sat), "Saturation", kColorBalance, "Saturation", Int(0), Int(0), 0x1000, "Color"},
    {OPTION(cont), "Contrast", kExposure, "Contrast", Int(0), Int(0), 0x1000, "Exposure"},
    {OPTION(hue), "Hue", kColorBalance, "Hue", Int(0), Int(0), 0x1000, "Color"},
    {OPTION(vibe), "Vibrance", kColorBalance, "Vibrance", Int(0), Int(0), 0x1000, "Color"},
    {OPTION(useHSL), "Use HSL", kColorBalance, "Use the HSL color space.", Boolean(false),
     Boolean(false), 0x1000, "Color"},
    {OPTION(useHSV), "Use HSV", kColorBalance, "Use the HSV color space.", Boolean(true),
     Boolean(true), 0x1000, "Color"},

    {OPTION(invertRegions), "Invert Layers", kLayers,
     "Invert layer, applying settings outside the currently selected regions", Boolean(false),
     Boolean(false), 0x1000, ""},
    {OPTION(layerOpacity), "Layer Opacity", kLayers, "Transparency of the layer", Real(1.0),
     Real(1.0), 0x1000, "CloneLayer"},

    {OPTION(selective_color), "Color Correction", kSelectiveColor,
     "Selective Color Data Settings", Text(""), Text(""), 0x1000, "SelectiveColor"},

    {OPTION(curveson), "Apply Curves", kCurves, "Apply Curves", Boolean(false), Boolean(false),
     0x1000, "Curves"},
    {OPTION(curves_m_cn), "Curve Points", kCurves, "Number of curve points", Curve(CurvePoints),
     Curve(CurvePoints), 0x1000, "Curves"},
    {OPTION(curves_m_cy), "Curves Y Points", kCurves, "Curve Y points", Curve(CurveCoordinates),
     Curve(CurveCoordinates), 0x1000, "Curves"},
    {OPTION(curves_m_cx), "Curves X Points", kCurves, "Curve X points", Curve(CurveCoordinates),
     Curve(CurveCoordinates), 0x1000, "Curves"},
    {OPTION(curves_m_imid), "Curves Gamma Points", kCurves, "Gamma points", Curve(CurveGammas),
     Curve(CurveGammas), 0x1000, "Curves"},
    {OPTION(curves_m_olo), "Curves Output Min Level", kCurves, "Output min level",
     Curve(CurveLowLevels), Curve(CurveLowLevels), 0x1000, "Curves"},
    {OPTION(curves_m_ilo), "Curves Input Min Level", kCurves, "Input min level",
     Curve(CurveLowLevels), Curve(CurveLowLevels), 0x1000, "Curves"},
    {OPTION(curves_m_ihi), "Curves Input Max Level", kCurves, "Input max level",
     Curve(CurveHighLevels), Curve(CurveHighLevels), 0x1000, "Curves"},
    {OPTION(curves_m_ohi), "Curves Output Max Level", kCurves, "Output max level",
     Curve(CurveHighLevels), Curve(CurveHighLevels), 0x1000, "Curves"},

    {OPTION(kelvin), "Color Temperature", kWhiteBalance, "Color Temperature", Int(5000),
     Int(5000), 0x81000, "WhiteBalance"},
    {OPTION(tint), "Color Tint", kWhiteBalance, "Color Tint", Int(0), Int(0), 0x81000,
     "WhiteBalance"},
    {OPTION(okelvin), "okelvin", kWhiteBalance, "Color Temperature", Int(5000), Int(5000),
     0x85000, "WhiteBalance", KeepBoth},
    {OPTION(otint), "otint", kWhiteBalance, "Color Tint", Int(0), Int(0), 0x85000,
     "WhiteBalance", KeepBoth},
    {OPTION(lkelvin), "lkelvin", kWhiteBalance, "Color Temperature", Int(5000), Int(5000),
     0x85000, "WhiteBalance", KeepBoth},
    {OPTION(ltint), "ltint", kWhiteBalance, "Color Tint", Int(0), Int(0), 0x85000,
     "WhiteBalance", KeepBoth},
    {OPTION(ckelvin), "ckelvin", kWhiteBalance, "Color Temperature", Int(5000), Int(5000),
     0x85000, "WhiteBalance", KeepBoth},
    {OPTION(ctint), "ctint", kWhiteBalance, "Color Tint", Int(0), Int(0), 0x85000,
     "WhiteBalance", KeepBoth},

    {OPTION(cropon), "Enable Cropping", kCrop, "Enable cropping", Boolean(false), Boolean(false),
     0x1800, "Crop"},
    {OPTION(croplocked), "Lock Aspect", kCrop, "Lock the current aspect ratio", Boolean(true),
     Boolean(true), 0x804, "Crop"},
    {OPTION(cropstyle), "Crop Type", kCrop, "Crop to pixel size or aspect ratio", Int(0), Int(0),
     0x1800, "Crop"},
    {OPTION(cropleft), "Crop Left", kCrop,
     "Location of the left side of the crop in resolution independent coordinates", Real(-1.0),
     Real(-1.0), 0x1800, "Crop"},
    {OPTION(croptop), "Crop Top", kCrop,
     "Location of the top of the crop in resolution independent coordinates", Real(-1.0),
     Real(-1.0), 0x1800, "Crop"},
    {OPTION(cropheight), "Crop Height", kCrop, "Height of the crop", Real(2.0), Real(1.0), 0x1800,
     "Crop"},
    {OPTION(cropwidth), "Crop Width", kCrop, "Width of the crop", Real(3.0), Real(1.0), 0x1800,
     "Crop"},
    {OPTION(cropdpi), "Pixels Per Unit", kCrop, "Crop pixels per unit", Real(-1.0), Real(-1.0),
     0x4804, "Crop"},
    {OPTION(cropstickydpi), "Pixels Per Unit", kCrop, "Crop pixels per unit", Real(-1.0),
     Real(-1.0), 0x4804, "Crop"},
    {OPTION(cropstickyx), "Crop Sticky X", kCrop, "", Real(-1.0), Real(-1.0), 0x1800, "Crop"},
    {OPTION(cropstickyy), "Crop Sticky Y", kCrop, "", Real(-1.0), Real(-1.0), 0x1800, "Crop"},
    {OPTION(cropmenuitem), "Crop Preset", kCrop, "Crop Menu Setting", Text(""), Text(""), 0x804,
     "Crop"},
    {OPTION(croppercent), "Crop Percentage", kCrop,
     "Percentage of image dimension covered by the long side of the crop", Real(1.0), Real(0.0),
     0x4804, "Crop", KeepBoth},

    // The descriptions of metadata fields are their XMP paths.
    {OPTION(Date), "Date", kIptc, "photoshop:DateCreated", Text(""), Text(""), 0x52804, "",
     KeepDescription},
    {OPTION(DigitizedDateTime), "Digitized Date", kIptc, "exif:DateTimeDigitized", Text(""),
     Text(""), 0x12804, "", KeepDescription},
    {OPTION(title), "Title", kIptc, "dc:title", Text(""), Text(""), 0x12804, "", KeepDescription},
    {OPTION(Priority), "Priority", kIptc, "photoshop:urgency", Text(""), Text(""), 0x12804, "",
     KeepDescription},
    {OPTION(Category), "Category", kIptc, "photoshop:Category", Text(""), Text(""), 0x32804, "",
     KeepDescription},
    {OPTION(SupplementalCategory), "Supp. Category", kIptc, "photoshop:SupplementalCategories",
     Text(""), Text(""), 0x32804, "", KeepDescription},
    {OPTION(creator), "Creator", kIptc, "dc:creator", Text(""), Text(""), 0x52804, "",
     KeepDescription},
    // Spelt as stored in existing catalogs and translations.
    {OPTION(AuthorsPosition), "Creators's Job Title", kIptc, "photoshop:AuthorsPosition",
     Text(""), Text(""), 0x12804, "", KeepDescription},
    {OPTION(rights), "Copyright", kIptc, "dc:rights", Text(""), Text(""), 0x52804, "",
     KeepDescription},
    {OPTION(Credit), "Credit", kIptc, "photoshop:Credit", Text(""), Text(""), 0x52804, "",
     KeepDescription},
    {OPTION(description), "Caption", kIptc, "dc:description", Text(""), Text(""), 0x12804, "",
     KeepDescription},
    {OPTION(CaptionWriter), "Caption Writer", kIptc, "photoshop:CaptionWriter", Text(""),
     Text(""), 0x12804, "", KeepDescription},
    {OPTION(City), "City", kIptc, "photoshop:City", Text(""), Text(""), 0x52804, "",
     KeepDescription},
    {OPTION(State), "State", kIptc, "photoshop:State", Text(""), Text(""), 0x52804, "",
     KeepDescription},
    {OPTION(Country), "Country", kIptc, "photoshop:Country", Text(""), Text(""), 0x52804, "",
     KeepDescription},
    {OPTION(CountryCode), "Country Code", kIptc, "Iptc4xmpCore:CountryCode", Text(""), Text(""),
     0x12804, "", KeepDescription},
    {OPTION(Headline), "Headline", kIptc, "photoshop:Headline", Text(""), Text(""), 0x12804, "",
     KeepDescription},
    {OPTION(Instructions), "Instructions", kIptc, "photoshop:Instructions", Text(""), Text(""),
     0x12804, "", KeepDescription},
    {OPTION(TransmissionReference), "Job ID", kIptc, "photoshop:TransmissionReference", Text(""),
     Text(""), 0x52804, "", KeepDescription},
    {OPTION(Source), "Source", kIptc, "photoshop:Source", Text(""), Text(""), 0x52804, "",
     KeepDescription},
    {OPTION(subject), "Subject", kIptc, "dc:subject", Text(""), Text(""), 0x12804, "",
     KeepDescription},
    {OPTION(IntellectualGenre), "Int. Genre", kIptc, "Iptc4xmpCore:IntellectualGenre", Text(""),
     Text(""), 0x52804, "", KeepDescription},
    {OPTION(CiAdrCity), "Creator's City", kIptc, "Iptc4xmpCore:CreatorContactInfo:CiAdrCity",
     Text(""), Text(""), 0x12804, "", KeepDescription},
    {OPTION(CiAdrCtry), "Creator's Country", kIptc, "Iptc4xmpCore:CreatorContactInfo:CiAdrCtry",
     Text(""), Text(""), 0x12804, "", KeepDescription},
    {OPTION(CiAdrExtadr), "Creator's Address", kIptc,
     "Iptc4xmpCore:CreatorContactInfo:CiAdrExtadr", Text(""), Text(""), 0x12804, "",
     KeepDescription},
    {OPTION(CiAdrPcode), "Creator's Postal Code", kIptc,
     "Iptc4xmpCore:CreatorContactInfo:CiAdrPcode", Text(""), Text(""), 0x12804, "",
     KeepDescription},
    {OPTION(CiAdrRegion), "Creator's State", kIptc,
     "Iptc4xmpCore:CreatorContactInfo:CiAdrRegion", Text(""), Text(""), 0x12804, "",
     KeepDescription},
    {OPTION(CiEmailWork), "Creator's Email", kIptc,
     "Iptc4xmpCore:CreatorContactInfo:CiEmailWork", Text(""), Text(""), 0x12804, "",
     KeepDescription},
    {OPTION(CiTelWork), "Creator's Phone", kIptc, "Iptc4xmpCore:CreatorContactInfo:CiTelWork",
     Text(""), Text(""), 0x12804, "", KeepDescription},
    {OPTION(CiUrlWork), "Creator's Website", kIptc, "Iptc4xmpCore:CreatorContactInfo:CiUrlWork",
     Text(""), Text(""), 0x12804, "", KeepDescription},
    {OPTION(UsageTerms), "Usage Terms", kIptc, "xmpRights:UsageTerms", Text(""), Text(""),
     0x52804, "", KeepDescription},
    {OPTION(Location), "Location", kIptc, "Iptc4xmpCore:Location", Text(""), Text(""), 0x52804,
     "", KeepDescription},
    {OPTION(SubjectCode), "Subject Code", kIptc, "Iptc4xmpCore:SubjectCode", Text(""), Text(""),
     0x52804, "", KeepDescription},
    {OPTION(Scene), "Scene", kIptc, "Iptc4xmpCore:Scene", Text(""), Text(""), 0x52804, "",
     KeepDescription},

    {OPTION(tag), "Pick", kMetadata, "Image has been tagged", Int(0), Int(0), 0x52804, ""},
    {OPTION(keywordlist), "Keyword List", kMetadata, kKeywordListHelp, Text(""), Text(""),
     0x72804, ""},
    {OPTION(rating), "Rating", kMetadata, "xap:Rating", Int(0), Int(0), 0x52804, "",
     KeepDescription},
    {OPTION(label), "Label", kMetadata, "xap:Label", Int(0), Int(0), 0x52804, "",
     KeepDescription},

    {OPTION(warpon), "Enable Lens Correction", kLensCorrection, "Enable lens correction",
     Boolean(false), Boolean(false), 0x9800, "SpatialDistortion"},
    {OPTION(warpa), "3rd order coefficient (a)", kLensCorrection,
     "Third order radial correction coefficient", Real(0.0), Real(0.0), 0x9802,
     "SpatialDistortion"},
    {OPTION(warpb), "2nd order coefficient (b)", kLensCorrection,
     "Second order radial correction coefficient", Real(0.0), Real(0.0), 0x9802,
     "SpatialDistortion"},
    {OPTION(warpc), "1st order coefficient (c)", kLensCorrection,
     "First order radial correction coefficient", Real(0.0), Real(0.0), 0x9802,
     "SpatialDistortion"},
    {OPTION(warpresize), "Resize", kLensCorrection, "Resize the image to prevent blank edges",
     Boolean(true), Boolean(true), 0x9800, "SpatialDistortion"},
    {OPTION(warpfocal), "Focal Length", kLensCorrection, "Focal length to use for the correction",
     Real(0.0), Real(0.0), 0x9802, "SpatialDistortion"},
    {OPTION(warpcaon), "Enable CA Correction", kLensCorrection,
     "Enable chromatic aberration correction.", Boolean(false), Boolean(false), 0x9800,
     "SpatialDistortion"},
    {OPTION(warpcarc), "CA: Red/Cyan shift", kLensCorrection,
     "Adjust red channel to correct red or cyan fringes.", Real(0.0), Real(0.0), 0x9800,
     "SpatialDistortion"},
    {OPTION(warpcaby), "CA: Blue/Yellow shift", kLensCorrection,
     "Adjust blue channel to correct blue or yellow fringes.", Real(0.0), Real(0.0), 0x9800,
     "SpatialDistortion"},
    {OPTION(vignetteon), "Enabled Vignette", kLensCorrection, "Enable vignette", Boolean(false),
     Boolean(false), 0x9800, "Positive Vignette"},
    {OPTION(vignetterad), "Vignette Radius", kLensCorrection, "Set the edge of the vignette area",
     Int(50), Int(50), 0x9800, "Positive Vignette"},
    {OPTION(vignetteamt), "Vignette Amount", kLensCorrection, "The darkness of the vignette",
     Real(0.5), Real(0.5), 0x9800, "Positive Vignette"},
    // Placeholders until the lens database fills in a profile.
    {OPTION(profilemake), "Make", kLensCorrection, "Camera Manufacturer", Text("Manufacturer"),
     Text("Manufacturer"), 0x9802, "SpatialDistortion"},
    {OPTION(profilemodel), "Model", kLensCorrection, "Camera Model", Text("Model"), Text("Model"),
     0x9802, "SpatialDistortion"},
    {OPTION(profilelens), "Lens", kLensCorrection, "Lens Name", Text("Lens"), Text("Lens"), 0x9802,
     "SpatialDistortion"},

    {OPTION(lens), "Lens", kMetadata, "Lens Name", Text("Lens"), Text("Lens"), 0x52804, ""},

    {OPTION(GPSVersionID), "GPS Version", kGps, "exif:GPSVersionID", Text("2.0.0.0"), Text(""),
     0x12804, "", KeepDescription},
    {OPTION(GPSLatitude), "GPS Latitude", kGps, "exif:GPSLatitude", Text(""), Text(""), 0x12804,
     "", KeepDescription},
    {OPTION(GPSLongitude), "GPS Longitude", kGps, "exif:GPSLongitude", Text(""), Text(""),
     0x12804, "", KeepDescription},
    {OPTION(GPSAltitudeRef), "GPS Altitude Ref", kGps, "exif:GPSAltitudeRef", Int(0), Int(0),
     0x12804, "", KeepDescription},
    {OPTION(GPSAltitude), "GPS Altitude", kGps, "exif:GPSAltitude", Text(""), Text(""), 0x12804,
     "", KeepDescription},
    {OPTION(GPSTimeStamp), "GPS Timestamp", kGps, "exif:GPSTimeStamp", Text(""), Text(""),
     0x12804, "", KeepDescription},
    {OPTION(GPSSatellites), "GPS Satellites", kGps, "exif:GPSSatellites", Text(""), Text(""),
     0x12804, "", KeepDescription},
    {OPTION(GPSStatus), "GPS Status", kGps, "exif:GPSStatus", Text("A"), Text("A"), 0x12804, "",
     KeepDescription},
    {OPTION(GPSMeasureMode), "GPS Measure Mode", kGps, "exif:GPSMeasureMode", Text(""), Text(""),
     0x12804, "", KeepDescription},
    // No XMP path: the GPS date arrives as the date part of GPSTimeStamp.
    {OPTION(GPSDateStamp), "GPS Date Stamp", kGps, "GPS Date", Text(""), Text(""), 0x12804, "",
     KeepDescription},
    {OPTION(GPSMapDatum), "GPS Map Datum", kGps, "exif:GPSMapDatum", Text(""), Text(""), 0x12804,
     "", KeepDescription},
    {OPTION(GPSAreaInformation), "GPS Area Name", kGps, "exif:GPSAreaInformation", Text(""),
     Text(""), 0x12804, "", KeepDescription},
    {OPTION(GPSProcessingMethod), "GPS Processing", kGps, "exif:GPSProcessingMethod", Text(""),
     Text(""), 0x12804, "", KeepDescription},

    {OPTION(bMirrorOn), "Mirror", kMirror, "Enable Mirror", Boolean(false), Boolean(false), 0x0,
     "Mirror"},
    {OPTION(bInvertOn), "Invert", kMirror, "Enable Invert", Boolean(false), Boolean(false), 0x0,
     "Invert"},

    {OPTION(rn_enabled), "RAW De-Noise Enabled", kRawNoise, "Enable RAW De-Noise", Boolean(true),
     Boolean(true), 0x9880, "RawNoise"},
    {OPTION(rn_smooth_enabled), "RAW Noise Smoothing Enabled", kRawNoise,
     "Enable RAW Noise Smoothing", Boolean(false), Boolean(false), 0x9880, "RawNoise"},
    {OPTION(rn_threshold), "RAW De-Noise Threshold", kRawNoise,
     "RAW De-Noise activation threshold", Int(0), Int(0), 0x9880, "RawNoise"},
    {OPTION(rn_limit), "RAW De-Noise Blending", kRawNoise,
     "RAW De-Noise activation lower blend limit", Int(50), Int(0), 0x9880, "RawNoise"},

    {OPTION(lc_enabled), "Local Contrast Enabled", kLocalContrast, "Enable Local Contrast",
     Boolean(false), Boolean(false), 0x9800, "USM"},
    {OPTION(lc_radius), "Local Contrast Radius", kLocalContrast, "Local Contrast Radius", Int(20),
     Int(0), 0x9800, "USM"},
    // Spelt as stored in existing translations.
    {OPTION(lc_strength), "Local Contrast Strenth", kLocalContrast, "Local Contrast Strenth",
     Int(30), Int(0), 0x9800, "USM"},
    {OPTION(lc_debug), "Local Contrast Debug", kLocalContrast,
     "Enable Local Contrast Debug Image", Boolean(false), Boolean(false), 0x9800, "USM"},

    {OPTION(enableInputProfile), "Enable Input ICC Profile", kColorManagement,
     "Enable a custom input ICC profile", Boolean(false), Boolean(false), 0x81800,
     "CameraRgbToWorkingspace_Rendered"},
    {OPTION(inputProfile), "Input ICC Profile", kColorManagement, "Use a custom input ICC profile",
     Text(""), Text(""), 0x81800, "CameraRgbToWorkingspace_Rendered"},

    {OPTION(enableRawExposure), "Enable RAW Exposure", kColorProfiling, "Enable RAW Exposure",
     Boolean(false), Boolean(false), 0x81808, "Equalizer"},
    {OPTION(rawExposure), "RAW Exposure Compensation", kColorProfiling,
     "RAW Exposure compensation when camera profiling", Real(0.0), Real(0.0), 0x81808,
     "Equalizer"},

    {OPTION(redeyeSize), "Redeye Size", kRedeye, "Size of redeye", Int(20), Int(5), 0x1000,
     "Redeye"},
    {OPTION(redeyeTrack), "Redeye Removal Track", kRedeye, "Remove Redeye Track", Text(""),
     Text(""), 0x1000, "Redeye"},
    {OPTION(redeyeTrackStra), "Redeye Removal Track Stra", kRedeye, "Remove Redeye Track Stra",
     Text(""), Text(""), 0x1000, "Redeye"},
    {OPTION(redeyeTrackCrop), "Redeye Removal Track Crop", kRedeye, "Remove Redeye Track Crop",
     Text(""), Text(""), 0x1000, "Redeye"},
    {OPTION(redeyeEnable), "Enable Redeye Removal", kRedeye, "Enable Redeye Removal",
     Boolean(true), Boolean(true), 0x1000, "Redeye"},
};

#undef OPTION

// Translated in the context "QObject", with the language active now: the
// tables keep these texts for the rest of the run.
QString translated(const char* text)
{
    return QObject::tr(text);
}

QString displayText(const char* text, bool keep)
{
    return keep ? QString::fromUtf8(text) : translated(text);
}

void registerRow(const Row& row)
{
    const Value::Kind kind = row.defaultValue.kind;
    if (row.zeroValue.kind != kind)
        qFatal("Factory option %s: default and zero value differ in type", row.name);

    const QString name = QString::fromLatin1(row.name);
    const QString displayName = displayText(row.displayName, row.kept & KeepDisplayName);
    const QString group = translated(row.group);
    const QString description = displayText(row.description, row.kept & KeepDescription);
    const QString step = QString::fromLatin1(row.step);
    const Value& zero = row.zeroValue;
    const Value& value = row.defaultValue;

    switch (kind) {
    case Value::Int:
        OptionList::madd(row.id, 0, name, displayName, group, description, int(value.number),
                         int(zero.number), row.flags, step);
        break;
    case Value::Real:
        OptionList::madd(row.id, 0, name, displayName, group, description, value.number,
                         zero.number, row.flags, step);
        break;
    case Value::Boolean:
        OptionList::madd(row.id, 0, name, displayName, group, description, value.number != 0.0,
                         zero.number != 0.0, row.flags, step);
        break;
    case Value::Text:
        OptionList::madd(row.id, 0, name, displayName, group, description,
                         QString::fromUtf8(value.text), QString::fromUtf8(zero.text), row.flags,
                         step);
        break;
    case Value::Curve:
        // Each registration stores its own copy of the array.
        OptionList::madd(row.id, 0, name, displayName, group, description,
                         curveValue(CurveValue(int(value.number))),
                         curveValue(CurveValue(int(zero.number))), row.flags, step);
        break;
    }
}

} // namespace

void PluginOptionsHook::install(Registration registration)
{
    s_pluginRegistration.store(registration);
}

void OptionList::buildFactoryDefaults(bool profilerMode)
{
    if (s_table || s_ZeroTable)
        qFatal("The factory option tables were built twice");

    registerArrayTypes();
    s_table = new OptionTable;
    s_ZeroTable = new OptionTable;

    // The rows have unique ids and names, so no registration is refused.
    for (const Row& row : kRows) {
        const bool profiling = row.id == FactoryOption::enableRawExposure || row.id == FactoryOption::rawExposure;
        if (!profiling || profilerMode)
            registerRow(row);
    }

    if (const PluginOptionsHook::Registration registerPluginOptions = s_pluginRegistration.load())
        registerPluginOptions();

    s_table->finalize();
    s_ZeroTable->finalize();
}
