// The pass shared by the file decoders that fill a stack's source tiles in
// one sequential read of the image (TIFF and JPEG): rows come in top to
// bottom through a ring of rows with four mirrored rows at each border;
// every tile of a tile row is filled and delivered together. Between tile
// rows the pass goes on only while a waiting tile is urgent, so a request
// for one tile near the top does not decode the whole file. The pass state
// lives in the renderer, since a pass spans several runs.
//
// Without an urgent request at a tile row's end the pass first steps back
// once, behind the queued work more urgent than itself, and weighs again
// only then: the tiles that will ask for the next rows are often queued but
// not yet run (a view's tiles reach the source through a later step), and
// giving up before they ask means a new pass that decodes the file again
// from the top.
#pragma once

#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/Renderer.h"
#include "tasks/threads/AutoUser.h"

#include <functional>
#include <memory>
#include <vector>

class BImage;

class RowRingRenderer : public Renderer
{
public:
    // Pass states.
    enum { eStart = 0, eOpen = 1, eDecode = 2, eFinishTiles = 3, eClose = 4, eError = 5 };
    // Rows read in one go and split into the tiles while the next are read.
    static constexpr int kChunkRows = 32;
    // Rows of the ring for the mirrored borders and the tile pads; the
    // chunks being split and the one being read come on top, and a reader
    // that reads several rows at once gets room for one more read.
    static constexpr int kRingBorderRows = 12;
    // The fewest rows a pass can mirror at both borders.
    static constexpr int kMinimumRows = 5;
    // Requeues between tile rows while some waiting tile is this urgent.
    static constexpr int kContinuePriority = 5999;
    // A pass without its reader or EXIF.
    static constexpr int kNoReader = 1;

    ~RowRingRenderer() override;

    TMReturnStatus run() override;
    bool valid() override { return true; }

    int abandonCode() const { return m_abandonCode; }

    // Tests make the reader work alone for `chunks` chunks after every
    // other chunk with helpers, as stalls on a busy machine would (0, the
    // default, leaves it to the stalls).
    static void forceAloneChunks(int chunks);
    // Tests give the ring that holds a whole image for a reader that spreads
    // its reads less memory than it needs (0 gives back the default), so
    // that it reads a tile row ahead instead.
    static void limitWholeImageRing(qint64 bytes);

protected:
    // abandonCode marks the requests a pass gives up; readErrorCode the
    // tiles a failing read leaves undecoded.
    RowRingRenderer(AssetPtr<TileStack> const& stack, int step, Allocator* allocator, int abandonCode,
                    int readErrorCode);

    // Every run starts here; it may change the state.
    virtual void beforeRun() {}
    // State 0, after the tile stack is taken.
    virtual void startPass() {}
    // State 1: opens the image and calls startRing, or sets the error and the
    // next state. May throw a wait status.
    virtual void openPass() = 0;
    // Reads image rows from y on (the first row not read yet; rows come in
    // order) into `into`, rowLength() bytes apart: `wanted` rows, or more up
    // to `room` where the reader reads in larger units (room is then a whole
    // number of them). Returns the rows read in full; fewer than wanted when
    // the read failed.
    virtual int readRows(int y, int wanted, int room, quint8* into) = 0;
    // Readers that can read a unit (startRing's `unit` rows from a unit's
    // first row on) from any thread, one handle per worker, say so after
    // startRing: the pass then reads the units of the next chunk in parallel
    // while the current one is split. readRows still reads where a unit read
    // failed, so a damaged unit gives its leading rows.
    virtual bool readsUnitsInParallel() const { return false; }
    // Reads `rows` rows (a whole unit, or the image's short last one) from
    // y on into `into` through the handle of `worker` (0 to workers() - 1;
    // 0 is the thread that runs the pass). Returns rows, or 0 on failure.
    virtual int readUnit(int worker, int y, int rows, quint8* into);
    // Whether a unit's read is little more than a copy of stored bytes (an
    // uncompressed strip), asked by startRing: such reads are bound by
    // memory like the split, and helpers beyond one only take processors
    // while they wait for it.
    virtual bool unitReadsAreCopies() const { return false; }
    // Whether a chunk of a parallel reader holds a unit for every worker
    // (asked once the pass knows its helpers). A reader whose unit costs far
    // more than its split (a JPEG's restart intervals) would otherwise read
    // only the one or two units of a kChunkRows chunk at a time.
    virtual bool spreadsChunksOverWorkers() const { return false; }
    // Whether helper threads split the chunks a serial reader reads while it
    // reads the next (asked by startRing). A reader whose split is small
    // beside its read does better splitting them itself: handing a chunk
    // over costs a wake-up, and a helper that waits for a processor holds
    // up the reader longer than the split would have.
    virtual bool splitsOnHelpers() const { return true; }
    // Whether the ring's rows of 8-bit samples hold something else than
    // interleaved RGB, which convertRow then turns into the tiles' planes
    // as the rows are split (asked once a tile row).
    virtual bool convertsRows() const { return false; }
    // Writes `count` pixels of a ring row, from image column x on, into
    // the three planes.
    virtual void convertRow(const quint8* row, int x, int count, quint8* r, quint8* g, quint8* b) const;
    // State 4 and destruction: frees what the pass opened.
    virtual void closePass() = 0;
    // State 5, before the queued tiles are given up.
    virtual void passFailed() = 0;
    // Whether the pass decodes the master's own file: a pass that read it
    // whole, or failed on its data, then tells the master whether its image
    // decodes.
    virtual bool readsMasterFile() const { return false; }
    // Whether the pass that just closed without an error found all of the
    // image's data: a file cut short may still fill every row, yet its
    // image is not whole.
    virtual bool passFoundWholeData() const { return true; }

