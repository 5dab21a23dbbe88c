// What a batch queue makes of each queued version: a rendered image file, a
// web gallery, a copy of the source file, or an EXIF export. Plain values
// without signals or locks, always held through an OutputFormat pointer in
// an owning OutputList; code that needs a kind's fields asks getType() and
// downcasts.
#pragma once

#include "core/base/BString.h"
#include "library/base/ImportSettings.h"

#include <QList>
#include <QSize>
#include <QStringList>

class OutputFormat
{
public:
    // The kinds; 4 is accepted as a rendered output wherever 1 and 2 are,
    // though no class answers it.
    enum types : int {
        eNull = 0,
        eFile = 1,
        eGallery = 2,
        eCopy = 3,
        eRendered = 4,
        eExif = 5,
    };
    // The encodings of "fileformat"; ePreview rebuilds the version's
    // preview instead of writing a file and is never stored.
    enum fileFormats : int {
        eJpeg = 0,
        eTif8 = 1,
        eTif16 = 2,
        ePng8 = 3,
        ePng16 = 4,
        ePreview = 5,
    };
    // What "newscalemode" asks.
    enum resizeModes : int { eFullSize = 0, eFitWidthHeight = 1, eFitLongShort = 2 };

    OutputFormat() = default;
    OutputFormat(const OutputFormat& other) = default;
    OutputFormat& operator=(const OutputFormat& other) = default;
    virtual int getType() const { return eNull; }
    virtual ~OutputFormat() = default;

    bool enabled = true;
    BString renameTemplate;
    BString subfolder;
    QSize size{-1, -1};
    int scaleMode = 1;
    int fileFormat = eJpeg;
    int quality = 85;
    int dpi = 150;
    bool saveProfile = true;
    bool dontEnlarge = false;
    bool allowOverwrite = false;
    int resizeMode = eFullSize;
    int mipQuality = 0;
    bool askForJob = false;
    // The file this output wrote last (set on an item's copy; not stored).
    BString lastOutputPath;
};

class FileOutputFormat : public OutputFormat
{
public:
    FileOutputFormat() = default;
    FileOutputFormat(const FileOutputFormat& other) = default;
    FileOutputFormat& operator=(const FileOutputFormat& other) = default;
    int getType() const override { return eFile; }

    bool openExternal = false;
    BString externalViewer;
    BString externalViewerArgs;
    QStringList presets;
    BString outputProfileName;
    BString outputProfilePath;
    int outputSharpThresh = 0;
    int outputSharpenAmt = 100;
    float outputSharpRad = 0.8f;
    bool outputSharpOn = false;
    bool embedProfile = true;
    bool embedExif = true;
    bool embedXMP = true;
    bool embedIPTC = true;
    bool embedCopyright = true;
};

class GalleryOutputFormat : public FileOutputFormat
{
public:
    enum galleryStyles : int { eColumns = 0, eRow = 1, eGrid = 2 };

    GalleryOutputFormat();
    GalleryOutputFormat(const GalleryOutputFormat& other) = default;
    GalleryOutputFormat& operator=(const GalleryOutputFormat& other) = default;
    int getType() const override { return eGallery; }

    int galleryStyle = eColumns;
    QSize thumbSize{-1, -1};
    QSize previewSize{-1, -1};
    bool galleryOutputMetaData = true;
    // Edited in the gallery page and copied, but not stored in the file.
    bool showThumbnailName = false;
    BString galleryMetaDataSet;
    BString galleryTitle;
    BString galleryHeading;
    // The image just written for the gallery (set on an item's copy).
    BString currentImageFileName;
};

class CopyOutputFormat : public OutputFormat
{
public:
    CopyOutputFormat() = default;
    CopyOutputFormat(const CopyOutputFormat& other) = default;
    CopyOutputFormat& operator=(const CopyOutputFormat& other) = default;
    int getType() const override { return eCopy; }
    // The import settings name an available catalog folder, asking the user
    // (BatchQueuePrompts::chooseLibrary) when the output prompts or the
    // stored folder is gone; true when they do. The last choice is kept in
    // the preferences as the start of the next.
    bool checkImportLocation();

    bool removeOriginal = false;
    bool importAfterCopy = false;
    bool promptForLibrary = false;
    ImportSettings importSettings;
    QStringList presets;
};

// Loaded, copied and stored, but nothing is made of it.
class ExifOutputFormat : public OutputFormat
{
public:
    ExifOutputFormat() = default;
    ExifOutputFormat(const ExifOutputFormat& other) = default;
    ExifOutputFormat& operator=(const ExifOutputFormat& other) = default;
    int getType() const override { return eExif; }

    bool headers = false;
    int exifFormat = 0;
};

// Owns its outputs: destroying the list deletes them, front first.
class OutputList : public QList<OutputFormat*>
{
public:
    OutputList() = default;
    ~OutputList();
    OutputList(const OutputList&) = delete;
    OutputList& operator=(const OutputList&) = delete;
};
