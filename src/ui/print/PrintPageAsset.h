// One page of a print queue drawn with a painter that is already begun: on
// the queue's printer when printing, on the preview's image otherwise. Each
// image cell shows its item's version rendered through the output pipe at
// the pyramid level the print size allows, with the queue's presets merged
// into a private copy of the version and converted into the print profile;
// the caption cells follow, after every image. The asset runs on the GUI
// resource one short step at a time (one cell's set-up, one tile drawn)
// while the tiles render on the workers.
//
// A cell whose version cannot be read (a missing or broken master) stays
// empty and the page goes on; its image number is listed as failed.
#pragma once

#include "library/versions/ProxyVersionAsset.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/Asset.h"
#include "tasks/threads/AutoUser.h"
#include "ui/print/PrintLayout.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QTransform>

class BImage;
class PrintQueue;
class QPainter;
class Settings;

class PrintPageAsset : public Asset
{
public:
    enum State { eSetup = 0, eNextCell = 1, ePrepare = 2, eRequestTiles = 3, ePaint = 4, eDone = 5 };

    // Copies the queue's current layout and the versions of the page: the
    // printing items when `previewImage` is null, else the preview items.
    PrintPageAsset(PrintQueue* queue, QPainter* painter, QImage* previewImage);
    ~PrintPageAsset() override;

    TMResource* resource() const override;
    TMReturnStatus run() override;
    // The page has been drawn.
    bool valid() override { return m_state == eDone; }

    int state() const { return m_state; }
    // Image numbers whose version could not be drawn.
    QSet<int> failedImages() const { return m_failed; }
    // The queue is gone: nothing more is drawn.
    void forgetQueue() { m_queue = nullptr; }
    PrintQueue* queue() const { return m_queue; }

    // Where one image goes in its cell of `cellSize` device pixels: on
    // entry `rect` is the whole image in source pixels and `rotation` its
    // quarter turns; on return the source part shown, the scale, the turns
    // (a quarter more when the cell asks for the best fit) and the offsets
    // that centre it.
    struct Fitment
    {
        QRect source;
        double scale = 1.0;
        int rotation = 0;
        int offsetX = 0;
        int offsetY = 0;
    };
    static Fitment calculateFitment(const PrintCell& cell, const QSize& cellSize, const QRect& image, int rotation);
    // Doubles a scale below 0.5 up to four times; the level reached.
    static int pyramidLevel(double& scale);
    // A tile's pixels, pad included, as an opaque 32-bit image of the high
    // bytes of its 16-bit samples.
    static QImage convertBImage(const BImage* image);
    // Merges the presets named in `presets` (identifiers relative to the
    // user folder, without ".xmp", separated by ","); an empty entry or a
    // file without data ends the list. True when any was merged.
    static bool addPresets(const QString& presets, Settings* settings);
    // The caption font fitted to a cell: the painter's point size times the
    // smaller of the cell's height over the lines' heights and its width over
    // the widest line, times 0.9.
    static QFont fittedFont(const QFont& font, const QString& text, const QSize& cell);

private:
    TMReturnStatus step();
    void setup();
    void nextCell();
    void prepare();
    void requestTiles();
    void paint();
    void endCell();
    void failCell(const QString& why);
    void releaseTiles();
    // Throws the step's wait when `asset` is not valid yet.
    void waitFor(Asset* asset);
    QString outputProfile() const;

    PrintQueue* m_queue;
    QPainter* m_painter;
    QImage* m_previewImage;
    QList<PrintCell> m_cells;
    int m_currentCell = 0;
    QList<DbID> m_versions;
    AssetPtr<ProxyVersionAsset> m_version;
    AssetPtr<TileStack> m_tileStack;
    QList<AssetPtr<StackTile>> m_tiles;
    QRect m_imageRect;
    int m_offsetX = 0;
    int m_offsetY = 0;
    int m_rotation = 0;
    QTransform m_transform;
    int m_state = eSetup;
    double m_resolution = 100;
    QRectF m_pageRect;
    QRect m_cellRect;
    bool m_presetsMerged = false;
    bool m_waiting = false;
    QSet<int> m_failed;
    AutoUser* m_user = nullptr;
};
