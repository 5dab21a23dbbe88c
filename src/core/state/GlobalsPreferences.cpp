// The preference values mirrored in the global state object: read once by
// the late initialisation, afterwards changed only through the setters,
// which write the member and the key together.
#include "core/state/Globals.h"
#include "core/state/StoredSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace {
constexpr int kMaxClickSize = 2;
constexpr int kMaxMultiviewImages = 6;
} // namespace

QString Globals::defaultSoftProofingProfile() const
{
    return QFileInfo(systemHome.toQString() + QStringLiteral("/Profiles/srgb.icm")).canonicalFilePath();
}

QString Globals::stringValue(const char* key, const QString& fallback)
{
    return settings.value(QLatin1String(key), fallback).toString();
}

void Globals::readPreferences()
{
    auto intValue = [this](const char* key, int fallback) {
        return settings.value(QLatin1String(key), fallback).toInt();
    };
    auto boolValue = [this](const char* key, bool fallback) {
        return settings.value(QLatin1String(key), fallback).toBool();
    };

    {
        QMutexLocker locker(&fileTypeLock);
        browserFileTypes = settings.value(QStringLiteral("/Preferences/browsetypes")).toStringList();
    }
    fileType = intValue("/Preferences/filetype", 0);
    settings.setValue(QStringLiteral("/Preferences/lastSelectedPrefRow"), 0);

    batchFlight = intValue("/Preferences/Devel/batchFlight", m_hooks.defaultBatchItems ? m_hooks.defaultBatchItems() : 1);
    if (m_hooks.maxBatchItems)
        batchFlight = std::min(batchFlight, m_hooks.maxBatchItems());
    resourceUsage = intValue("/Preferences/Devel/resourceUsage", 0);
    maxIO = intValue("/Preferences/Devel/maxIO", 0);
    maxCPU = intValue("/Preferences/Devel/maxCPU", 0);
    hrON = true;

    clickSize = std::min(intValue("/Preferences/General/clicktoolsize", 0), kMaxClickSize);
    allowHover = boolValue("/Preferences/General/allowHover", false);
    hoverTime = intValue("/Preferences/General/hovertime", 500);
    doAllowCatalogXMPCreation = boolValue("/Preferences/General/DoAllowCatalogXMPCreation", true);
    doCheckForUpdatesOnStartup = boolValue("/Preferences/General/DoCheckForUpdatesOnStartup", true);
    defaultJPEGProfile = stringValue("/Preferences/General/defaultJPEGProfile", QStringLiteral("srgb.icm"));
    defaultTIFFProfile = stringValue("/Preferences/General/defaultTIFFProfile", QStringLiteral("srgb.icm"));

    maxMultiviewImages = intValue("/Preferences/Display/maxMultiviewImages", kMaxMultiviewImages);
    shadowWarn = intValue("/Preferences/Display/shadowWarn", 1);
    hilightWarn = intValue("/Preferences/Display/highlightWarn", 254);
    useSystemProfile = boolValue("/Preferences/Display/useSystemProfile", true);
    if (useSystemProfile)
        monitorProfile = m_hooks.systemMonitorProfile ? m_hooks.systemMonitorProfile() : QString();
    else
        monitorProfile = stringValue("/Preferences/Display/monitorProfile", QString());
    lockZoom = boolValue("/Preferences/Display/lockZoom", true);
    multiView = boolValue("/Preferences/Display/multiView", false);
    magRound = boolValue("/Preferences/Display/magRound", true);
    altRowColor = boolValue("/Preferences/Display/altRowColor", false);
    smallUI = boolValue("/Preferences/Display/smallUI", false);
    metadataViewerUpdatesOnMouseOver = boolValue("/Preferences/Display/metadataViewerUpdatesOnMouseOver", false);
    imageBackground = settings.value(QStringLiteral("/Preferences/Display/imageBackground"), 0xFF000000u).toUInt();
    exifToolIptcDataSet = stringValue("/Preferences/Display/exifToolIptcDataSet", QStringLiteral("Small"));
    dateFormat = stringValue("/Preferences/Display/dateFormat", QStringLiteral("yyyy-MM-dd h:mm:ss a"));
    maintainZoomWhenSwitchingImages = boolValue("/Preferences/Display/maintainZoomWhenSwitchingImages", false);
    doImageViewZoomAnimation = boolValue("/Preferences/Display/doImageViewZoomAnimation", true);
    doOnlyShowHighQualityPreviews = boolValue("/Preferences/Display/doOnlyShowHighQualityPreviews", false);
    alwaysDisplayFilename = boolValue("/Preferences/Display/alwaysDisplayFilename", false);
    softProofingProfile = stringValue("/Preferences/Display/softProofingProfile", defaultSoftProofingProfile());
    useSoftProofing = boolValue("/Preferences/Display/useSoftProofing", false);
    if (!softProofingProfile.isEmpty() && !QFileInfo::exists(softProofingProfile.toQString())) {
        // The profile was deleted: back to the shipped one, proofing off.
        setSoftProofingProfile(defaultSoftProofingProfile());
        setUseSoftProofing(false);
    }

    makeImportPreviews = boolValue("/Preferences/Cache/makeImportPreviews", true);

    cropOpacity = float(settings.value(QStringLiteral("/Preferences/Cropping/CropOpacity"), 50.0).toDouble());
    cropGridOn = intValue("/Preferences/Cropping/cropGridOn", 0);
    cropShowSize = intValue("/Preferences/Cropping/cropShowSize", 0);
    cropFrameOn = intValue("/Preferences/Cropping/cropFrameOn", 0);
    cropGridSize = intValue("/Preferences/Cropping/cropGridSize", 3);
}

