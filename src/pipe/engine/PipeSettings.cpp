#include "pipe/engine/PipeSettings.h"

#include "cameras/base/IImageMaster.h"
#include "image/TileSize.h"
#include "pipe/engine/PluginPipeSettingsImpl.h"
#include "tasks/assets/Asset.h"

ExtraPipeSettings::~ExtraPipeSettings() = default;
SimpleJpegExtraPipeSettings::~SimpleJpegExtraPipeSettings() = default;
PostImageExtraPipeSettings::~PostImageExtraPipeSettings() = default;

PipeVersion::~PipeVersion() = default;

BaseAssetPtr PipeVersion::asset() const
{
    return BaseAssetPtr();
}

ProcessingSettings* PipeVersion::processingSettingsAcquire()
{
    return nullptr;
}

void PipeVersion::processingSettingsRelease(ProcessingSettings*) {}

BaseAssetPtr PipeVersion::tileStack(int, bool)
{
    return BaseAssetPtr();
}

bool PipeVersion::isValid() const
{
    return true;
}

QString PipeVersion::versionName() const
{
    return QString();
}

BaseAssetPtr PipeVersion::pluginData()
{
    return BaseAssetPtr();
}

namespace {

// The version's master, when it is an image master; `held` keeps it.
IImageMaster* masterOf(const PipeVersion& version, BaseAssetPtr& held)
{
    held = version.masterAsset();
    return dynamic_cast<IImageMaster*>(held.get());
}

} // namespace

QString PipeVersion::filePathName() const
{
    BaseAssetPtr held;
    IImageMaster* master = masterOf(*this, held);
    return master ? master->filePathName().toQString() : QString();
}

void PipeVersion::fileExistsHint(bool exists)
{
    BaseAssetPtr held;
    if (IImageMaster* master = masterOf(*this, held))
        master->fileExistsHint(exists);
}

void PipeVersion::imageDecodedHint(bool decoded)
{
    BaseAssetPtr held;
    if (IImageMaster* master = masterOf(*this, held))
        master->imageDecodedHint(decoded);
}

BaseAssetPtr PipeVersion::exifAsset() const
{
    return BaseAssetPtr();
}

void PipeVersion::parseMakerAndSetupFromExif() {}

BaseAssetPtr PipeVersion::rawDataAsset() const
{
    return BaseAssetPtr();
}

BaseAssetPtr PipeVersion::settingsAsset() const
{
    return BaseAssetPtr();
}

BaseAssetPtr PipeVersion::masterAsset() const
{
    return BaseAssetPtr();
}

bool PipeVersion::masterFileMissing() const
{
    return false;
}

QSize PipeVersion::mipSize(int mip) const
{
    BaseAssetPtr held;
    IImageMaster* master = masterOf(*this, held);
    return master && master->valid() ? master->mipSize(mip) : QSize();
}

BaseAssetPtr PipeVersion::autoLevelHistogram()
{
    return BaseAssetPtr();
}

BaseAssetPtr PipeVersion::perfectlyClear(bool)
{
    return BaseAssetPtr();
}

BaseAssetPtr PipeVersion::exposureLut(SettingsLayer const*, CameraReader const*, bool)
{
    return BaseAssetPtr();
}

CurveTableCache* PipeVersion::curveTables()
{
    return nullptr;
}

BaseAssetPtr PipeVersion::regionSourceImgAsset(CShapeRegion*)
{
    return BaseAssetPtr();
}

BaseAssetPtr PipeVersion::regionAlphaImgAsset(CShapeRegion*)
{
    return BaseAssetPtr();
}

ExifList* PipeVersion::exifList() const
{
    return nullptr;
}

BaseAssetPtr PipeVersion::noiseEngineAsset(ProcessingSettings const*, int, int, int)
{
    return BaseAssetPtr();
}

PipeSettings::PipeSettings(int mipLevel, bool cropFlag, PipeVersion* pipeVersion, ExtraPipeSettings* extra)
    : mip(mipLevel),
      crop(cropFlag),
      tileSize(TileSize::s_width, TileSize::s_height),
      pad(TileSize::s_pad),
      version(pipeVersion),
      extraSettings(extra),
      pluginView(new PluginPipeSettingsImpl(this))
{
    if (version)
        cameraReader = version->cameraReader();
    fileType = fileTypeFor(version ? version->cameraName() : QString(), extra != nullptr);
}

PipeSettings::~PipeSettings()
{
    delete pluginView;
    delete extraSettings;
}

int PipeSettings::fileTypeFor(const QString& cameraName, bool hasExtraSettings)
{
    if (hasExtraSettings || cameraName == QLatin1String("Other"))
        return eOtherFile;
    if (cameraName == QLatin1String("GenericJpeg"))
        return eJpegFile;
    if (cameraName == QLatin1String("GenericTiff"))
        return eTiffFile;
    return eRawFile;
}
