#include "DemosaicReference.h"

#include "DngTestWriter.h"

#include "filters/raw/CDirectionalDemosaic.h"
#include "filters/raw/DemosaicMath.h"
#include "filters/raw/RawExtraction.h"

#include <libraw/libraw.h>

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace demosaicref {

AhdReference::AhdReference() : m_raw(new LibRaw(0)) {}

AhdReference::~AhdReference()
{
    m_raw->recycle();
    delete m_file;
}

bool AhdReference::load(const std::vector<quint16>& mosaic, int width, int height, QString* error)
{
    dngtest::DngOptions options;
    options.width = width;
    options.height = height;
    options.bits = 16;
    options.rowsPerStrip = 64;
    options.samples = mosaic;
    options.whiteLevel = {65535};
    options.cfaPattern = {0, 1, 1, 2};
    delete m_file;
    m_file = new QByteArray(dngtest::dngBytes(options));
    m_width = width;
    m_height = height;
    int status = m_raw->open_buffer(m_file->data(), size_t(m_file->size()));
    if (status == LIBRAW_SUCCESS)
        status = m_raw->unpack();
    if (status != LIBRAW_SUCCESS && error)
        *error = QString::fromLatin1(libraw_strerror(status));
    return status == LIBRAW_SUCCESS;
}

bool AhdReference::process(QString* error)
{
    libraw_output_params_t& p = m_raw->imgdata.params;
    p.user_qual = 3;
    p.output_color = 0;
    p.gamm[0] = 1.0;
    p.gamm[1] = 1.0;
    p.no_auto_bright = 1;
    p.use_camera_wb = 0;
    p.use_auto_wb = 0;
    for (float& m : p.user_mul)
        m = 1.0f;
    p.output_bps = 16;
    const int status = m_raw->dcraw_process();
    if (status != LIBRAW_SUCCESS && error)
        *error = QString::fromLatin1(libraw_strerror(status));
    return status == LIBRAW_SUCCESS;
}

std::vector<quint16> AhdReference::planes() const
{
    const libraw_image_sizes_t& s = m_raw->imgdata.sizes;
    const size_t n = size_t(m_width) * m_height;
    std::vector<quint16> out(3 * n, 0);
    if (!m_raw->imgdata.image || s.iwidth != m_width || s.iheight != m_height)
        return {};
    for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < 3; ++c)
            out[c * n + i] = m_raw->imgdata.image[i][c];
    return out;
}

RawFrame wholeFrame(int width, int height)
{
    RawFrame frame;
    frame.rawWidth = width;
    frame.rawHeight = height;
    frame.cropRight = width - 1;
    frame.cropBottom = height - 1;
    return frame;
}

RawSampleReader readerOf(const std::vector<quint16>& samples)
{
    return [&samples](quint64 start, quint16* to, int count) {
        const quint64 available = start < samples.size() ? std::min<quint64>(quint64(count), samples.size() - start) : 0;
        std::copy(samples.begin() + qint64(start), samples.begin() + qint64(start + available), to);
        std::fill(to + available, to + count, quint16(0));
    };
}

RawPlanes planesAt(quint16* corner, int side, int rows, int pad, int channels)
{
    RawPlanes planes;
    planes.corner = corner;
    planes.rowStride = side;
    planes.planeStride = qint64(side) * rows;
    planes.width = side - 2 * pad;
    planes.height = rows - 2 * pad;
    planes.pad = pad;
    planes.channels = channels;
    return planes;
}

std::vector<quint16> processorDemosaic(const std::vector<quint16>& mosaic, int width, int height, int tile,
                                       int threads, int grx, int gry)
{
    constexpr int kPad = 4;
    const size_t n = size_t(width) * height;
    std::vector<quint16> out(3 * n, 0);
    const RawFrame frame = wholeFrame(width, height);
    const RawSampleReader read = readerOf(mosaic);
    const int columns = (width + tile - 1) / tile;
    const int rows = (height + tile - 1) / tile;
    std::atomic<int> next{0};
    auto work = [&] {
        // One tile's mosaic (border 2 x pad), gradient planes and output.
        const int mw = tile + 4 * kPad;
        const int ow = tile + 2 * kPad;
        std::vector<quint16> source(size_t(mw) * mw), d(2 * size_t(mw) * mw), rgb(3 * size_t(ow) * ow);
        for (int t = next++; t < columns * rows; t = next++) {
            const int x0 = (t % columns) * tile;
            const int y0 = (t / columns) * tile;
            RawPlanes planes = planesAt(source.data(), mw, mw, 2 * kPad, 1);
            RawExtraction::extractMosaic(frame, read, x0, y0, planes);
            DemosaicMath::Plane s{source.data(), mw, mw, mw};
            DemosaicMath::Plane d0{d.data(), mw, mw, mw};
            DemosaicMath::Plane d1{d.data() + size_t(mw) * mw, mw, mw, mw};
            DemosaicMath::Plane o[3];
            for (int c = 0; c < 3; ++c)
                o[c] = DemosaicMath::Plane{rgb.data() + size_t(c) * ow * ow, ow, ow, ow};
            DemosaicMath::calcD(s, d0, d1);
            DemosaicMath::rawInterpPlanar(o, s, d0, d1, 2 * kPad - kPad, grx, gry, 85);
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < tile && y0 + y < height; ++y) {
                    const quint16* from = rgb.data() + size_t(c) * ow * ow + size_t(y + kPad) * ow + kPad;
                    const int count = std::min(tile, width - x0);
                    std::copy(from, from + count, out.begin() + qint64(c * n + size_t(y0 + y) * width + x0));
                }
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    return out;
}

std::vector<quint16> directionalDemosaic(const std::vector<quint16>& mosaic, int width, int height, int grx, int gry,
                                         int x0, int y0, int w, int h, CDirectionalDemosaic* demosaic)
{
    std::vector<quint16> out(3 * size_t(w) * h, 0xdead);
    RawPlanes planes = planesAt(out.data(), w, h, 0, 3);
    CDirectionalDemosaic local;
    CDirectionalDemosaic& d = demosaic ? *demosaic : local;
    if (!d.run(wholeFrame(width, height), quint64(width), readerOf(mosaic), grx, gry, x0, y0, w, h, planes))
        return {};
    return out;
}

} // namespace demosaicref
