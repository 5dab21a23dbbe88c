// Heal spots: inside a spot's mask every pixel is replaced, pass after pass,
// by the rounded mean of the sixteen pixels on the square ring at distance 2
// around it, the pixels outside the mask staying fixed; after 99 passes the
// smoothed image is blended into the unhealed one through the mask. A pass
// needs the previous pass's values of neighbouring tiles, so the renderer
// heals the whole image of its tile stack at once, in cycles over one tile
// asset per tile, and the pipe stage only collects each tile's result. A
// pass only changes samples under a mask, so it only visits each tile's mask
// box, and tiles whose boxes lie apart never read what the other writes:
// each such group runs all its passes in one asset, groups in parallel and
// without waiting for one another. Only a group too large for one worker
// goes pass by pass, its box rows split into bands that run as assets of
// their own.
#pragma once

#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/Renderer.h"
#include "tasks/threads/AutoUser.h"

#include <QMap>
#include <QPair>
#include <QRect>

#include <atomic>
#include <climits>
#include <memory>
#include <vector>

class BImage;
class HealTileAsset;
class ProcessingSettings;

// Rows of samples kept around a centre row: Up rows above, Down below, with
// Left and Right columns of margin, rows aligned to Align samples. A row
// loaded for position y goes after the others and the oldest drops out.
template <class T, int Left, int Right, int Up, int Down, unsigned Align> class T2DBuffer
{
public:
    static constexpr int kRows = Up + 1 + Down;

    explicit T2DBuffer(int width)
        : width(width), stride(int(unsigned(width + Left + Right + 16) & ~(Align - 1))),
          m_data(size_t(stride) * kRows + Align, T(0))
    {
    }
    // The slot the next loaded row goes to; the centre moves down by one.
    T* nextRow()
    {
        T* row = rowAt(index + Down);
        index = (index + 1) % kRows;
        return row;
    }
    // Row d (-Up .. Down) around the centre, once kRows rows were loaded.
    const T* row(int d) const { return rowAt(index - 1 + d); }

    int width;
    int height = 1;
    int stride;
    int index = 0;

private:
    T* rowAt(int slot) const
    {
        return const_cast<T*>(m_data.data()) + size_t(((slot % kRows) + kRows) % kRows) * size_t(stride);
    }
    std::vector<T> m_data;
};

using HealRing = T2DBuffer<unsigned short, 2, 2, 2, 2, 16u>;

class HealRendererFilter : public PipeFilter
{
public:
    ~HealRendererFilter() override;
    QString name() override;
    // The heal/clone layer is enabled and holds a heal-mode region.
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    // The renderer's result for the tile; asks for it and waits while there
    // is none.
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
};

class HealingRenderer : public Renderer
{
public:
    // Smoothing passes before the final blend.
    static constexpr int kPasses = 99;
    // Groups with more box samples per pass and channel than this go pass by
    // pass in bands; below it, waiting for every worker after each pass
    // costs more than one worker doing all passes. Tests lower it.
    static qint64 s_bandedArea;

    explicit HealingRenderer(AssetPtr<TileStack> const& stack);
    ~HealingRenderer() override;

    // The stack's renderer (its child "HealingRenderer"), made on first use.
    static AssetPtr<HealingRenderer> forStack(AssetPtr<TileStack> const& stack);

    TMReturnStatus run() override;
    bool valid() override { return true; }

    // The tile asset of the job whose cell holds (x, y), heal tiles first.
    AssetPtr<HealTileAsset> tileAtXY(int x, int y);
    // The job's settings snapshot; null outside a job.
    ProcessingSettings* processingSettings() const { return m_settings; }
    int state() const { return m_state; }

private:
    void classify();
    void create();
    void cycles();
    void abortJob();
    TMReturnStatus finishJob();
    void noHealLayer();
    // Groups the heal tiles whose mask boxes are within reach of each
    // other; makes an asset for each small group's passes and splits the
    // boxes of large groups into row bands.
    void planPasses();
    void splitIntoBands(QList<AssetPtr<HealTileAsset>> const& tiles);
    // The assets of the cells, plain and heal tiles.
    QList<AssetPtr<HealTileAsset>> tileAssets() const;
    // Those, the bands and the group assets.
    QList<AssetPtr<HealTileAsset>> allAssets() const;
    // What runs in the current cycle: the group assets in the first, the
    // banded tiles and their bands up to the last pass, then the blend of
    // every heal tile.
    QList<AssetPtr<HealTileAsset>> passAssets() const;

