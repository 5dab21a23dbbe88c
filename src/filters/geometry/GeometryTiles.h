// Tile access shared by the resampling geometry stages: the tile's image in
// the pipe's 16-bit planar three-channel format, the input size of a step,
// waiting for a run's prerequisites and finding the previous step's tiles
// among them.
#pragma once

#include "tasks/assets/AssetPtr.h"

#include <QHash>
#include <QList>
#include <QSize>

class AutoUser;
class BImage;
class PipeSettings;
class StackTile;
class TileStack;

namespace geometry {

// Sample (x, y) of plane k, counted from the image's first non-pad sample.
inline quint16* at(BImage* image, int k, int x, int y);

// The tile's image in the pipe's tile format, replacing one of another form.
BImage* tileImage(PipeSettings const& pipe, StackTile& tile);
// The same with another pad: a working image wider than the tile's border.
BImage* tileImageWithPad(PipeSettings const& pipe, StackTile& tile, int pad);

// The size of the image entering `step`, and the size it leaves with.
QSize inputSize(StackTile& tile, int step);
QSize outputSize(StackTile& tile, int step);

// Waits for every prerequisite of the run (ending it blocked on one that is
// not valid yet, held in use by `user`) and returns the list.
QList<BaseAssetPtr> waitForPrerequisites(StackTile& tile, AutoUser& user);
// The list alone, once the run has waited for it.
QList<BaseAssetPtr> prerequisiteList(StackTile& tile);

// Writes n samples of `source` to `target` in reverse order. The byte
// shuffle of SSSE3 reverses eight samples in one step where the baseline
// needs three word shuffles, which bound the mirror's speed; the baseline
// form serves processors without it.
void reverseSamples(quint16* target, const quint16* source, int n);
void reverseSamplesBaseline(quint16* target, const quint16* source, int n);

// Splits non-negative positions along one axis into a tile index and the
// offset inside that tile. The usual power-of-two tile sizes take a shift: a
// division per sample would dominate a resampler's inner loop. Other sizes
// (one tile covering a whole image) divide.
class TileSplit
{
public:
    explicit TileSplit(int size) : m_size(size)
    {
        if (size > 0 && (size & (size - 1)) == 0)
            while ((1 << m_shift) < size)
                ++m_shift;
        else
            m_shift = -1;
    }
    int index(int position) const { return m_shift >= 0 ? position >> m_shift : position / m_size; }
    int offset(int position, int index) const { return position - index * m_size; }

private:
    int m_size;
    int m_shift = 0;
};

// The tiles of one step among a run's prerequisites, by column and row.
class SourceTiles
{
public:
    // `miss` is logged when a tile the run needs is not among them.
    SourceTiles(StackTile& tile, int step, const QList<BaseAssetPtr>& assets, const char* miss);

    // The image of tile (column, row), null when that tile has none. A tile
    // outside the list is added to the run's prerequisites, and the run ends
    // with a request to run again (TMReturnStatus Again) once it is ready.
    BImage* image(int column, int row)
    {
        const quint32 key = quint32(column) << 16 | quint32(row);
        return key == m_lastKey ? m_lastImage : lookUp(key, column, row);
    }

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }

private:
    BImage* lookUp(quint32 key, int column, int row);

    StackTile& m_tile;
    int m_step;
    const char* m_miss;
    int m_columns = 0;
    int m_rows = 0;
    QHash<quint32, StackTile*> m_tiles;
    quint32 m_lastKey = 0xffffffffu;
    BImage* m_lastImage = nullptr;
};

} // namespace geometry

#include "image/BImage.h"

inline quint16* geometry::at(BImage* image, int k, int x, int y)
{
    return reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes
                                      + qint64(x) * 2);
}
