// A sensor held in memory and a padded three-plane tile with its binning
// view, for the tests of the reduced-level and X-Trans interpolations.
#pragma once

#include "cameras/base/RawBinning.h"

#include <algorithm>
#include <vector>

namespace bintest {

struct Sensor
{
    int width;
    int height;
    std::vector<quint16> samples;
    quint16& at(int r, int c) { return samples[size_t(r) * width + c]; }
    BinRowReader reader()
    {
        return [this](int row, quint16* out) {
            std::copy(samples.begin() + qint64(row) * width, samples.begin() + qint64(row + 1) * width, out);
        };
    }
};

struct Tile
{
    Tile(int w, int h, int pad, int mip) : pad(pad), stride(w + 2 * pad), rows(h + 2 * pad)
    {
        data.assign(size_t(3 * stride * rows), 0xdead);
        view.width = w;
        view.height = h;
        view.pad = pad;
        view.mip = mip;
        view.rowStride = stride;
        for (int c = 0; c < 3; ++c)
            view.plane[c] = data.data() + c * stride * rows + pad * stride + pad;
    }
    quint16 at(int c, int i, int j) const { return view.plane[c][i * stride + j]; }
    int pad;
    int stride;
    int rows;
    std::vector<quint16> data;
    BinTile view;
};

} // namespace bintest
