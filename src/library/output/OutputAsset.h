// Turns the rendered image of one version into an encoded file. The input is
// a tile stack whose tiles the pipe renders in parallel: all tiles are asked
// for at once, with priorities in output order, and taken band by band (one
// row or one column of tiles), each band converted into interleaved RGB
// scanlines in the requested quarter-turn and handed to the encoder of a
// subclass (JpegOutputAsset, TiffOutputAsset), or, for an encoder that takes
// them, into luma and chroma rows, partly on a helper thread. Only one band's tiles are held
// at a time and no full-size image is ever assembled.
//
// When the last line is out the encoder finishes, the batch that owns the
// output is told, and, unless the encoder wrote its own file or the result
// stays in memory, an OutputWriterAsset puts the encoded bytes into the file.
//
// The batch output engine lives above this library: it reaches the asset
// through the OutputCompleteListener it implements. The EXIF list comes from
// the master's ExifAsset, or from any other asset that is an ExifListHolder.
#pragma once

#include "core/base/BString.h"
#include "exif/ExifList.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/threads/AutoUser.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QVector>

#include <atomic>
#include <memory>

class OptionList;
class OutputWriterAsset;
class QFile;
class SettingsAsset;

// Told by an output when its image is complete (the batch asset).
class OutputCompleteListener
{
public:
    virtual ~OutputCompleteListener();
    virtual void outputComplete() = 0;
};

// An asset that holds the EXIF list of a master once it is valid.
class ExifListHolder
{
public:
    virtual ~ExifListHolder();
    virtual ExifList* exifList() = 0;
};

class OutputAsset : public Asset
{
public:
    // Bytes an encoder's scanline buffer holds beyond its last pixel (the
    // line conversion may store a few bytes past it).
    static constexpr int kScanlineSlack = 4;

    // Completion codes of an awaited asset that do not fail the output:
    // success, cancelled, and the codes of work that is simply run again.
    static bool isToleratedError(int code);

    explicit OutputAsset(const BaseAssetPtr& parent);
    ~OutputAsset() override;

    // Under the asset lock.
    void setImage(const AssetPtr<TileStack>& image);
    AssetPtr<TileStack> image();

    TMReturnStatus run() override;
    void dequeued() override;
    bool valid() override;

    // The encoded file when it is held in memory, and its size.
    virtual QByteArray data();
    virtual qint64 size();
    // True for an encoder that writes its own file (no writer follows).
    virtual bool doesOwnOutput();
    // Encoder hooks: set up once the first band is ready (false fails the
    // output); one call per output line in output order with the scanline
    // buffer filled (false: the encoder refused the line, the output
    // fails); clean up after the last line or when the pass gives up (false:
    // the encoded result is incomplete, the output fails).
    virtual bool setupOutput() = 0;
    virtual bool doesRows();
    virtual bool outputTileRow(int row) = 0;
    virtual bool outputScanline(int line) = 0;
    // Several consecutive output lines from `line` on, `stride` bytes apart
    // (each laid out as the scanline buffer is). By default each is copied
    // into the scanline buffer for outputScanline; an encoder that can take
    // the lines where they lie overrides it.
    virtual bool outputScanlines(int line, int count, const quint8* lines, qint64 stride);
    // Luma and chroma in place of RGB lines. An encoder that takes them
    // gives, once set up, how its chroma is halved (1: not at all, 2: across
    // and down; 0, the default, keeps the RGB lines) and the width of its
    // luma and chroma rows. Output lines are then converted in groups that
    // end at every multiple of kYccGroupLines and at the image's end, each
    // into one buffer: kYccGroupLines luma rows, then the blue and the red
    // difference rows (kYccGroupLines / halving each), line l of the image
    // in row l % kYccGroupLines (chroma: that row / halving). The groups are
    // handed over in order as lines [begin, end); where a band ends between
    // two multiples, the next band's group holds the rest of those lines.
    struct YccLayout {
        int halving = 0;
        int lumaWidth = 0;
        int chromaWidth = 0;
    };
    static constexpr int kYccGroupLines = 16;
    virtual YccLayout yccLayout();
    virtual bool outputYccGroup(int begin, int end, quint8* rows);
    virtual bool cleanupOutput() = 0;
    // Writes the encoded bytes to the open file; the count written.
    virtual qint64 writeOutput(QFile& file);

