#include "TileStackSupport.h"

#include "TaskTestSupport.h"

#include "pipe/engine/MipFilter.h"
#include "pipe/engine/RowRingRenderer.h"
#include "pipe/engine/TiffSource.h"
#include "tasks/memory/MemoryManager.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <random>
#include <vector>

using namespace pipetest;

namespace {

// The sample the test files hold at (x, y), channel k.
quint16 valueAt(int x, int y, int k, int bits)
{
    return bits == 16 ? quint16(x * 7 + y * 131 + k * 1000) : quint16((x + 3 * y + 50 * k) & 0xff);
}

struct FileLayout
{
    int width, height, bits = 16;
    bool bigEndian = false;
    int samples = 3;
    int photometric = PHOTOMETRIC_RGB;
    int planar = PLANARCONFIG_CONTIG;
    bool tiled = false;
    int rowsPerStrip = 8;
    int compression = COMPRESSION_NONE;
};

FileLayout stripped(FileLayout f, int rowsPerStrip, int compression = COMPRESSION_NONE)
{
    f.rowsPerStrip = rowsPerStrip;
    f.compression = compression;
    return f;
}

// Writes a TIFF of the layout filled with valueAt.
bool writeTiff(const QString& path, const FileLayout& f)
{
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), f.bigEndian ? "wb" : "wl");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(f.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(f.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, quint16(f.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, quint16(f.samples));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, quint16(f.photometric));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, quint16(f.planar));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, quint16(f.compression));
    if (f.compression != COMPRESSION_NONE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, quint16(PREDICTOR_HORIZONTAL));
    if (f.samples == 4)
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, quint16(1), std::vector<quint16>{EXTRASAMPLE_UNASSALPHA}.data());
    bool ok = true;
    const int bytes = f.bits / 8;
    if (f.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, quint32(16));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, quint32(16));
        std::vector<quint8> tile(size_t(TIFFTileSize(tiff)), 0);
        for (int y = 0; y < f.height && ok; y += 16)
            for (int x = 0; x < f.width && ok; x += 16)
                ok = TIFFWriteTile(tiff, tile.data(), quint32(x), quint32(y), 0, 0) >= 0;
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, quint32(f.rowsPerStrip));
        const int planes = f.planar == PLANARCONFIG_SEPARATE ? f.samples : 1;
        const int perPixel = planes == 1 ? f.samples : 1;
        std::vector<quint8> row(size_t(f.width * perPixel * bytes));
        for (int s = 0; s < planes && ok; ++s)
            for (int y = 0; y < f.height && ok; ++y) {
                for (int x = 0; x < f.width; ++x)
                    for (int k = 0; k < perPixel; ++k) {
                        const quint16 v = valueAt(x, y, planes == 1 ? k : s, f.bits);
                        const size_t at = size_t(x * perPixel + k);
                        if (bytes == 2)
                            reinterpret_cast<quint16*>(row.data())[at] = v;
                        else
                            row[at] = quint8(v);
                    }
                ok = TIFFWriteScanline(tiff, row.data(), quint32(y), quint16(s)) == 1;
            }
    }
    TIFFClose(tiff);
    return ok;
}

// Points every strip from the one holding `row` on past the end of the
// file, as if the file had been cut there (the directory stays readable).
bool cutAtRow(const QString& path, int row)
{
    std::vector<quint32> offsets;
    {
        TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
        if (!tiff)
            return false;
        const uint64_t* values = nullptr;
        TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &values);
        for (tstrip_t k = 0; values && k < TIFFNumberOfStrips(tiff); ++k)
            offsets.push_back(quint32(values[k]));
        TIFFClose(tiff);
    }
    const size_t first = size_t(row / 8); // the writer's rows per strip
    if (first + 1 >= offsets.size())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const QByteArray key(reinterpret_cast<const char*>(&offsets[first]), 8); // two offsets in a row
    const int at = bytes.indexOf(key);
    if (at < 0)
        return false;
    for (size_t k = first; k < offsets.size(); ++k) {
        const quint32 beyond = 0x7ffffff0u;
        bytes.replace(at + int(k - first) * 4, 4, reinterpret_cast<const char*>(&beyond), 4);
    }
    return file.seek(0) && file.write(bytes) == bytes.size();
}

