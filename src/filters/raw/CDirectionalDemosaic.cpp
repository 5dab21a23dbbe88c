#include "filters/raw/CDirectionalDemosaic.h"

#include "cameras/base/CameraReader.h"
#include "filters/raw/RawTileAccess.h"
#include "image/BImage.h"
#include "pipe/engine/StackTile.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>

namespace {

// The counter at which each stage starts; a stage works on row
// counter - start.
constexpr int kOrig = -20, kGreens = -16, kGrad = -14, kClassify = -10, kRedBlueDiff = -8, kRedBlueInter = -6,
              kRefineGreen = -4, kRefineAtGreens = -2, kLast = 0;
// Rows above the window the stages start from, so that the first output rows
// have every neighbour they read.
constexpr int kLead = 12;

quint16 clamp16(qint64 v)
{
    return quint16(std::clamp<qint64>(v, 0, 65535));
}

// Green of a red or blue photosite from two greens and the photosite's
// own colour at distance two, with the ratio form where the difference form
// leaves the greens' range.
quint16 greenEstimate(int g1, int g2, int c, int c1, int c2)
{
    const int sum = g1 + g2;
    qint64 g = clamp16((2 * qint64(sum) + 2 * c - c1 - c2) / 4);
    if (c + c1 > 1 && c + c2 > 1 && (g < sum / 3 || g > 9 * sum / 16))
        g = clamp16(qint64((g1 / ((c1 + c) / 2.0) + g2 / ((c2 + c) / 2.0)) * c / 2.0));
    return quint16(g);
}

// A colour at a photosite of green g from two neighbours of that colour
// (values c1, c2, greens g1, g2): the mean colour difference, or the ratio
// form where that leaves the neighbours' range.
quint16 colourEstimate(int g, int c1, int g1, int c2, int g2)
{
    qint64 v = clamp16(g + ((c1 - g1) + (c2 - g2)) / 2);
    const int sum = c1 + c2;
    if (g1 > 100 && g2 > 100 && (v < sum / 3 || v > 9 * sum / 16))
        v = clamp16(qint64((double(c1) / g1 + double(c2) / g2) * g / 2.0));
    return quint16(v);
}

// The classifier's choice: 0 both axes, 1 along the row, 2 along the column.
int direction(quint32 rowClass, quint32 columnClass)
{
    const qint64 d = qint64(columnClass) - qint64(rowClass);
    if (quint64(d) < 50)
        return 0;
    return columnClass < rowClass ? 2 : 1;
}

} // namespace

template <typename T>
void CDirectionalDemosaic::Ring<T>::size(int width, int m, int r)
{
    margin = m;
    rows = r;
    rowLength = ((width + 2 * m) / 16 + 1) * 16;
    storage.assign(size_t(rowLength) * rows + 16 / sizeof(T) + 1, T(0));
    auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    base = reinterpret_cast<T*>((address + 15) & ~std::uintptr_t(15));
}

template <typename T>
T* CDirectionalDemosaic::Ring<T>::row(int r)
{
    const int slot = ((r % rows) + rows) % rows;
    return base + size_t(slot) * rowLength + margin;
}

CDirectionalDemosaic::CDirectionalDemosaic() = default;
CDirectionalDemosaic::~CDirectionalDemosaic() = default;

bool CDirectionalDemosaic::runDemosaic(AssetPtr<UnCompressedRawDataAsset> const&, CameraReader*, BImageTileAsset*,
                                       SettingsLayer*, BImage*, BImage*, BImage*)
{
    return false;
}

bool CDirectionalDemosaic::runDemosaic(AssetPtr<UnCompressedRawDataAsset> const& data, CameraReader* reader,
                                       StackTile* tile)
{
    BImage* output = tile ? tile->image() : nullptr;
    if (!output || !reader || !data.get() || output->numChannels < 3 || output->bytesPerChannel != 2)
        return false;
    if (data->decoded)
        m_sensor = data->samples;
    RawPlanes out = RawTileAccess::planes(*output);
    const quint64 rowLength = data->rowLength > 0 ? quint64(data->rowLength) : quint64(reader->rawWidth);
    return run(RawTileAccess::frame(*reader), rowLength, RawTileAccess::reader(data->samples), reader->grx,
               reader->gry, tile->x() - out.pad, tile->y() - out.pad, out.width + 2 * out.pad,
               out.height + 2 * out.pad, out);
}

