// The built-in options: every develop setting, bookkeeping value and
// metadata field a version can carry. OptionList::buildFactoryDefaults()
// enters them into the default and the zero table at start-up, lets the
// loaded plug-ins add theirs, and finalizes both tables.
#pragma once

// Ids of the built-in options (owner 0), named after the options. Code that
// reads or changes a built-in option by key uses these, for example
// list.getInt(FactoryOption::kelvin, 0, ok).
namespace FactoryOption {
enum Id : int {
    // Bookkeeping
    optionchanged = 0,
    hasSettings = 1,
    metaDirty = 341,
    version = 4,

    // Colour management and camera profiling
    colormode = 33,
    workingspace = 34,
    enableInputProfile = 214,
    inputProfile = 215,
    enableRawExposure = 212,
    rawExposure = 213,

    // White balance
    whiteauto = 37,
    whitetype = 38,
    lwhitetype = 39,
    lmr = 40,
    lmb = 41,
    whitered = 43,
    whitegreen = 44,
    whiteblue = 45,
    whiteowbr = 150,
    whiteowbb = 151,
    kelvin = 87,
    tint = 88,
    okelvin = 89,
    otint = 90,
    lkelvin = 91,
    ltint = 92,
    ckelvin = 93,
    ctint = 94,

    // Exposure and automatic correction
    autolevel = 30,
    shadowval = 31,
    highlightval = 32,
    exposureval = 46,
    highlightrecval = 48,
    highlightrecthresh = 49,
    blackPoint = 216,
    fillamount = 53,
    fillrange = 54,
    cont = 85,
    pcenabled = 224,
    pctintmeta = 225,

    // Colour balance, layers, selective colour
    red = 84,
    green = 86,
    blue = 158,
    sat = 80,
    hue = 82,
    vibe = 81,
    useHSL = 185,
    useHSV = 186,
    invertRegions = 195,
    layerOpacity = 210,
    selective_color = 227,

    // Curves
    curveson = 67,
    curves_m_cn = 162,
    curves_m_cy = 161,
    curves_m_cx = 160,
    curves_m_imid = 167,
    curves_m_olo = 166,
    curves_m_ilo = 164,
    curves_m_ihi = 163,
    curves_m_ohi = 165,

    // Red-eye
    redeyeSize = 414,
    redeyeTrack = 415,
    redeyeTrackStra = 416,
    redeyeTrackCrop = 417,
    redeyeEnable = 418,

    // Sharpening and noise
    sharpensense = 69,
    newsharpen = 71,
    sharpenon = 72,
    bnn_enabled = 172,
    bnn_auto = 173,
    bnn_profile = 176,
    bnn_currentprofile = 194,
    bnn_turbo = 175,
    bnn_coarse = 174,
    bnn_lstrength = 177,
    bnn_lsmooth = 179,
    bnn_lcontrast = 178,
    bnn_cstrength = 180,
    bnn_csmooth = 182,
    bnn_ccontrast = 181,
    bnn_usmamount = 183,
    bnn_usmradius = 184,
    PCNOn = 220,
    PCNPreset = 221,
    PCNStrength = 222,
    PCNDetail = 223,
    rn_enabled = 400,
    rn_smooth_enabled = 401,
    rn_threshold = 402,
    rn_limit = 403,
    lc_enabled = 410,
    lc_radius = 411,
    lc_strength = 412,
    lc_debug = 413,

    // Rotation, crop, lens correction, mirror
    autorotate = 62,
    rotateangle = 63,
    cropon = 97,
    croplocked = 99,
    cropstyle = 104,
    cropleft = 102,
    croptop = 103,
    cropheight = 101,
    cropwidth = 100,
    cropdpi = 105,
    cropstickydpi = 240,
    cropstickyx = 241,
    cropstickyy = 242,
    cropmenuitem = 98,
    croppercent = 106,
    warpon = 107,
    warpa = 197,
    warpb = 198,
    warpc = 199,
    warpresize = 112,
    warpfocal = 111,
    warpcaon = 200,
    warpcarc = 201,
    warpcaby = 202,
    vignetteon = 203,
    vignetterad = 204,
    vignetteamt = 205,
    profilemake = 108,
    profilemodel = 109,
    profilelens = 110,
    bMirrorOn = 208,
    bInvertOn = 209,

    // IPTC metadata
    Date = 126,
    DigitizedDateTime = 127,
    title = 128,
    Priority = 129,
    Category = 130,
    SupplementalCategory = 131,
    creator = 132,
    AuthorsPosition = 133,
    rights = 134,
    Credit = 135,
    description = 136,
    CaptionWriter = 137,
    City = 138,
    State = 139,
    Country = 140,
    CountryCode = 141,
    Headline = 142,
    Instructions = 143,
    TransmissionReference = 144,
    Source = 145,
    subject = 146,
    IntellectualGenre = 228,
    CiAdrCity = 229,
    CiAdrCtry = 230,
    CiAdrExtadr = 231,
    CiAdrPcode = 232,
    CiAdrRegion = 233,
    CiEmailWork = 334,
    CiTelWork = 335,
    CiUrlWork = 336,
    UsageTerms = 337,
    Location = 338,
    SubjectCode = 339,
    Scene = 340,

    // Image metadata
    tag = 2,
    keywordlist = 170,
    rating = 171,
    label = 226,
    lens = 207,

    // GPS: 1100 plus the EXIF GPS tag number
    GPSVersionID = 1100,
    GPSLatitude = 1102,
    GPSLongitude = 1104,
    GPSAltitudeRef = 1105,
    GPSAltitude = 1106,
    GPSTimeStamp = 1107,
    GPSSatellites = 1108,
    GPSStatus = 1109,
    GPSMeasureMode = 1110,
    GPSMapDatum = 1118,
    GPSProcessingMethod = 1127,
    GPSAreaInformation = 1128,
    GPSDateStamp = 1129,
};
} // namespace FactoryOption

// Lets the plug-in host, which is built above the option lists, add the
// loaded plug-ins' options while the factory tables are being built. The
// registration runs once, after the built-in options and before the tables
// are finalized, and adds options with OptionList::madd under each plug-in's
// owner id. Without an installed registration no plug-in options are added.
namespace PluginOptionsHook {

using Registration = void (*)();

// Installs `registration`, or removes the installed one with null.
void install(Registration registration);

} // namespace PluginOptionsHook