class TiffSourceTiffVersion : public FakeVersion
{
public:
    TiffSourceTiffVersion() : FakeVersion(false)
    {
        reader->setValid(true);
        exif->setValid(true);
    }
    QString cameraName() const override { return QStringLiteral("GenericTiff"); }
    ProcessingSettings* processingSettingsAcquire() override { return nullptr; }
    BaseAssetPtr cameraReader() const override { return withReader ? BaseAssetPtr(reader) : BaseAssetPtr(); }
    BaseAssetPtr exifAsset() const override { return BaseAssetPtr(exif); }
    QString filePathName() const override { return path; }
    void fileExistsHint(bool exists) override { existsHint = exists ? 1 : 0; }
    QSize mipSize(int) const override { return size; }

    AssetPtr<tasktest::TestAsset> reader{new tasktest::TestAsset};
    AssetPtr<tasktest::TestAsset> exif{new tasktest::TestAsset};
    bool withReader = true;
    QString path;
    QSize size;
    std::atomic<int> existsHint{-1};
};

struct TiffRig
{
    explicit TiffRig(QSize size, const QString& path)
    {
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&mip, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
        MemoryManager::instance();
        version = new TiffSourceTiffVersion; // outlives the stacks the allocator keeps
        version->size = size;
        version->path = path;
        stack = AssetPtr<TileStack>(new TileStack(pipeline, nullptr, version, 0, false));
        renderer = new TiffRenderer(stack);
        stack->addChildAsset(QStringLiteral("TiffRenderer"), BaseAssetPtr(renderer));
    }
    TiffSrcFilter source;
    MipFilter mip;
    ImagePipeline pipeline;
    TiffSourceTiffVersion* version;
    AssetPtr<TileStack> stack;
    TiffRenderer* renderer;
};

// Mirrored about the edge with the edge repeated: -k is k-1, n-1+k is n-k.
int tiffSourceMirror(int v, int n)
{
    if (v < 0)
        return -v - 1;
    return v >= n ? 2 * n - 1 - v : v;
}

// Sample k at visible (x, y) of a tile image of either depth (pad allowed).
quint16 rawAt(BImage* image, int k, int x, int y)
{
    const quint8* p = image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes
                      + qint64(x) * image->bytesPerChannel;
    return image->bytesPerChannel == 1 ? *p : *reinterpret_cast<const quint16*>(p);
}

bool tiffSourceRender(TiffRig& rig, const QList<QPoint>& positions, int priority = 1000)
{
    return requestTiles(rig.stack, rig.renderer, positions, priority);
}

// Samples of the cached tile at `at` that differ from the file's, pads
// mirrored at the image borders included; the first few are reported.
int tileMismatches(TiffRig& rig, const FileLayout& f, const QPoint& at)
{
    const int tw = rig.stack->pipeSettings().tileSize.width(), th = rig.stack->pipeSettings().tileSize.height();
    const int p = rig.stack->pipeSettings().pad;
    AssetPtr<StackTile> tile = rig.stack->getCachedBuffer(0, at.x(), at.y());
    BImage* image = tile->image();
    if (!image || image->bytesPerChannel != f.bits / 8) {
        ADD_FAILURE() << f.width << "x" << f.height << ": no tile image of the file's depth";
        return 1;
    }
    int bad = 0;
    const int xEnd = std::min(tw + p, f.width - tile->x() + p);
    const int yEnd = std::min(th + p, f.height - tile->y() + p);
    for (int y = -p; y < yEnd; ++y)
        for (int x = -p; x < xEnd; ++x)
            for (int k = 0; k < 3; ++k) {
                const int sx = tiffSourceMirror(tile->x() + x, f.width), sy = tiffSourceMirror(tile->y() + y, f.height);
                const quint16 want = valueAt(sx, sy, k, f.bits);
                if (rawAt(image, k, x, y) != want && ++bad < 5)
                    ADD_FAILURE() << f.width << "x" << f.height << " tile " << tile->column() << "," << tile->row()
                                  << " at " << x << "," << y << " k " << k << ": " << rawAt(image, k, x, y)
                                  << " != " << want;
            }
    return bad;
}