bool CDirectionalDemosaic::run(const RawFrame& frame, quint64 rowLength, const RawSampleReader& read, int grx,
                               int gry, int x0, int y0, int width, int height, RawPlanes& out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (frame.rawWidth <= 0 || frame.rawHeight <= 0 || width <= 0 || height <= 0 || out.channels < 3
        || (grx != 0 && grx != 1) || (gry != 0 && gry != 1))
        return false;
    m_frame = frame;
    m_rowLength = rowLength;
    m_read = read;
    m_windowLeft = x0;
    m_windowTop = y0;
    m_windowWidth = width;
    m_windowHeight = height;
    // The phase at the window's first photosite.
    m_grx = (grx + x0) & 1;
    m_gry = (gry + y0) & 1;
    m_out = &out;
    m_sensorRow.assign(size_t(frame.rawWidth), 0);
    const int n = m_nuggetHeight;
    m_orig.size(width, 11, n + 22);
    m_gHorz.size(width, 9, n + 18);
    m_gVert.size(width, 9, n + 18);
    m_diffHorz.size(width, 9, n + 18);
    m_diffVert.size(width, 9, n + 18);
    m_gradHorz.size(width, 7, n + 14);
    m_gradVert.size(width, 7, n + 14);
    m_classHorz.size(width, 5, n + 10);
    m_classVert.size(width, 5, n + 10);
    m_green.size(width, 5, n + 10);
    m_red.size(width, 4, n + 8);
    m_blue.size(width, 4, n + 8);
    m_refinedGreen.size(width, 2, n + 4);
    m_refinedRed.size(width, 1, n + 2);
    m_refinedBlue.size(width, 1, n + 2);
    m_statMin = INT_MAX;
    m_statMax = INT_MIN;
    m_statCount = 0;
    m_statTotal = 0.0;

    prime();
    while (m_counter < height - 1)
        processNugget();
    m_statMean = m_statCount ? m_statTotal / double(m_statCount) : 0.0;
    m_out = nullptr;
    return true;
}

void CDirectionalDemosaic::prime()
{
    for (m_counter = kOrig - kLead; m_counter <= 0; ++m_counter)
        step(m_counter);
    m_counter = 0;
}

void CDirectionalDemosaic::processNugget()
{
    step(++m_counter);
}

void CDirectionalDemosaic::step(int n)
{
    auto due = [n](int start) { return n - start >= -kLead; };
    if (due(kOrig))
        doOrig(n - kOrig);
    if (due(kGreens)) {
        doGHorz(n - kGreens);
        doGVert(n - kGreens);
        doChromaDiff(n - kGreens);
    }
    if (due(kGrad))
        doChromaGrad(n - kGrad);
    if (due(kClassify)) {
        doClassifiers(n - kClassify);
        doGreenInter(n - kClassify);
    }
    if (due(kRedBlueDiff))
        doRedBlueDiff(n - kRedBlueDiff);
    if (due(kRedBlueInter))
        doRedBlueInter(n - kRedBlueInter);
    if (due(kRefineGreen))
        doRefineGreen(n - kRefineGreen);
    if (due(kRefineAtGreens))
        doRefineRedBlueInGreen(n - kRefineAtGreens);
    if (due(kLast)) {
        doRefineRedInBlue_BlueInRed(n - kLast);
        doFinal(n - kLast);
    }
}

int CDirectionalDemosaic::colour(int x, int y) const
{
    if (((x + y + m_grx + m_gry) & 1) == 0)
        return 1;
    return (y & 1) == m_gry ? 0 : 2;
}

void CDirectionalDemosaic::doOrig(int r)
{
    const int fy = RawExtraction::mirrorInside(qint64(m_windowTop) + r, m_frame.rawHeight);
    m_read(quint64(fy) * m_rowLength, m_sensorRow.data(), m_frame.rawWidth);
    quint16* out = m_orig.row(r);
    for (int x = -m_orig.margin; x < m_windowWidth + m_orig.margin; ++x)
        out[x] = m_sensorRow[size_t(RawExtraction::mirrorInside(qint64(m_windowLeft) + x, m_frame.rawWidth))];
}