    // The step of the named stage in the stack's pipeline (-1 without one).
    static int stepOf(AssetPtr<TileStack> const& stack, const QString& stage);
    // The raw-data allocator where the program registered it, else the
    // shared one.
    static Allocator* rawDataAllocator();

    // Prepares the ring for the decoded image and enters state 2; `unit` is
    // the number of rows the reader reads at once (a ring slot never splits
    // one).
    // An image of fewer than kMinimumRows rows fails the pass with the read
    // error instead.
    void startRing(int width, int height, int bytesPerSample, int unit = 1);
    qint64 rowLength() const { return m_rowLength; }
    // Threads that may read units at once, after startRing.
    int workers() const;
    // Waits for the unit reads still running beside the pass (a subclass's
    // destructor, before it frees what readUnit uses).
    void finishJobs();

    int m_state = eStart;
    int m_error = 0;
    int m_tileRow = 0;
    AssetPtr<TileStack> m_tileStack;
    AutoUser m_assetsInUse;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    int m_bytesPerSample = 0;

private:
    // One chunk of rows split into the tiles' images: the rows, where the
    // chunk starts in the tile row, and the job that splits (and reads).
    struct Split
    {
        std::vector<const quint8*> rows;
        int d0 = 0;
        // Unit reads first (they are what the next chunk waits for), then
        // the column parts.
        int reads = 0;
        int parts = 0;
        std::function<void(int, int)> job;
    };
    bool decodeTileRow();
    void layOutPass(bool helperReads, int tileRowRows, int H);
    // Rows a chunk holds for a reader that splits them without helpers.
    int aloneChunkRows() const;
    void chooseHelpers(int helperParts, bool helperReads, int& parts, bool& parallelReads);
    void readChunkUnits(int end, int H, Split* splits);
    void deliverTileRow(const QVector<AssetPtr<StackTile>>& tiles, int t);
    // Makes image row y available; false when a read failed.
    bool readThrough(int y);
    // Takes `read` more rows as read: mirrors the borders once their rows
    // are in.
    void accept(int read);
    // Lists the units readThrough(y) would read, for a parallel read.
    void planReads(int y);
    // Accepts the listed units read in full, in order, up to the first that
    // failed, and clears the list; every read must be finished.
    void settleReads();
    // Accepts the listed units finished so far, in order from the first not
    // taken yet; false when the next one finished short.
    bool settleDoneReads();
    // Makes row y available from the whole image's reads in flight.
    void waitForRows(int y);
    // Lays out the ring for the splits that may be in flight while a chunk
    // is read.
    void layOutRing(int splitsInFlight);
    quint8* ringRow(int y) const;
    void finishTiles();
    TMReturnStatus close();
    void abortFrom(int tileRow);
    void freeRing();

    class Workspace;
    struct ReturnWorkspace
    {
        void operator()(Workspace* space) const;
    };
    std::unique_ptr<Workspace, ReturnWorkspace> m_space;
    int m_abandonCode;
    int m_readErrorCode;
    quint8* m_ring = nullptr;
    int m_ringRows = 0;
    int m_readUnit = 1;
    // Rows read and split in one go: kChunkRows, or more for a reader that
    // spreads its chunks over the workers.
    int m_chunkRows = kChunkRows;
    // The reader spreads its chunks over the workers (see
    // spreadsChunksOverWorkers); its reads of the next tile row run as a job
    // of their own, m_readJob.
    bool m_spreadReads = false;
    // The ring holds the whole image, and the reads after the first tile
    // row's are started at once.
    bool m_wholeRing = false;
    std::function<void(int, int)> m_readJob;
    qint64 m_rowLength = 0;
    // The first image row not read yet, and the newest row in the ring
    // (mirrored rows included; -5 before the top border is in).
    int m_nextRow = 0;
    int m_newestRow = -5;
    // A read failed: the reader is not asked again (a library that failed
    // may not be in a state to go on), so later reads fail at once.
    bool m_readFailed = false;
    // Chunks the reader still reads and splits without its helpers, after
    // it waited too long for one (see decodeTileRow).
    int m_aloneChunks = 0;
    // The tile row at whose start the pass last stepped back for want of an
    // urgent request (-1: not in this pass).
    int m_steppedBackAt = -1;
    bool m_forcedStall = false;
    struct UnitRead
    {
        int y, rows;
        quint8* into;
        int read;
    };
    // Read is -1 until the unit's read finished. While a whole image's reads
    // run, the list keeps its size: the readers index into it.
    std::vector<UnitRead> m_unitReads;
    size_t m_settledReads = 0;
};

// The tile format of the source stages: one stripe of the tile size, three
// planar channels, the pipe's pad. An image of another format is replaced.
BImage* sourceTileImage(StackTile& tile, PipeSettings const& pipe, int bytesPerSample);

// Splits `count` interleaved 8-bit RGB pixels into three planes. `widest`
// picks the widest instructions the processor has; false keeps to the
// baseline ones. Both write the same bytes, and nothing past `count`.
void splitRgbPixels(const quint8* in, quint8* r, quint8* g, quint8* b, int count, bool widest = true);

// The run of a source stage fed by a row-ring renderer: copies the cached
// tile of the stage's own step once the renderer has filled it, else queues
// the tile with the renderer (the child of the stack named rendererName) and
// throws a wait on the cached tile. A cached tile that failed in this
// revision with another code than an abandonment fails the stage with it.
void runRendererStage(PipeFilter& stage, PipeSettings const& pipe, StackTile& tile, const QString& rendererName);