// Overwrites the tail of strip `strip` from `fraction` of its bytes on, so a
// compressed strip decodes only its leading rows.
bool damageStrip(const QString& path, int strip, double fraction)
{
    quint64 offset = 0, count = 0;
    {
        TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
        if (!tiff)
            return false;
        const uint64_t* offsets = nullptr;
        const uint64_t* counts = nullptr;
        const bool found = TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) == 1
                           && TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1
                           && tstrip_t(strip) < TIFFNumberOfStrips(tiff);
        if (found) {
            offset = offsets[strip];
            count = counts[strip];
        }
        TIFFClose(tiff);
        if (!found)
            return false;
    }
    const quint64 kept = quint64(double(count) * fraction);
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(qint64(offset + kept))
           && file.write(QByteArray(int(count - kept), '\xff')) == qint64(count - kept);
}

QList<QPoint> grid(int columns, int rows)
{
    QList<QPoint> all;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            all << QPoint(c, r);
    return all;
}

} // namespace

namespace {

std::vector<FileLayout> passLayouts()
{
    return {
        {512, 256, 16, false}, // tile multiples: the right and bottom mirrors fill the last pads
        {512, 256, 16, true},  // big-endian file, host-order samples
        {600, 300, 8, false},  // 8-bit, partial last column and row
        {200, 37, 16, true},   // one tile column: both mirrors in one tile
        {262, 40, 16, false},  // a last column of a few pixels, split one by one
        {262, 33, 8, false},
        // Whole strips straight into the ring: one row a strip, strips that
        // do not divide the ring, a compressed file with a predictor (the
        // library decodes each strip), and strips too tall for the ring,
        // read row by row.
        stripped({600, 300, 16, false}, 1),
        stripped({600, 530, 8, false}, 5),
        stripped({300, 300, 16, true}, 13, COMPRESSION_ADOBE_DEFLATE),
        stripped({300, 530, 16, false}, 100),
        stripped({300, 300, 8, false}, 300),
    };
}

// Decodes every layout in one request each and compares every tile.
void decodeEveryLayout()
{
    QTemporaryDir dir;
    for (const FileLayout& f : passLayouts()) {
        const QString path = dir.filePath(QStringLiteral("t.tif"));
        ASSERT_TRUE(writeTiff(path, f));
        TiffRig rig(QSize(f.width, f.height), path);
        const int tw = 256, th = 256;
        ASSERT_EQ(tw, rig.stack->pipeSettings().tileSize.width());
        const int columns = (f.width + tw - 1) / tw, rows = (f.height + th - 1) / th;
        // One request: the pass still fills every tile of the grid.
        ASSERT_TRUE(tiffSourceRender(rig, {QPoint(columns - 1, rows - 1)}));
        int bad = 0;
        for (const QPoint& at : grid(columns, rows)) {
            ASSERT_TRUE(rig.stack->getCachedBuffer(0, at.x(), at.y())->valid()) << f.width << "x" << f.height;
            bad += tileMismatches(rig, f, at);
        }
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(rig.version->existsHint.load(), 1);
    }
}

} // namespace

TEST(TiffSource, DecodesEveryTileWithMirroredPads)
{
    decodeEveryLayout();
}

