// The pixel buffer of the whole develop pipe: every tile that flows through
// the filters, every decoded preview and every output image. Its memory is one
// request to the image block pool, so the buffers of fixed-size pipe tiles
// recycle the same blocks. The layout is fixed and precomputed so kernels can
// address any sample with multiplications only:
//
//   sample (x, y) of channel k = origin8 + y*rowBytes + x*nextPixel*bytesPerChannel + k*planeBytes
//
// for x in [-pad, width + pad) and y in [-pad, height + pad): every image
// carries a border of `pad` pixels on all four sides that filters may read and
// write. Rows start on 16-byte boundaries. An image may be split into
// horizontal stripes, each a sub-image with its own pad rows; `rowTable[r]` is
// the address of pixel (0, r) of channel 0 in every case, and its entry
// `height` repeats entry `height - 1`. Pixel memory is never cleared.
//
// Byte distances are 64-bit, so images above 2 GiB are laid out correctly.
// The class has no locks: an image is used by one task at a time.
#pragma once

#include <QRect>
#include <QString>
#include <QVector>
#include <QtGlobal>

class BString;
class PluginImageImpl;
struct CLBuffer;

class BImage
{
public:
    // The marker word written in front of the row table of a whole image.
    static constexpr quint64 kRowTableMarker = 0xBAADF00D;

    // An image of `width` x `height` pixels; the pixel contents are not
    // initialised. 1 <= stripes <= height; another stripe count logs "You are
    // over-striped" and leaves an image without memory that must not be used.
    // Throws std::bad_alloc when the pool has no memory and when the format
    // is invalid or too large to address.
    BImage(int stripes, int width, int height, int channels, int bytesPerChannel, bool planar, int pad);
    // A stripe of `parent`: `rows` rows starting at row index * rows, its
    // memory at `data` inside the parent's block. Used by the constructor above.
    BImage(BImage* parent, int rows, int index, char* data);
    ~BImage();
    BImage(const BImage&) = delete;
    BImage& operator=(const BImage&) = delete;

    // Whether the image has exactly this format (`pad` is compared with
    // padColumns). Filters use it to decide whether a buffer can be reused.
    bool isFormat(int stripes, int width, int height, int channels, int bytesPerChannel, bool planar,
                  int pad) const;
    // A new image of the same format, contents not initialised; null for null.
    static BImage* imageWithFormat(const BImage* image);
    // A new image of the same format holding a copy; null for null.
    static BImage* createCopy(BImage* image);

    // Copies `source` into this image. Images of the same padded size and
    // channel count copy whole (converting between 8 and 16 bits and between
    // layouts for the supported pairs); a larger source copies the window that
    // makes both pixel (0, 0) coincide. False, with a log line and the
    // destination untouched, for anything else.
    bool copy(BImage* source);
    // Fills every pixel of the padded area (of every stripe): one-channel
    // images with the first value, others with the values in channels 0, 1
    // and 2 (a fourth channel is left alone); 8-bit images take the low byte
    // of each value. False for 4-byte samples.
    bool clear(quint16 value0, quint16 value1, quint16 value2);
    PluginImageImpl* proxy() const { return proxyView; }

    // Resamples `rect` of `source` into the whole of this image: a copy when
    // the sizes agree, area averaging when either dimension shrinks, bicubic
    // interpolation otherwise. A null rectangle means the whole source and is
    // overwritten with it. Both images need 16-bit samples and three channels
    // or more (only the first three are scaled).
    bool scale(BImage* source, QRect& rect);
    // Area averaging of `rect` of `source` into all of `destination`, in
    // integer fixed point. A rectangle with no columns means the whole source.
    // Large images are split by output rows over the cpu workers (or at most
    // the given number of threads, no more than the processors the process
    // may use); the pixels are the same either way.
    static void pnmscale(BImage& source, BImage& destination, QRect& rect);
    static void pnmscale(BImage& source, BImage& destination, QRect& rect, int workers);

    // JPEG and TIFF files, and the clipping warning overlay.
    //
    // Encodes the visible area (three channels; 16-bit samples give their high
    // byte) as a baseline RGB JPEG, without chroma subsampling from quality 85.
    // The bytes are released by the caller with delete[]; null on failure.
    // The bool has no effect.
    unsigned char* saveJpegMemory(int quality, bool, int& size);
    bool saveJpeg(BString path, int quality, bool);
    // Decodes a JPEG into a new three-channel image of bits / 8 bytes per
    // channel and pad 16 (pad pixels are not initialised). scaleDenominator 0
    // or 1 decodes at full size; images below 32 pixels are never scaled.
    // Null on any failure or when `cancel` is set.
    static BImage* loadJpegMemory(const unsigned char* data, int length, int bits, int scaleDenominator,
                                  int stripes, bool planar, bool volatile* cancel);
    static BImage* loadJpeg(const BString& path, int bits, int scaleDenominator, int stripes, bool planar,
                            bool volatile* cancel);
    // Writes an uncompressed TIFF of the visible area; ".tiff" is appended
    // unless the path ends in "tif" or "tiff". False on failure (logged).
    bool saveTiff(QString path);
    // Marks clipped channels of a 16-bit image in place: channels whose high
    // byte exceeds highlightLimit become 0 (all three: blue 0x8000), channels
    // whose high byte is below shadowLimit become 0xFF00 (all three: red 0x8000).
    void warnImage(int shadowLimit, int highlightLimit);

    // Fields, in layout order. Public: the pipe's kernels walk them directly.
    int padRows = 0;
    int padColumns = 0;
    int nextPixel = 0;
    int nextPixel16 = 0;
    void* block = nullptr;
    quint16* data16 = nullptr;
    quint8* data8 = nullptr;
    quint16* origin16 = nullptr;
    quint8* origin8 = nullptr;
    int width = 0;
    int height = 0;
    int numChannels = 0;
    int bytesPerChannel = 0;
    qint64 rowBytes = 0;
    qint64 planeBytes = 0;
    bool planar = false;
    BImage* parent = nullptr;
    QVector<BImage*> stripeImages;
    quint8** rowTable = nullptr;
    int numStripes = 0;
    int rowsPerStripe = 0;
    int firstRow = 0;
    qint64 originOffset = 0;
    qint64 totalBytes = 0;
    CLBuffer* clBuffer = nullptr;
    PluginImageImpl* proxyView = nullptr;

private:
    void buildRowTable(quint8** table, int rows, int stripeRows, qint64 stripeBytes);
    bool copyConverted(const BImage* source);
    bool copyWindow(const BImage* source);
};

// Bicubic interpolation (cubic convolution, a = -0.75) of `rect` of `source`
// into all of `destination`, in integer arithmetic. Taps beyond the rectangle
// are read from the image around it, into the pad border at the image's
// edges, so the source needs a pad of 2 there. A rectangle with right < left
// or bottom < top means the whole source. Stripes are scaled as their whole
// image.
bool cubetile(BImage* source, BImage* destination, QRect rect);
