// The rendering context of one tile stack, handed to every filter question:
// pyramid level, crop flag, tile geometry, the version rendered and what kind
// of file it comes from.
#pragma once

#include "core/base/BString.h"
#include "tasks/assets/AssetPtr.h"

#include <QSize>
#include <QString>

#include <utility>

class CameraReader;
class CurveTableCache;
class CShapeRegion;
class ExifList;
class PluginPipeSettingsImpl;
class SettingsLayer;

// Settings of the output and preview pipes that the main pipe has no use for.
class ExtraPipeSettings
{
public:
    virtual ~ExtraPipeSettings();
};

class ProcessingSettings;

// The extra settings of output and print renderings on the output pipe: the
// part of the developed image to output, the scale to the output size, the
// colour conversion and the output sharpening. Filled by the code that
// renders the output before it creates the tile stack.
class PostImageExtraPipeSettings : public ExtraPipeSettings
{
public:
    ~PostImageExtraPipeSettings() override;
    // Inclusive pixel bounds; 0, 0, -1, -1 means the whole image.
    bool hasCrop() const { return !(top == 0 && left == 0 && bottom == -1 && right == -1); }

    int top = 0;
    int left = 0;
    int bottom = -1;
    int right = -1;
    BaseAssetPtr version;
    double scale = 1.0; // output pixels per source pixel
    BString outputProfile;
    BString sourceProfile;
    double sharpenRadius = 1.0; // Gaussian radius in output pixels
    int sharpenThreshold = 1;   // in units of 128 sample values
    int sharpenAmount = 1;      // percent
    bool sharpenOn = false;
};


// The extra settings of the preview and thumbnail stacks of the simple JPEG
// pipe; the stages there run for any master.
class SimpleJpegExtraPipeSettings : public ExtraPipeSettings
{
public:
    explicit SimpleJpegExtraPipeSettings(QSize size = QSize(), BString profile = BString())
        : size(size), profile(std::move(profile))
    {
    }
    ~SimpleJpegExtraPipeSettings() override;

    // The preview's size, from its JPEG header.
    QSize size;
    // The colour space the JPEG's pixels are in (the monitor conversion
    // starts there); empty for the pipe's linear working space.
    BString profile;
};

// What the pipe needs of the version it renders: the camera name of its
// image master and that master's camera reader asset, the asset its tile
// stacks hang from, and its settings in processing form.
class PipeVersion
{
public:
    virtual ~PipeVersion();
    virtual QString cameraName() const = 0;
    virtual BaseAssetPtr cameraReader() const = 0;
    // The parent of the version's tile stacks; null for none.
    virtual BaseAssetPtr asset() const;
    // The current settings snapshot, held until given back. Inside a task it
    // may throw TMReturnStatus (the settings are still loading). Null: the
    // version has none, the pipe renders with empty settings.
    virtual ProcessingSettings* processingSettingsAcquire();
    virtual void processingSettingsRelease(ProcessingSettings* settings);
    // The version's main-pipe tile stack for a pyramid level; null for none.
    virtual BaseAssetPtr tileStack(int mip, bool crop);
    // False once the version is gone or its settings cannot be read.
    virtual bool isValid() const;
    // The name of the version's catalog row; empty for none.
    virtual QString versionName() const;
    // The version's plug-in data (a PluginDataAsset), made on first
    // request; null for none.
    virtual BaseAssetPtr pluginData();

    // The image master, for the file decoders. Defaults: those of the
    // master masterAsset gives when it is an image master (IImageMaster),
    // else no file and no EXIF.
    virtual QString filePathName() const;
    // Told whether the master's file could be opened.
    virtual void fileExistsHint(bool exists);
    // Told whether the master's image decoded (passed to the image master).
    virtual void imageDecodedHint(bool decoded);
    // The master's EXIF asset; null for none.
    virtual BaseAssetPtr exifAsset() const;
    // Lets the camera reader parse the maker data and set up from the EXIF
    // list; called with the reader's lock held.
    virtual void parseMakerAndSetupFromExif();
    // The master's file bytes (an IoDataAsset for JPEG masters); null for
    // none.
    virtual BaseAssetPtr rawDataAsset() const;
    // The version's settings asset, its image master; null for none.
    virtual BaseAssetPtr settingsAsset() const;
    virtual BaseAssetPtr masterAsset() const;
    // True when the master's file is known to be missing.
    virtual bool masterFileMissing() const;
    // The master's size at a pyramid level; invalid when unknown (or the
    // master is not valid).
    virtual QSize mipSize(int mip) const;

    // Stage hooks the version implements. The histogram of the image before
    // the auto-level stage at pyramid level 4; null for none.
    virtual BaseAssetPtr autoLevelHistogram();
    // The statistics and parameters of the automatic correction for the
    // cropped or the uncropped stacks, made on first request; null for none.
    virtual BaseAssetPtr perfectlyClear(bool crop);

    // The exposure table of a layer: the version keeps one per layer and
    // returns it while it matches the layer's options and the camera values,
    // else a new one in its place. Default: none (the layer stays unchanged).
    virtual BaseAssetPtr exposureLut(SettingsLayer const* layer, CameraReader const* reader, bool cameraRaw);
    // The version's curve tables, flagged for a rebuild after a change to
    // any curves option. Default: none (each tile builds its own).
    virtual CurveTableCache* curveTables();

    // The hard and the feathered mask images of a drawn region, one pair
    // per shape identifier, kept as children of the version. Default: none.
    virtual BaseAssetPtr regionSourceImgAsset(CShapeRegion* shape);
    virtual BaseAssetPtr regionAlphaImgAsset(CShapeRegion* shape);

    // The master's EXIF list once its EXIF asset (exifAsset) is valid;
    // null otherwise. Default: none.
    virtual ExifList* exifList() const;
    // The noise engine the master's versions share for a pyramid level, a
    // preset and a distinguishing value. Default: none (tiles pass as
    // they are).
    virtual BaseAssetPtr noiseEngineAsset(ProcessingSettings const* settings, int mip, int preset, int extra);
};

class PipeSettings
{
public:
    // File types.
    enum { eJpegFile = 0, eTiffFile = 1, eRawFile = 2, eOtherFile = 3 };

    // version may be null (stacks without a version); extra is owned. The
    // tile geometry is the program-wide one (TileSize).
    PipeSettings(int mip, bool crop, PipeVersion* version, ExtraPipeSettings* extra);
    ~PipeSettings();
    PipeSettings(const PipeSettings&) = delete;
    PipeSettings& operator=(const PipeSettings&) = delete;

    // 3 for "Other" or with extra settings, else 0 for "GenericJpeg", 1 for
    // "GenericTiff" and 2 for any other camera.
    static int fileTypeFor(const QString& cameraName, bool hasExtraSettings);

    PluginPipeSettingsImpl* proxy() const { return pluginView; }

    int mip = 0;
    bool crop = false;
    QSize tileSize;
    int pad = 0;
    PipeVersion* version = nullptr;
    BaseAssetPtr cameraReader;
    int fileType = eOtherFile;
    ExtraPipeSettings* extraSettings = nullptr;
    PluginPipeSettingsImpl* pluginView = nullptr;
};
