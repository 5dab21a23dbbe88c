// JPEG pixels: the "JpegSrc" stage copies cached level-0 tiles that the
// stack's "JpegRenderer" child fills, decoding the JPEG bytes once, top to
// bottom, at full size (data mode also at half). Master mode decodes the
// master's file bytes (its raw data asset) for the main pipe; data mode
// decodes a given data asset (an embedded preview or thumbnail) for the
// preview pipe.
#pragma once

#include "cameras/jpeg/JpegSource.h"
#include "core/files/JpegErrorExit.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/RowRingRenderer.h"

#include <QSize>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class IoDataAsset;

class JpegSrcFilter : public PipeFilter
{
public:
    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    // The preview's size with preview settings, else the master's full size.
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
    void tileTouched(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
    // Preview stacks keep their tiles with the other stack tiles; a master's
    // decoded tiles live in the "Asset" allocator (the renderer pins half of
    // their count in the stack tile budget instead).
    Allocator* tileAllocator(ProcessingSettings const& settings, PipeSettings const& pipe) override;
};

class JpegRenderer : public RowRingRenderer
{
public:
    // Pass results.
    enum { eAbandoned = 1015, eLibraryError = 1016, eNoData = 1017 };

    // Master mode: the master's file bytes, for the "JpegSrc" step.
    explicit JpegRenderer(AssetPtr<TileStack> const& stack);
    // Data mode: the given bytes, for the given step, decoded at 1/shrink of
    // their size (1 or 2) by the library's scaled transform.
    JpegRenderer(AssetPtr<TileStack> const& stack, int step, AssetPtr<IoDataAsset> const& data, int shrink = 1);
    ~JpegRenderer() override;

    // The size in the JPEG's header; (-1, -1) for no data or no JPEG. Inside
    // a task it may throw a wait on the data asset.
    static QSize readSize(AssetPtr<IoDataAsset> const& data);
    // The size a decode at 1/shrink of `size` gives: each side rounded up.
    static QSize shrunkSize(QSize size, int shrink);

    // A tile of the stage was used: keeps the renderer fresh in its
    // allocator and, in master mode, pins half of the decoded tile count in
    // the stack tile budget once.
    void touched();
    // Gives the pinned budget back and drops the decoded tiles' pixels.
    void purge() override;

    bool dataMode() const { return m_dataMode; }
    // Units this renderer's passes decoded on the pass's helpers from the
    // restart markers of the bytes, beside the one top-to-bottom decode.
    int parallelUnits() const { return m_parallelUnits.load(); }
    // Whether the last pass took the library's decoded planes (see
    // convertsRows).
    bool tookPlanes() const { return m_tookPlanes.load(); }
    bool pinned() const { return m_pinned.load(); }
    int pinnedCount() const { return m_pinnedCount; }

protected:
    void beforeRun() override;
    void startPass() override;
    void openPass() override;
    int readRows(int y, int wanted, int room, quint8* into) override;
    // Bytes with a restart marker at the start of every few MCU rows decode
    // in parallel: each unit of rows is a small JPEG of its own (the header,
    // its intervals and, where the decode upsamples chroma vertically, one
    // interval on either side for it), which gives the very pixels of the
    // decode from the top, at either size. Other bytes decode from the top
    // on one thread.
    bool readsUnitsInParallel() const override;
    int readUnit(int worker, int y, int rows, quint8* into) override;
    bool spreadsChunksOverWorkers() const override { return m_restarts != nullptr; }
    // A chunk's split takes about a third of its decode, and the decode
    // keeps its rows in this thread's cache for it; decodes in parallel
    // need the helpers.
    bool splitsOnHelpers() const override { return m_restarts != nullptr; }
    // A pass over a baseline or progressive YCbCr or grey image at full
    // size takes the library's decoded planes instead of its RGB rows and
    // upsamples the chroma into the ring itself: each ring row holds the
    // row's Y, Cb and Cr side by side, which the split turns into the RGB
    // planes of the tiles as it writes them (the library's own pixels,
    // without writing them interleaved and splitting them again).
    bool convertsRows() const override { return m_planes != nullptr; }
    void convertRow(const quint8* row, int x, int count, quint8* r, quint8* g, quint8* b) const override;
    void closePass() override;
    void passFailed() override;
    bool readsMasterFile() const override { return !m_dataMode; }
    bool passFoundWholeData() const override { return !m_cutShort; }

private:
    // Creates the decompressor and starts it; false on a library error.
    // No object with a destructor may live in it (the library's errors jump).
    bool startDecompressor();
    bool finishDecompressor();
    // Starts the decompressor again on the same bytes, handing over its
    // planes; false on a library error.
    bool restartForPlanes();
    // Decodes the next row of MCUs into the planes' buffers; false when the
    // library gave no rows.
    bool decodePlaneGroup();
    // Ring row y from the planes' buffers.
    void writePlaneRow(int y, quint8* into) const;
    // Where the bytes restart, after the decompressor started; none when
    // they do not at whole MCU rows in one sequential scan.
    void findRestarts();

    struct Restarts;
    struct UnitDecoder;
    struct Planes;

    bool m_dataMode;
    int m_shrink = 1;
    AssetPtr<IoDataAsset> m_data;
    bool m_waitingOnData = false;
    jpeg_decompress_struct m_decompressor;
    bool m_decompressorCreated = false;
    BufferedJpegDecompressor m_source;
    // The last pass's data ended before its image did.
    bool m_cutShort = false;
    JpegErrorRecord m_errorRecord;
    std::mutex m_pinLock;
    std::atomic<bool> m_pinned{false};
    int m_pinnedCount = 0;
    std::unique_ptr<Restarts> m_restarts;
    // Set while a pass takes the library's planes.
    std::unique_ptr<Planes> m_planes;
    // One per worker of the pass, each used by its worker alone.
    std::vector<std::unique_ptr<UnitDecoder>> m_unitDecoders;
    std::atomic<int> m_parallelUnits{0};
    std::atomic<bool> m_tookPlanes{false};
};