// A reader that works alone for a while (after it waited too long for its
// helpers on a busy machine) and then hands chunks to them again gives the
// same tiles: parallel strip reads settled before it reads alone, nothing
// left in flight while it does.
TEST(TiffSource, ReadingAloneBetweenHelpedChunksGivesTheSameTiles)
{
    for (int alone : {1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << alone << " chunks alone after every other helped one");
        RowRingRenderer::forceAloneChunks(alone);
        decodeEveryLayout();
        RowRingRenderer::forceAloneChunks(0);
    }
}

TEST(TiffSource, PassesAtOnceDecodeTheirOwnFiles)
{
    // Passes running side by side, each reading its strips on several
    // threads: random sizes, depths, byte orders and strip heights (whole
    // strips read in parallel, and strips too tall for that), some
    // compressed files with one strip damaged part-way. Every delivered tile
    // holds exactly the file's samples; a damaged strip fails the tile rows
    // that need its last row, and those after.
    std::mt19937 random(4);
    const int stripHeights[] = {1, 2, 3, 5, 8, 16, 17, 32, 48, 64, 65, 100};
    QTemporaryDir dir;
    for (int round = 0; round < 3; ++round) {
        struct Pass
        {
            FileLayout file;
            int damagedRow; // the damaged strip's first row, or -1
            std::unique_ptr<TiffRig> rig;
        };
        std::vector<Pass> passes;
        for (int k = 0; k < 5; ++k) {
            FileLayout f{1 + int(random() % 700), 5 + int(random() % 700), random() % 2 ? 16 : 8, random() % 2 == 0};
            f.rowsPerStrip = random() % 8 ? stripHeights[random() % std::size(stripHeights)] : f.height;
            f.compression = random() % 2 ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE;
            const QString path = dir.filePath(QStringLiteral("r%1-%2.tif").arg(round).arg(k));
            ASSERT_TRUE(writeTiff(path, f));
            int damagedRow = -1;
            if (f.compression != COMPRESSION_NONE && random() % 2) {
                const int strips = (f.height + f.rowsPerStrip - 1) / f.rowsPerStrip;
                const int strip = int(random() % quint32(strips));
                ASSERT_TRUE(damageStrip(path, strip, 0.3 + 0.1 * double(random() % 6)));
                damagedRow = strip * f.rowsPerStrip;
            }
            passes.push_back(Pass{f, damagedRow, std::make_unique<TiffRig>(QSize(f.width, f.height), path)});
        }
        for (Pass& pass : passes) {
            AssetPtr<StackTile> tile = pass.rig->stack->getCachedBuffer(0, (pass.file.width - 1) / 256,
                                                                        (pass.file.height - 1) / 256);
            tile->waitList()->lock();
            tile->waitList()->setPriorityFloor(1000);
            tile->waitList()->unlock();
            tile->updatePriority();
            pass.rig->renderer->queueTile(tile->column(), tile->row());
        }
        for (Pass& pass : passes) {
            const FileLayout& f = pass.file;
            const QString what = QStringLiteral("round %1: %2x%3, %4-row strips, damaged from %5")
                                     .arg(round).arg(f.width).arg(f.height).arg(f.rowsPerStrip).arg(pass.damagedRow);
            ASSERT_TRUE(tasktest::waitUntil([&] { return !pass.rig->renderer->isQueued(); })) << qPrintable(what);
            const int p = pass.rig->stack->pipeSettings().pad;
            const int rows = (f.height + 255) / 256;
            // The damaged strip's last row never decodes.
            const int neverRead = pass.damagedRow < 0
                                      ? f.height
                                      : pass.damagedRow + std::min(f.rowsPerStrip, f.height - pass.damagedRow) - 1;
            bool failed = false;
            for (int t = 0; t < rows; ++t) {
                // The last image row a tile row needs (bottom mirrors need all).
                const int needs = std::min(256 * t + 256 + p - 1, f.height - 1);
                for (const QPoint& at : grid((f.width + 255) / 256, 1)) {
                    const QPoint position(at.x(), t);
                    AssetPtr<StackTile> tile = pass.rig->stack->getCachedBuffer(0, at.x(), t);
                    if (tile->valid()) {
                        EXPECT_FALSE(failed) << qPrintable(what) << " tile row " << t;
                        EXPECT_LT(needs, neverRead) << qPrintable(what) << " tile row " << t;
                        EXPECT_EQ(tileMismatches(*pass.rig, f, position), 0) << qPrintable(what);
                    } else {
                        EXPECT_EQ(tile->status(), 1019) << qPrintable(what) << " tile row " << t;
                        EXPECT_GE(needs, pass.damagedRow) << qPrintable(what) << " tile row " << t;
                        EXPECT_GE(pass.damagedRow, 0) << qPrintable(what);
                        failed = true;
                    }
                }
            }
            EXPECT_EQ(pass.rig->renderer->waitList()->error(), failed ? 1019 : 0) << qPrintable(what);
        }
    }
}