void Globals::setProfilerMode(bool on)
{
    if (!developerMode())
        return;
    profilerMode = on;
    settings.setValue(QStringLiteral("/Preferences/Devel/profilerMode"), on);
}

void Globals::setBrowserFileTypes(QStringList& types)
{
    QMutexLocker locker(&fileTypeLock);
    browserFileTypes = types;
}

#define ZANDREL_SETTER(setter, Type, member, key, stored) \
    void Globals::setter(Type value)                      \
    {                                                     \
        member = value;                                   \
        storeSetting(settings, QStringLiteral(key), stored); \
    }

ZANDREL_SETTER(setBatchFlight, int, batchFlight, "/Preferences/Devel/batchFlight", value)
ZANDREL_SETTER(setResourceUsage, int, resourceUsage, "/Preferences/Devel/resourceUsage", value)
ZANDREL_SETTER(setMaxIO, int, maxIO, "/Preferences/Devel/maxIO", value)
ZANDREL_SETTER(setMaxCPU, int, maxCPU, "/Preferences/Devel/maxCPU", value)
ZANDREL_SETTER(sethrON, bool, hrON, "/Preferences/Devel/hrON", value)
ZANDREL_SETTER(setClickSize, int, clickSize, "/Preferences/General/clicktoolsize", value)
ZANDREL_SETTER(setAllowHover, bool, allowHover, "/Preferences/General/allowHover", value)
ZANDREL_SETTER(setHoverTime, int, hoverTime, "/Preferences/General/hovertime", value)
ZANDREL_SETTER(setDoAllowCatalogXMPCreation, bool, doAllowCatalogXMPCreation,
               "/Preferences/General/DoAllowCatalogXMPCreation", value)
ZANDREL_SETTER(setDoCheckForUpdatesOnStartup, bool, doCheckForUpdatesOnStartup,
               "/Preferences/General/DoCheckForUpdatesOnStartup", value)
ZANDREL_SETTER(setDefaultJPEGProfile, const BString&, defaultJPEGProfile, "/Preferences/General/defaultJPEGProfile",
               value.toQString())
ZANDREL_SETTER(setDefaultTIFFProfile, const BString&, defaultTIFFProfile, "/Preferences/General/defaultTIFFProfile",
               value.toQString())
