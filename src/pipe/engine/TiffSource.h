// TIFF masters: the "TiffSrc" stage copies cached level-0 tiles that the
// stack's "TiffRenderer" child fills, decoding the whole file once, top to
// bottom, through a ring of rows mirrored at the image borders.
#pragma once

#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/RowRingRenderer.h"

#include <tiffio.h>

#include <vector>

class QFile;

class TiffSrcFilter : public PipeFilter
{
public:
    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    // The master's full size at every level.
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
    void tileTouched(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
};

class TiffRenderer : public RowRingRenderer
{
public:
    // Pass results.
    enum { eNoReader = kNoReader, eAbandoned = 1018, eUnsupported = 1019, eCannotOpen = 1020 };

    explicit TiffRenderer(AssetPtr<TileStack> const& stack);
    ~TiffRenderer() override;

    TMResource* resource() const override;

protected:
    void beforeRun() override;
    void openPass() override;
    int readRows(int y, int wanted, int room, quint8* into) override;
    bool readsUnitsInParallel() const override;
    int readUnit(int worker, int y, int rows, quint8* into) override;
    void closePass() override;
    void passFailed() override;
    bool readsMasterFile() const override { return true; }
    bool unitReadsAreCopies() const override { return m_uncompressed; }

private:
    QFile* m_file = nullptr;
    TIFF* m_tiff = nullptr;
    // Rows of a strip when whole strips are read straight into the ring;
    // 0 reads row by row.
    int m_stripRows = 0;
    // The strips are stored uncompressed: a strip's read is a copy.
    bool m_uncompressed = false;
    // One handle for every worker but the pass's own thread (which reads
    // through m_tiff): libtiff handles are not thread-safe. Each closes and
    // deletes its own file.
    std::vector<TIFF*> m_workerTiffs;
    // The open ended the run blocked on the camera reader or the EXIF.
    bool m_waitingOnSources = false;
};