TEST(TiffSource, UnsupportedFilesFailEveryTile)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* what;
        FileLayout file;
        int error;
    };
    FileLayout tiled{300, 300};
    tiled.tiled = true;
    FileLayout four{300, 300};
    four.samples = 4;
    FileLayout grey{300, 300};
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    FileLayout planar{300, 300};
    planar.planar = PLANARCONFIG_SEPARATE;
    FileLayout ycbcr{300, 300, 8};
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    FileLayout short4{300, 4};
    for (const Case& c : {Case{"tiled", tiled, 1019}, Case{"4 samples", four, 1019}, Case{"grey", grey, 1019},
                          Case{"planar 2", planar, 1019}, Case{"YCbCr", ycbcr, 1019},
                          Case{"4 rows", short4, 1019}}) {
        const QString path = dir.filePath(QStringLiteral("u.tif"));
        ASSERT_TRUE(writeTiff(path, c.file)) << c.what;
        TiffRig rig(QSize(c.file.width, c.file.height), path);
        ASSERT_TRUE(tiffSourceRender(rig, {QPoint(1, 0)})) << c.what;
        for (const QPoint& at : grid(2, c.file.height > 256 ? 2 : 1)) {
            AssetPtr<StackTile> tile = rig.stack->getCachedBuffer(0, at.x(), at.y());
            EXPECT_FALSE(tile->valid()) << c.what;
            EXPECT_EQ(tile->status(), c.error) << c.what;
        }
        EXPECT_EQ(rig.renderer->waitList()->error(), c.error) << c.what;
    }
    // A file cut short: the tile rows read before the cut stay valid, every
    // tile from the failing row on gets 1019.
    {
        const QString path = dir.filePath(QStringLiteral("cut.tif"));
        ASSERT_TRUE(writeTiff(path, FileLayout{300, 600}));
        ASSERT_TRUE(cutAtRow(path, 400));
        TiffRig rig(QSize(300, 600), path);
        ASSERT_TRUE(tiffSourceRender(rig, {QPoint(0, 2)}));
        for (const QPoint& at : grid(2, 3))
            EXPECT_EQ(rig.stack->getCachedBuffer(0, at.x(), at.y())->status(), at.y() == 0 ? 0 : 1019) << at.y();
        EXPECT_TRUE(rig.stack->getCachedBuffer(0, 1, 0)->valid());
        EXPECT_EQ(rig.renderer->waitList()->error(), 1019);
    }
    // A compressed strip damaged towards its end still gives the rows before
    // the damage: the strip of rows 240..287 spoils tile row 1, but tile row
    // 0 keeps its last 16 rows.
    {
        const QString path = dir.filePath(QStringLiteral("damaged.tif"));
        ASSERT_TRUE(writeTiff(path, stripped({300, 600}, 48, COMPRESSION_ADOBE_DEFLATE)));
        ASSERT_TRUE(damageStrip(path, 5, 0.75));
        TiffRig rig(QSize(300, 600), path);
        ASSERT_TRUE(tiffSourceRender(rig, {QPoint(0, 2)}));
        for (const QPoint& at : grid(2, 3))
            EXPECT_EQ(rig.stack->getCachedBuffer(0, at.x(), at.y())->status(), at.y() == 0 ? 0 : 1019) << at.y();
    }
    // Strips too tall to read whole are read row by row. The first rows of
    // tile row 1 (up to row 287) are read while tile row 0's last splits
    // still run; a failure there must only fail tile row 1.
    {
        const QString path = dir.filePath(QStringLiteral("damaged-tall.tif"));
        ASSERT_TRUE(writeTiff(path, stripped({300, 600}, 100, COMPRESSION_ADOBE_DEFLATE)));
        ASSERT_TRUE(damageStrip(path, 2, 0.7));
        int firstBad = 0;
        {
            TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
            ASSERT_NE(tiff, nullptr);
            std::vector<quint16> row(300 * 3);
            while (firstBad < 600 && TIFFReadScanline(tiff, row.data(), quint32(firstBad), 0) == 1)
                ++firstBad;
            TIFFClose(tiff);
        }
        ASSERT_GT(firstBad, 259);
        ASSERT_LE(firstBad, 287);
        TiffRig rig(QSize(300, 600), path);
        ASSERT_TRUE(tiffSourceRender(rig, {QPoint(0, 2)}));
        for (const QPoint& at : grid(2, 3))
            EXPECT_EQ(rig.stack->getCachedBuffer(0, at.x(), at.y())->status(), at.y() == 0 ? 0 : 1019) << at.y();
        EXPECT_EQ(tileMismatches(rig, stripped({300, 600}, 100, COMPRESSION_ADOBE_DEFLATE), QPoint(1, 0)), 0);
    }
    // No file: 1020, and the master learns its file is missing.
    TiffRig missing(QSize(300, 300), dir.filePath(QStringLiteral("none.tif")));
    ASSERT_TRUE(tiffSourceRender(missing, {QPoint(0, 0)}));
    EXPECT_EQ(missing.stack->getCachedBuffer(0, 0, 0)->status(), 1020);
    EXPECT_EQ(missing.version->existsHint.load(), 0);
    // No camera reader: the queued tiles are woken with 1 instead of hanging.
    const QString path = dir.filePath(QStringLiteral("ok.tif"));
    ASSERT_TRUE(writeTiff(path, FileLayout{300, 300}));
    TiffRig noReader(QSize(300, 300), path);
    noReader.version->withReader = false;
    ASSERT_TRUE(tiffSourceRender(noReader, {QPoint(1, 1)}));
    EXPECT_EQ(noReader.stack->getCachedBuffer(0, 1, 1)->status(), 1);
    EXPECT_EQ(noReader.stack->getCachedBuffer(0, 0, 0)->status(), 0); // not requested: left alone
    EXPECT_EQ(noReader.renderer->waitList()->error(), 1);
}