ZANDREL_SETTER(setShadowWarn, int, shadowWarn, "/Preferences/Display/shadowWarn", value)
ZANDREL_SETTER(setHilightWarn, int, hilightWarn, "/Preferences/Display/highlightWarn", value)
ZANDREL_SETTER(setUseSystemProfile, bool, useSystemProfile, "/Preferences/Display/useSystemProfile", value)
ZANDREL_SETTER(setMonitorProfile, const BString&, monitorProfile, "/Preferences/Display/monitorProfile",
               value.toQString())
ZANDREL_SETTER(setLockZoom, bool, lockZoom, "/Preferences/Display/lockZoom", value)
ZANDREL_SETTER(setMultiView, bool, multiView, "/Preferences/Display/multiView", value)
ZANDREL_SETTER(setMagRound, bool, magRound, "/Preferences/Display/magRound", value)
ZANDREL_SETTER(setAltRowColor, bool, altRowColor, "/Preferences/Display/altRowColor", value)
ZANDREL_SETTER(setSmallUI, bool, smallUI, "/Preferences/Display/smallUI", value)
ZANDREL_SETTER(setMetadataViewerUpdatesOnMouseOver, bool, metadataViewerUpdatesOnMouseOver,
               "/Preferences/Display/metadataViewerUpdatesOnMouseOver", value)
ZANDREL_SETTER(setImageBackground, const unsigned int&, imageBackground, "/Preferences/Display/imageBackground",
               value)
ZANDREL_SETTER(setExifToolIptcDataSet, const BString&, exifToolIptcDataSet,
               "/Preferences/Display/exifToolIptcDataSet", value.toQString())
ZANDREL_SETTER(setDateFormat, const BString&, dateFormat, "/Preferences/Display/dateFormat", value.toQString())
ZANDREL_SETTER(setMaintainZoomWhenSwitchingImages, bool, maintainZoomWhenSwitchingImages,
               "/Preferences/Display/maintainZoomWhenSwitchingImages", value)
ZANDREL_SETTER(setDoImageViewZoomAnimation, bool, doImageViewZoomAnimation,
               "/Preferences/Display/doImageViewZoomAnimation", value)
ZANDREL_SETTER(setDoOnlyShowHighQualityPreviews, bool, doOnlyShowHighQualityPreviews,
               "/Preferences/Display/doOnlyShowHighQualityPreviews", value)
ZANDREL_SETTER(setAlwaysDisplayFilename, bool, alwaysDisplayFilename, "/Preferences/Display/alwaysDisplayFilename",
               value)
ZANDREL_SETTER(setSoftProofingProfile, const BString&, softProofingProfile,
               "/Preferences/Display/softProofingProfile", value.toQString())
ZANDREL_SETTER(setUseSoftProofing, bool, useSoftProofing, "/Preferences/Display/useSoftProofing", value)
ZANDREL_SETTER(setMakeImportPreviews, bool, makeImportPreviews, "/Preferences/Cache/makeImportPreviews", value)
ZANDREL_SETTER(setCropOpacity, float, cropOpacity, "/Preferences/Cropping/CropOpacity", double(value))
ZANDREL_SETTER(setCropGridOn, int, cropGridOn, "/Preferences/Cropping/cropGridOn", value)
ZANDREL_SETTER(setCropShowSize, int, cropShowSize, "/Preferences/Cropping/cropShowSize", value)
ZANDREL_SETTER(setCropFrameOn, int, cropFrameOn, "/Preferences/Cropping/cropFrameOn", value)
ZANDREL_SETTER(setCropGridSize, int, cropGridSize, "/Preferences/Cropping/cropGridSize", value)

#undef ZANDREL_SETTER

void Globals::setMaxMultiviewImages(int value)
{
    maxMultiviewImages = std::min(value, kMaxMultiviewImages);
    settings.setValue(QStringLiteral("/Preferences/Display/maxMultiviewImages"), maxMultiviewImages);
}

QString Globals::systemMonitorProfile() const
{
    return m_hooks.systemMonitorProfile ? m_hooks.systemMonitorProfile() : QString();
}