    // Set by the creator before the asset is started. The EXIF asset is the
    // master's ExifAsset or an ExifListHolder; it is waited for.
    void setExifAsset(const BaseAssetPtr& asset) { m_exifAsset = asset; }
    void setSettingsAsset(const AssetPtr<SettingsAsset>& asset);
    void setBatchAsset(const BaseAssetPtr& asset) { m_batchAsset = asset; }
    BString outputPath;
    // The file actually written (the output path after a name collision).
    BString writtenPath;
    bool overwriteAllowed = false;
    // Quarter turns: 0 none, 1 counter-clockwise, 2 half, 3 clockwise.
    int orientation = 0;
    bool sixteenBits = false;
    int dpi = 0;
    bool embedProfile = false;
    bool embedExif = false;
    bool embedXMP = false;
    bool embedIPTC = false;
    bool embedCopyright = true;
    BString outputProfilePath;

    // Output size in the requested orientation (0 x 0 without an image).
    int outputWidth();
    int outputHeight();

protected:
    // What the encoders share.
    ExifList* exifList() const;
    // The base layer's option list of the settings asset, or null.
    OptionList* baseOptions() const;
    int colorMode() const;
    // The DPI into the EXIF list's resolution fields (when both exist).
    void applyDpi(ExifList* list) const;
    // The ICC profile to embed by the output profile choice; empty for none.
    QByteArray chosenProfile() const;
    // What the EXIF directory says of the output image (its size in the
    // requested orientation, sRGB or not, and Y Cb Cr or R G B components).
    ExifList::ImageFacts imageFacts(bool ycc);
    // The copyright text to write, or a null string.
    QString copyrightText() const;
    // The XMP packet of the EXIF list and the base layer's metadata, or an
    // empty array.
    QByteArray xmpPacket() const;
    // True when output lines can be taken two by two from even lines on
    // without a pair or a block of 2 x 2 pixels straddling two tiles: the
    // tiles' extents are even and, where bands or the tiles along a line
    // are taken from the far end, so is the image's extent that way.
    bool linesPairUp() const;

    // One output line: 3 bytes per pixel for 8-bit output, 6 (host-order
    // 16-bit samples) for 16-bit output, and kScanlineSlack bytes; sized by
    // the encoder's setup.
    QByteArray scanline;
    QByteArray encoded;

private:
    TMReturnStatus pass();
    TMReturnStatus complete(int code);
    TMReturnStatus waitFor(Asset* asset, TMWaitList* list);
    // Prepares the bands once: registers and dispatches every tile.
    void startTiles(const AssetPtr<TileStack>& stack);
    bool convertBand(int band);
    bool convertBandYcc(const QVector<StackTile*>& along, int first, int last, int firstLine);
    // Frees the group buffer once the bands are through or given up.
    void freeYccRows();
    void releaseBand();
    void giveUp();
    void notifyBatch();

    AssetPtr<TileStack> m_image;
    BaseAssetPtr m_exifAsset;
    AssetPtr<SettingsAsset> m_settingsAsset;
    BaseAssetPtr m_batchAsset;
    AssetPtr<OutputWriterAsset> m_writer;

    std::atomic<bool> m_done{false};
    bool m_started = false;
    bool m_needsSetup = true;
    int m_band = 0;
    int m_bands = 0;
    QSize m_size;
    QSize m_tile;
    QList<AssetPtr<StackTile>> m_allTiles;
    QList<AssetPtr<StackTile>> m_bandTiles;
    // A step of converted lines, a line's bytes with its slack apart.
    std::unique_ptr<quint8[]> m_step;
    size_t m_stepBytes = 0;
    AutoUser m_bandUsers;
    // One group of luma and chroma, and the gathered planes of segments
    // that need them.
    std::unique_ptr<quint8[]> m_yccRows;
    size_t m_yccBytes = 0;
    std::vector<quint16> m_yccScratch;
    // The asset a blocked pass waits for and its wake count then.
    BaseAssetPtr m_waitingFor;
    quint64 m_waitingWakes = 0;
};