void CDirectionalDemosaic::doGHorz(int r)
{
    const quint16* o = m_orig.row(r);
    quint16* g = m_gHorz.row(r);
    for (int x = -m_gHorz.margin; x < m_windowWidth + m_gHorz.margin; ++x)
        g[x] = colour(x, r) == 1 ? o[x] : greenEstimate(o[x - 1], o[x + 1], o[x], o[x - 2], o[x + 2]);
}

void CDirectionalDemosaic::doGVert(int r)
{
    const quint16* o[5] = {m_orig.row(r - 2), m_orig.row(r - 1), m_orig.row(r), m_orig.row(r + 1), m_orig.row(r + 2)};
    quint16* g = m_gVert.row(r);
    for (int x = -m_gVert.margin; x < m_windowWidth + m_gVert.margin; ++x)
        g[x] = colour(x, r) == 1 ? o[2][x] : greenEstimate(o[1][x], o[3][x], o[2][x], o[0][x], o[4][x]);
}

void CDirectionalDemosaic::doChromaDiff(int r)
{
    const quint16* o = m_orig.row(r);
    const quint16* gh = m_gHorz.row(r);
    const quint16* gv = m_gVert.row(r);
    qint32* dh = m_diffHorz.row(r);
    qint32* dv = m_diffVert.row(r);
    for (int x = -m_diffHorz.margin; x < m_windowWidth + m_diffHorz.margin; ++x) {
        const bool green = colour(x, r) == 1;
        dh[x] = green ? 0 : qint32(o[x]) - gh[x];
        dv[x] = green ? 0 : qint32(o[x]) - gv[x];
    }
}

void CDirectionalDemosaic::doChromaGrad(int r)
{
    const qint32* dh = m_diffHorz.row(r);
    const qint32* up = m_diffVert.row(r - 2);
    const qint32* dv = m_diffVert.row(r);
    const qint32* down = m_diffVert.row(r + 2);
    quint16* ah = m_gradHorz.row(r);
    quint16* av = m_gradVert.row(r);
    auto mean = [](qint64 a, qint64 b) { return quint16(a + b >= 131072 ? 65535 : (a + b) / 2); };
    for (int x = -m_gradHorz.margin; x < m_windowWidth + m_gradHorz.margin; ++x) {
        if (colour(x, r) == 1) {
            ah[x] = av[x] = 0;
            continue;
        }
        ah[x] = mean(std::llabs(qint64(dh[x]) - dh[x - 2]), std::llabs(qint64(dh[x]) - dh[x + 2]));
        av[x] = mean(std::llabs(qint64(dv[x]) - up[x]), std::llabs(qint64(dv[x]) - down[x]));
    }
}

void CDirectionalDemosaic::doClassifiers(int r)
{
    const int h = m_halfWindow;
    const quint16* ah[5];
    const quint16* av[5];
    for (int k = -h; k <= h; ++k) {
        ah[k + h] = m_gradHorz.row(r + k);
        av[k + h] = m_gradVert.row(r + k);
    }
    quint32* ch = m_classHorz.row(r);
    quint32* cv = m_classVert.row(r);
    for (int x = -m_classHorz.margin; x < m_windowWidth + m_classHorz.margin; ++x) {
        quint32 sh = 0, sv = 0;
        if (colour(x, r) != 1) {
            // The red and blue photosites of the 5 x 5 block: both offsets
            // even or both odd.
            for (int dy = -h; dy <= h; ++dy)
                for (int dx = -h; dx <= h; ++dx) {
                    if (((dx ^ dy) & 1) != 0)
                        continue;
                    const quint32 w = (dx == 0 || dy == 0) ? quint32(m_centreWeight) : 1u;
                    sh += w * ah[dy + h][x + dx];
                    sv += w * av[dy + h][x + dx];
                }
        }
        ch[x] = sh;
        cv[x] = sv;
    }
}