// The camera reader or the EXIF failing for real ends the pass with its
// error: the queued tiles get it instead of the pass waiting on a source that
// fails again at every run. A later request starts a new pass.
TEST(TiffSource, AFailingReaderOrExifEndsThePassWithItsError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ok.tif"));
    ASSERT_TRUE(writeTiff(path, FileLayout{300, 300}));
    for (const bool readerFails : {true, false}) {
        SCOPED_TRACE(readerFails ? "reader" : "exif");
        TiffRig rig(QSize(300, 300), path);
        AssetPtr<tasktest::TestAsset> failing(new tasktest::TestAsset([](tasktest::TestAsset&) { return 77; }));
        (readerFails ? rig.version->reader : rig.version->exif) = failing;
        ASSERT_TRUE(tiffSourceRender(rig, {QPoint(1, 1)}));
        EXPECT_EQ(rig.stack->getCachedBuffer(0, 1, 1)->status(), 77);
        EXPECT_FALSE(rig.stack->getCachedBuffer(0, 1, 1)->valid());
        EXPECT_EQ(rig.renderer->waitList()->error(), 77);
        EXPECT_EQ(failing->runs(), 1);
        // Once the source comes good, the next request decodes the file.
        failing->setValid(true);
        ASSERT_TRUE(tiffSourceRender(rig, {QPoint(1, 1)}));
        EXPECT_TRUE(rig.stack->getCachedBuffer(0, 1, 1)->valid());
        EXPECT_EQ(tileMismatches(rig, FileLayout{300, 300}, QPoint(1, 1)), 0);
    }
}