    int m_state = 0;
    int m_phase = 0;
    int m_cycle = 0;
    int m_startRevision = 0;
    ProcessingSettings* m_settings = nullptr;
    AutoUser m_uses;
    AssetPtr<TileStack> m_stack;
    QMap<QPair<int, int>, AssetPtr<StackTile>> m_plainInputs;
    QMap<QPair<int, int>, AssetPtr<StackTile>> m_spotInputs;
    // The inputs an aborted job hands on unchanged, kept while it waits.
    QMap<QPair<int, int>, AssetPtr<StackTile>> m_passThroughInputs;
    QMap<QPair<int, int>, AssetPtr<HealTileAsset>> m_healTiles;
    QMap<QPair<int, int>, AssetPtr<HealTileAsset>> m_plainTiles;
    QList<AssetPtr<HealTileAsset>> m_groups;
    QList<AssetPtr<HealTileAsset>> m_bandedTiles;
    QList<AssetPtr<HealTileAsset>> m_bands;
};

class HealTileAsset : public Asset
{
public:
    // The images a pass reads: those the previous pass left in the 3×3
    // cells around a tile (null where there is no cell), looked up once so
    // that the rows take no asset handles, whose counts every worker shares.
    struct Sources
    {
        BImage* cells[3][3] = {};
        int column = 0; // of the middle cell
        int row = 0;
        QSize image; // of the step
        QSize tile;
        int pad = 0;
    };

    HealTileAsset(AssetPtr<HealingRenderer> const& renderer, AssetPtr<StackTile> const& input,
                  AssetPtr<StackTile> const& output, bool plain);
    // A band: the passes over rows firstRow .. endRow - 1 (counted from the
    // padded top) of a heal tile's mask box, with nothing else to do.
    HealTileAsset(AssetPtr<HealTileAsset> const& tile, int firstRow, int endRow);
    // A group: every pass over the whole mask boxes of the tiles, which no
    // other tile's passes read or write.
    explicit HealTileAsset(QList<AssetPtr<HealTileAsset>> const& group);
    ~HealTileAsset() override;

    TMReturnStatus run() override;
    bool valid() override { return m_done.load(); }

    // Copies the input into the output tile (and keeps it unhealed there).
    void runSetup();
    // Draws the heal spots over the tile into its mask.
    void runRenderAlpha();
    // One smoothing pass, or the final blend.
    void runIteration();
    // Loads image row y, columns xs .. xe - 1, of one channel as the previous
    // pass left it, into the ring's next row.
    static void copyToBuf(HealRing& buffer, Sources const& sources, int channel, int y, int xs, int xe);

    // For the renderer, between runs.
    void setPass(int pass) { m_pass.store(pass); }
    void clearDone() { m_done.store(false); }
    void abort() { m_abort.store(true); }
    bool isPlain() const { return m_plain; }
    // The asset of a cell, not a band or group.
    bool isCell() const { return !m_tile && m_group.isEmpty(); }
    AssetPtr<StackTile> output() const { return m_output; }
    // Where the mask is not 0, in samples from the padded origin; empty
    // without a mask.
    QRect maskBox() const { return m_box; }
    // The rows this asset's passes cover (the tile's own share of its box).
    void setRows(int firstRow, int endRow)
    {
        m_firstRow = firstRow;
        m_endRow = endRow;
    }

private:
    // The image the previous pass wrote (the input copy before the first).
    BImage* previousBuffer() const;
    void findMaskBox();
    // One pass over the rows firstRow .. endRow - 1 of the mask box; false
    // when aborted.
    bool smoothRows(int pass, int firstRow, int endRow, std::atomic<bool> const& abort);

    int m_stage = 0;
    std::atomic<int> m_pass{0};
    const bool m_plain;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_abort{false};
    bool m_finished = false; // this run completed a unit of work
    std::unique_ptr<BImage> m_mask;
    AssetPtr<HealingRenderer> m_renderer;
    AssetPtr<StackTile> m_input;
    AssetPtr<StackTile> m_output;
    QList<int> m_renderedIds;
    AutoUser m_uses;
    QRect m_box;
    int m_firstRow = 0;
    int m_endRow = INT_MAX;
    AssetPtr<HealTileAsset> m_tile; // set for a band
    QList<AssetPtr<HealTileAsset>> m_group;
};