void CDirectionalDemosaic::doGreenInter(int r)
{
    const quint16* o = m_orig.row(r);
    const quint16* gh = m_gHorz.row(r);
    const quint16* gv = m_gVert.row(r);
    const quint32* ch = m_classHorz.row(r);
    const quint32* cv = m_classVert.row(r);
    quint16* g = m_green.row(r);
    const bool inside = r >= 0 && r < m_windowHeight;
    for (int x = -m_green.margin; x < m_windowWidth + m_green.margin; ++x) {
        if (colour(x, r) == 1) {
            g[x] = o[x];
            continue;
        }
        const int d = direction(ch[x], cv[x]);
        g[x] = d == 0 ? quint16((gh[x] + gv[x]) / 2) : (d == 2 ? gv[x] : gh[x]);
        if (inside && x >= 0 && x < m_windowWidth) {
            const qint64 diff = qint64(cv[x]) - qint64(ch[x]);
            const int clipped = int(std::clamp<qint64>(diff, INT_MIN, INT_MAX));
            m_statMin = std::min(m_statMin, clipped);
            m_statMax = std::max(m_statMax, clipped);
            ++m_statCount;
            m_statTotal += double(diff);
        }
    }
}

void CDirectionalDemosaic::doRedBlueDiff(int r)
{
    const quint16* o[3] = {m_orig.row(r - 1), m_orig.row(r), m_orig.row(r + 1)};
    const quint16* g[3] = {m_green.row(r - 1), m_green.row(r), m_green.row(r + 1)};
    quint16* planes[3] = {m_red.row(r), nullptr, m_blue.row(r)};
    const int rowColour = (r & 1) == m_gry ? 0 : 2;
    for (int x = -m_red.margin; x < m_windowWidth + m_red.margin; ++x) {
        const int c = colour(x, r);
        if (c != 1) {
            planes[c][x] = o[1][x];
            continue;
        }
        const int gc = o[1][x];
        planes[rowColour][x] = colourEstimate(gc, o[1][x - 1], g[1][x - 1], o[1][x + 1], g[1][x + 1]);
        planes[2 - rowColour][x] = colourEstimate(gc, o[0][x], g[0][x], o[2][x], g[2][x]);
    }
}

void CDirectionalDemosaic::doRedBlueInter(int r)
{
    const quint16* g[3] = {m_green.row(r - 1), m_green.row(r), m_green.row(r + 1)};
    const quint32* ch = m_classHorz.row(r);
    const quint32* cv = m_classVert.row(r);
    Ring<quint16>* planes[3] = {&m_red, nullptr, &m_blue};
    for (int x = -m_red.margin + 1; x < m_windowWidth + m_red.margin - 1; ++x) {
        const int c = colour(x, r);
        if (c == 1)
            continue;
        // The other colour, from its estimates at the greens beside and
        // above and below.
        Ring<quint16>& other = *planes[2 - c];
        const quint16* same = other.row(r);
        const quint16 alongRow = colourEstimate(g[1][x], same[x - 1], g[1][x - 1], same[x + 1], g[1][x + 1]);
        const quint16 alongColumn =
            colourEstimate(g[1][x], other.row(r - 1)[x], g[0][x], other.row(r + 1)[x], g[2][x]);
        const int d = direction(ch[x], cv[x]);
        other.row(r)[x] = d == 0 ? quint16((alongRow + alongColumn) / 2) : (d == 2 ? alongColumn : alongRow);
    }
}

void CDirectionalDemosaic::doRefineGreen(int r)
{
    const quint16* o[5];
    const quint16* g[5];
    for (int k = 0; k < 5; ++k) {
        o[k] = m_orig.row(r - 2 + k);
        g[k] = m_green.row(r - 2 + k);
    }
    const quint32* ch = m_classHorz.row(r);
    const quint32* cv = m_classVert.row(r);
    quint16* out = m_refinedGreen.row(r);
    for (int x = -m_refinedGreen.margin; x < m_windowWidth + m_refinedGreen.margin; ++x) {
        if (colour(x, r) == 1) {
            out[x] = o[2][x];
            continue;
        }
        const int c = o[2][x];
        const int d = direction(ch[x], cv[x]);
        qint64 v;
        if (d == 1)
            v = c - (o[2][x - 2] + c + o[2][x + 2]) / 3 + (g[2][x - 2] + g[2][x] + g[2][x + 2]) / 3;
        else if (d == 2)
            v = c - (o[0][x] + c + o[4][x]) / 3 + (g[0][x] + g[2][x] + g[4][x]) / 3;
        else
            v = c - (2 * c + o[2][x - 2] + o[2][x + 2] + o[0][x] + o[4][x]) / 6
                + (2 * g[2][x] + g[2][x - 2] + g[2][x + 2] + g[0][x] + g[4][x]) / 6;
        out[x] = clamp16(v);
    }
}

