// The curve tables of one version: per layer id four 65,536-entry tables
// (master, red, green, blue) built from the layer's curve arrays and shared
// by every tile. A tile maps through them under the read lock, so no rebuild
// changes a table in use; a rebuild happens under the write lock when the
// version has flagged the tables (after a curves change) or when the tile's
// arrays differ from the ones the tables were built from, so a tile of an
// older settings revision never leaves stale tables behind for newer tiles.
#pragma once

#include "options/Array2D.h"

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>

class OptionList;

class CurveTableCache
{
public:
    static constexpr int kEntries = 65536;

    // The eight curve arrays of a layer; one row per curve (master, red,
    // green, blue). A wrong-typed option reads as an empty array.
    struct Arrays
    {
        int2Array count, x, y, inLow, inHigh, outLow, outHigh;
        float2Array gamma;

        static Arrays read(OptionList const* options);
        bool operator==(const Arrays& other) const;
    };

    // Runs `map` with the layer's four tables (4 × 65,536 entries, master
    // first) under the read lock, building them first when needed.
    void withTables(int layerId, const Arrays& arrays, const std::function<void(const quint16*)>& map);
    // Flags every layer's tables for a rebuild (the version calls it after
    // a change to any curves option).
    void invalidateAll();

    // Fills the four tables from the arrays. A curve of no usable points
    // maps every value to itself; at most 299 points of a row are used.
    static void build(const Arrays& arrays, quint16* tables);

private:
    struct Block
    {
        std::unique_ptr<quint16[]> tables;
        bool rebuild = true;
        Arrays builtFrom;
    };

    bool current(int layerId, const Arrays& arrays) const;

    std::shared_mutex m_lock;
    std::map<int, Block> m_blocks;
};
