// TIFF masters: the "TiffSrc" stage copies cached level-0 tiles that the
// stack's "TiffRenderer" child fills, decoding the whole file once, top to
// bottom, through a ring of rows mirrored at the image borders.
#pragma once

#include "pipe/PipeFilter.h"
#include "pipe/Renderer.h"
#include "tasks/AutoUser.h"

#include <tiffio.h>

#include <QFile>

#include <vector>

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

class TiffRenderer : public Renderer
{
public:
    // Pass results.
    enum { eNoReader = 1, eAbandoned = 1018, eUnsupported = 1019, eCannotOpen = 1020 };
    // Pass states.
    enum { eStart = 0, eOpen = 1, eDecode = 2, eFinishTiles = 3, eClose = 4, eError = 5 };
    static constexpr int kRingSize = 12;

    explicit TiffRenderer(AssetPtr<TileStack> const& stack);
    ~TiffRenderer() override;

    TMResource* resource() const override;
    TMReturnStatus run() override;
    bool valid() override { return true; }

private:
    void open();
    bool decodeTileRow();
    // Makes image row y available; false when a read failed.
    bool readThrough(int y);
    quint8* ringRow(int y) const;
    void finishTiles();
    TMReturnStatus close();
    void abortFrom(int tileRow);
    void freePass();

    int m_state = eStart;
    QFile* m_file = nullptr;
    int m_error = 0;
    int m_tileRow = 0;
    int m_ringSize = kRingSize;
    std::vector<quint8*> m_ring;
    int m_rowLength = 0;
    int m_ringPosition = 0;
    int m_newestRow = 0;
    AssetPtr<TileStack> m_tileStack;
    AutoUser m_assetsInUse;
    TIFF* m_tiff = nullptr;
    quint32 m_imageWidth = 0, m_imageHeight = 0;
    quint32 m_tileWidth = 0, m_tileLength = 0;
    int m_bytesPerSample = 0;
    int m_samplesPerPixel = 0;
    int m_tileBytes = 0;
    bool m_tiled = false;
};