void CDirectionalDemosaic::doRefineRedBlueInGreen(int r)
{
    const quint16* o[3] = {m_orig.row(r - 1), m_orig.row(r), m_orig.row(r + 1)};
    const quint16* g[3] = {m_refinedGreen.row(r - 1), m_refinedGreen.row(r), m_refinedGreen.row(r + 1)};
    const quint16* estimate[3] = {m_red.row(r), nullptr, m_blue.row(r)};
    quint16* out[3] = {m_refinedRed.row(r), nullptr, m_refinedBlue.row(r)};
    const int rowColour = (r & 1) == m_gry ? 0 : 2;
    for (int x = -m_refinedRed.margin; x < m_windowWidth + m_refinedRed.margin; ++x) {
        if (colour(x, r) != 1)
            continue;
        const int gc = g[1][x];
        // The row's colour sits left and right, the other above and below.
        out[rowColour][x] = clamp16(gc + (o[1][x - 1] + estimate[rowColour][x] + o[1][x + 1]) / 3
                                    - (g[1][x - 1] + gc + g[1][x + 1]) / 3);
        out[2 - rowColour][x] = clamp16(gc + (o[0][x] + estimate[2 - rowColour][x] + o[2][x]) / 3
                                        - (g[0][x] + gc + g[2][x]) / 3);
    }
}

void CDirectionalDemosaic::doRefineRedInBlue_BlueInRed(int r)
{
    const quint16* o = m_orig.row(r);
    const quint16* g[3] = {m_refinedGreen.row(r - 1), m_refinedGreen.row(r), m_refinedGreen.row(r + 1)};
    const quint32* ch = m_classHorz.row(r);
    const quint32* cv = m_classVert.row(r);
    Ring<quint16>* refined[3] = {&m_refinedRed, nullptr, &m_refinedBlue};
    const quint16* estimate[3] = {m_red.row(r), nullptr, m_blue.row(r)};
    for (int x = 0; x < m_windowWidth; ++x) {
        const int c = colour(x, r);
        if (c == 1)
            continue;
        const int other = 2 - c;
        refined[c]->row(r)[x] = o[x];
        const quint16* up = refined[other]->row(r - 1);
        const quint16* same = refined[other]->row(r);
        const quint16* down = refined[other]->row(r + 1);
        const int e = estimate[other][x];
        const int gc = g[1][x];
        const int d = direction(ch[x], cv[x]);
        qint64 v;
        if (d == 1)
            v = gc + (same[x - 1] + e + same[x + 1]) / 3 - (g[1][x - 1] + gc + g[1][x + 1]) / 3;
        else if (d == 2)
            v = gc + (up[x] + e + down[x]) / 3 - (g[0][x] + gc + g[2][x]) / 3;
        else
            v = gc + (2 * e + same[x - 1] + same[x + 1] + up[x] + down[x]) / 6
                - (2 * gc + g[1][x - 1] + g[1][x + 1] + g[0][x] + g[2][x]) / 6;
        refined[other]->row(r)[x] = clamp16(v);
    }
}

void CDirectionalDemosaic::doFinal(int r)
{
    if (r < 0 || r >= m_windowHeight || !m_out)
        return;
    const quint16* in[3] = {m_refinedRed.row(r), m_refinedGreen.row(r), m_refinedBlue.row(r)};
    for (int c = 0; c < 3; ++c) {
        quint16* row = m_out->corner + c * m_out->planeStride + qint64(r) * m_out->rowStride;
        std::copy(in[c], in[c] + m_windowWidth, row);
    }
}