TEST(TiffSource, NonUrgentPassStopsAfterATileRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tif"));
    ASSERT_TRUE(writeTiff(path, FileLayout{600, 600}));
    TiffRig rig(QSize(600, 600), path);
    // Priority 0 + 5000 is not above 5999: the pass ends after tile row 0,
    // failing only the tiles still queued with 1018.
    ASSERT_TRUE(tiffSourceRender(rig, {QPoint(0, 1), QPoint(2, 1)}, 0));
    EXPECT_TRUE(rig.stack->getCachedBuffer(0, 1, 0)->valid());
    EXPECT_EQ(rig.stack->getCachedBuffer(0, 0, 1)->status(), 1018);
    EXPECT_EQ(rig.stack->getCachedBuffer(0, 2, 1)->status(), 1018);
    EXPECT_FALSE(rig.stack->getCachedBuffer(0, 1, 1)->valid());
    EXPECT_EQ(rig.stack->getCachedBuffer(0, 1, 1)->status(), 0); // not asked for: left alone
    EXPECT_TRUE(rig.renderer->abortedTiles().isEmpty());
    // Asked again urgently: a new pass renders it.
    ASSERT_TRUE(tiffSourceRender(rig, {QPoint(2, 1)}));
    EXPECT_TRUE(rig.stack->getCachedBuffer(0, 2, 1)->valid());
    // With nothing urgent left in the queue that pass stops too.
    EXPECT_FALSE(rig.stack->getCachedBuffer(0, 0, 2)->valid());
    EXPECT_EQ(rig.stack->getCachedBuffer(0, 0, 2)->status(), 0);
}

TEST(TiffSource, StageWaitsForTheRendererAndCopiesTheCachedTile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.tif"));
    ASSERT_TRUE(writeTiff(path, FileLayout{300, 600, 8}));
    TiffRig rig(QSize(300, 600), path);
    // A tile of the last step runs the source stage in its walk; the mip
    // stage then hands the 8-bit samples on as 16-bit ones. The walked tile's
    // urgency reaches the renderer through the cached tile it waits on, so
    // the pass goes on past tile row 0 (the first row is always delivered).
    for (int row : {1, 2}) {
        AssetPtr<StackTile> tile = rig.stack->tileAt(1, row);
        tile->waitList()->lock();
        tile->waitList()->setPriorityFloor(1000);
        tile->waitList()->unlock();
        tile->updatePriority();
        ASSERT_EQ(waitTile(tile), 0) << row;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(sampleAt(tile->image(), k, 3, 2), quint16(valueAt(256 + 3, 256 * row + 2, k, 8) << 8));
            EXPECT_EQ(sampleAt(tile->image(), k, -1, -1), quint16(valueAt(255, 256 * row - 1, k, 8) << 8));
        }
        EXPECT_TRUE(rig.stack->getCachedBuffer(0, 1, row)->valid());
    }
    // A file that cannot be decoded fails the requested tile with the pass's
    // code (the cached tile keeps it too) instead of leaving it waiting.
    TiffRig missing(QSize(300, 270), dir.filePath(QStringLiteral("gone.tif")));
    AssetPtr<StackTile> failed = missing.stack->tileAt(0, 0);
    EXPECT_EQ(waitTile(failed), 1020);
    EXPECT_FALSE(failed->valid());
    EXPECT_EQ(missing.stack->getCachedBuffer(0, 0, 0)->status(), 1020);
}

