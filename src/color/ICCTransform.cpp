#include "color/ICCTransform.h"

#include "color/CLabbyConversion.h"
#include "color/WidenedMatrixTables.h"
#include "core/base/BError.h"
#include "image/BImage.h"

#include <algorithm>
#include <QDebug>
#include <QImage>

#include <cstring>
#include <vector>

// ---- base ----

ICCTransform::~ICCTransform()
{
    delete m_fastParam;
}

bool ICCTransform::ApplyFast(BImage* image, bool volatile& cancel, int a, int b, bool fast, int stripe)
{
    if (!(m_fastAllowed && fast))
        return Apply(image, cancel, a, b, fast, stripe);
    if (!image || stripe < 0 || stripe >= image->stripeImages.size() || profileCount < 2 || !profiles[1])
        return false;
    if (!m_fastParam) {
        std::lock_guard<std::mutex> locker(m_paramLock);
        if (!m_fastParam) {
            // The second profile's own parameter set: from its file, or from
            // its bytes when it was embedded.
            SLabbyParam* param = profiles[1]->rgbToXyzParam();
            if (!param)
                return false;
            m_fastParam = new SLabbyParam(*param);
        }
    }
    CLabbyConversion conversion;
    conversion.param = *m_fastParam;
    conversion.ConvertLabToRGBSingle(image->stripeImages[stripe]);
    return true;
}

bool ICCTransform::applyArea(BImage* image, bool volatile& cancel, QSize)
{
    return Apply(image, cancel, 0, 0, false, 0);
}

// ---- Little CMS ----

LCMSICCTransform::~LCMSICCTransform()
{
    if (transform)
        cmsDeleteTransform(transform);
    if (erimmPipeline)
        cmsPipelineFree(erimmPipeline);
}

namespace {

// Version-2 16-bit Lab (L × 652.8, (a + 128) × 256) to version 4 (L × 655.35,
// (a + 128) × 257) and back, over three planes, as Little CMS's own
// chunky formatters do it.
void labV2ToV4(quint16* samples, qint64 count)
{
    for (qint64 i = 0; i < count; ++i)
        samples[i] = quint16(std::min(0xffff, (int(samples[i]) << 8 | samples[i]) >> 8));
}

void labV4ToV2(quint16* samples, qint64 count)
{
    for (qint64 i = 0; i < count; ++i)
        samples[i] = quint16(((int(samples[i]) << 8) + 0x80) / 257);
}

} // namespace

bool LCMSICCTransform::Apply(BImage* image, bool volatile&, int, int, bool, int)
{
    if (!image || !image->data8 || image->stripeImages.isEmpty())
        return false;
    const BImage* first = image->stripeImages.first();
    if (transform) {
        const cmsUInt32Number pixels = image->planar
                                           ? cmsUInt32Number(first->planeBytes / 2)
                                           : cmsUInt32Number((first->height + 2 * first->padRows) * (first->rowBytes / 6));
        auto* samples = reinterpret_cast<quint16*>(first->data8);
        if (planarLabIn && image->planar)
            labV2ToV4(samples, qint64(pixels) * 3);
        cmsDoTransform(transform, first->data8, first->data8, pixels);
        if (planarLabOut && image->planar)
            labV4ToV2(samples, qint64(pixels) * 3);
        return true;
    }
    // Nothing converted is not success.
    if (!erimmPipeline || !image->planar)
        return false;
    const qint64 samples = first->planeBytes / 2;
    auto* r = reinterpret_cast<quint16*>(first->data8);
    auto* g = reinterpret_cast<quint16*>(first->data8 + first->planeBytes);
    auto* b = reinterpret_cast<quint16*>(first->data8 + 2 * first->planeBytes);
    for (qint64 i = 0; i < samples; ++i) {
        const cmsUInt16Number in[3] = {r[i], g[i], b[i]};
        cmsUInt16Number out[cmsMAXCHANNELS] = {};
        cmsPipelineEval16(in, out, erimmPipeline);
        r[i] = out[0];
        g[i] = out[1];
        b[i] = out[2];
    }
    return true;
}

bool LCMSICCTransform::ApplyToQImage(BImage* source, QImage* target, bool volatile& cancel, int, int, bool, int last)
{
    if (last != 0 || cancel || !source || !target || !transform || target->depth() != 32)
        return false;
    const int width = source->width, height = source->height;
    std::vector<quint16> buffer;
    try {
        buffer.resize(size_t(width) * size_t(height) * 3);
    } catch (const std::bad_alloc&) {
        qDebug("Fatal ram alloc failure in MSIcctransform::apply");
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const quint8* row = source->rowTable[y];
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                buffer[size_t((y * width + x) * 3 + c)] = *reinterpret_cast<const quint16*>(
                    row + qint64(x) * source->nextPixel * 2 + c * (source->planar ? source->planeBytes : 2));
    }
    if (cancel)
        return true;
    cmsDoTransform(transform, buffer.data(), buffer.data(), cmsUInt32Number(width * height));
    for (int y = 0; y < height && !cancel; ++y) {
        const int targetRow = source->firstRow + y;
        if (targetRow >= target->height())
            break;
        quint8* out = target->scanLine(targetRow);
        for (int x = 0; x < width && x < target->width(); ++x)
            for (int c = 0; c < 3; ++c)
                out[x * 4 + 2 - c] = quint8(buffer[size_t((y * width + x) * 3 + c)] >> 8);
    }
    return true;
}

bool LCMSICCTransform::ApplyToQImage(QImage* image, bool volatile& cancel, int, int, bool, int last)
{
    if (last != 0 || cancel || !image || image->isNull() || !transform)
        return false;
    cmsDoTransform(transform, image->scanLine(0), image->scanLine(0),
                   cmsUInt32Number(image->width() * image->height()));
    return true;
}

// ---- the own matrix transform ----

namespace {
[[noreturn]] void refuse()
{
    THROW_BERROR(QStringLiteral("TarvelCMS: Unsupported Transform"), BError::eUnsupported);
}

// The 16-bit planar layout the matrix routines address.
bool isPlanar16(const BImage* image)
{
    return image && image->data8 && image->planar && image->bytesPerChannel == 2 && image->numChannels == 3;
}
} // namespace

TarvelIccTransform::TarvelIccTransform(QSharedPointer<ICCProfile>* chain, int n, int flagWord)
{
    const bool sixteen = (flagWord & 0x20) && (flagWord & 0x80);
    const bool qimage = (flagWord & 0x10) && (flagWord & 0x100);
    if (!sixteen && !qimage)
        refuse();
    if (n != 2 || !chain || (flagWord & 0x2))
        refuse();
    ICCProfile* source = chain[0].data();
    ICCProfile* destination = chain[1].data();
    if (!source || !destination || !source->isRgb() || !destination->isRgb() || !source->isMatrixOnly()
        || !destination->isMatrixOnly())
        refuse();
    SLabbyParam* p = source->rgbToXyzParam();
    SLabbyParam* q = destination->rgbToXyzParam();
    if (!p || !q)
        refuse();
    if (p->fGamma != 1.0f) {
        const bool tables = qimage ? source->init8bitGamma() && destination->init8bitGamma()
                                   : source->initGammaToLinear();
        if (!tables)
            refuse();
        const int pair = p->nNumCurves * 10 + q->nNumCurves;
        switch (pair) {
        case 11: m_mode = 2; break;
        case 31: m_mode = 3; break;
        case 13: m_mode = 4; break;
        case 33: m_mode = 5; break;
        default: refuse();
        }
    } else {
        if (qimage && !destination->init8bitGamma())
            refuse();
        m_mode = (q->fGamma == 1.0f || q->nNumCurves == 1) ? 0 : 1;
    }
    // The encoding side needs its table.
    if (!q->pGammaLut)
        refuse();
    profiles[0] = chain[0];
    profiles[1] = chain[1];
    profileCount = 2;
    flags = flagWord;
    m_source = p;
    m_destination = q;
    CLabbyConversion::CreateRgbToRgbMatrix(m_matrix, p, q);
}

TarvelIccTransform::~TarvelIccTransform() = default;

bool TarvelIccTransform::applyWidened8(quint32* pixels, qint64 count)
{
    std::call_once(m_widenedOnce, [this] {
        const quint16* in = m_source->pInvGammaLut;
        const quint16* out = m_destination->pGammaLut;
        // Apply's routine per mode: input and output table counts.
        static const int kTables[6][2] = {{0, 1}, {0, 3}, {1, 1}, {3, 1}, {1, 3}, {3, 3}};
        if (m_mode < 0 || m_mode > 5 || !out || (kTables[m_mode][0] > 0 && !in))
            return;
        m_widened = std::make_unique<WidenedMatrixTables>(m_matrix, in, kTables[m_mode][0], out, kTables[m_mode][1]);
    });
    if (!m_widened)
        return false;
    m_widened->apply(pixels, count);
    return true;
}

bool TarvelIccTransform::Apply(BImage* image, bool volatile&, int, int, bool, int)
{
    if (!image)
        return false;
    return applyChannelTables(image) || applyRoutine(image);
}

bool TarvelIccTransform::applyArea(BImage* image, bool volatile&, QSize area)
{
    if (!image)
        return false;
    return applyChannelTables(image, area) || applyRoutine(image, area);
}

bool TarvelIccTransform::convertsThroughChannelTables()
{
    return channelTables(CLabbyConversion::planarMatrixForm()).separable;
}

const quint16* TarvelIccTransform::inputTable(int channel) const
{
    // Apply's routine per mode: input table count.
    static const int kInputTables[6] = {0, 0, 1, 3, 1, 3};
    if (m_mode < 0 || m_mode > 5 || kInputTables[m_mode] == 0 || !m_source->pInvGammaLut)
        return nullptr;
    return m_source->pInvGammaLut + (kInputTables[m_mode] == 3 ? channel * 65536 : 0);
}

const TarvelIccTransform::ChannelTables& TarvelIccTransform::channelTables(int form)
{
    const size_t index = size_t(std::clamp(form, 0, 2));
    ChannelTables& tables = m_channelTables[index];
    if (m_channelTablesReady[index].load(std::memory_order_acquire))
        return tables;
    std::lock_guard<std::mutex> locker(m_channelLock);
    if (m_channelTablesReady[index].load(std::memory_order_relaxed))
        return tables;
    // Output channel r's sum adds the other two channels' terms, each
    // growing with its sample's linear value (falling for a negative
    // coefficient). Every step of the routine after the look-up (products,
    // sums, clamps, rounding) never decreases, so where both neighbours at
    // their smallest terms and both at their largest give the same result,
    // every pair of neighbours does: the result is the table's. The routine
    // itself computes both, in the form it takes now.
    quint16 low[3][3] = {}, high[3][3] = {};
    for (int a = 0; a < 3; ++a) {
        const quint16* table = inputTable(a);
        const auto linear = [table](int s) { return table ? int(table[s]) : s; };
        int smallest = 0, largest = 0;
        for (int s = 1; s < 65536; ++s) {
            if (linear(s) < linear(smallest))
                smallest = s;
            if (linear(s) > linear(largest))
                largest = s;
        }
        for (int r = 0; r < 3; ++r) {
            const bool rising = !(m_matrix[r][a] < 0.0f);
            low[r][a] = quint16(rising ? smallest : largest);
            high[r][a] = quint16(rising ? largest : smallest);
        }
    }
    // A probe that cannot be made or converted leaves the routine to run:
    // tables.separable stays false.
    const auto finish = [&]() -> const ChannelTables& {
        m_channelTablesReady[index].store(true, std::memory_order_release);
        return tables;
    };
    // A pair whose channels mix shows it on a few samples: a short probe
    // of every 257th value first spares such a pair the full probe, which
    // costs as much as converting a large preview and would hold up the
    // first tile converted through this transform. A sample that differs
    // here differs in the full probe, so the answer is the same.
    {
        BImage screen(1, 256, 3 * 2, 3, 2, true, 0);
        if (isPlanar16(&screen)) {
            const auto at = [&screen](int c, int row, int column) {
                return reinterpret_cast<quint16*>(screen.data8 + qint64(c) * screen.planeBytes
                                                  + qint64(row) * screen.rowBytes)
                       + column;
            };
            for (int r = 0; r < 3; ++r)
                for (int j = 0; j < 2; ++j)
                    for (int k = 0; k < 256; ++k)
                        for (int c = 0; c < 3; ++c)
                            *at(c, r * 2 + j, k) = c == r ? quint16(k * 257) : j == 0 ? low[r][c] : high[r][c];
            if (applyRoutine(&screen)) {
                for (int r = 0; r < 3; ++r)
                    for (int k = 0; k < 256; ++k)
                        if (*at(r, r * 2, k) != *at(r, r * 2 + 1, k))
                            return finish();
            }
        }
    }
    // Pixel (r, j, s), 256 to a row (whole vectors: every pixel takes the
    // routine's current form): channel r holds s, the others their
    // smallest (j = 0) or largest (j = 1) terms for output r.
    tables.values.assign(3 * 65536, 0);
    BImage probe(1, 256, 3 * 2 * 256, 3, 2, true, 0);
    if (!isPlanar16(&probe))
        return finish();
    const auto at = [&probe](int c, int pixel) {
        return reinterpret_cast<quint16*>(probe.data8 + qint64(c) * probe.planeBytes
                                          + qint64(pixel / 256) * probe.rowBytes)
               + pixel % 256;
    };
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 2; ++j)
            for (int s = 0; s < 65536; ++s) {
                const int pixel = (r * 2 + j) * 65536 + s;
                for (int c = 0; c < 3; ++c)
                    *at(c, pixel) = c == r ? quint16(s) : j == 0 ? low[r][c] : high[r][c];
            }
    if (!applyRoutine(&probe))
        return finish();
    bool same = true;
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 65536; ++s) {
            const quint16 result = *at(r, r * 2 * 65536 + s);
            same = same && result == *at(r, (r * 2 + 1) * 65536 + s);
            tables.values[size_t(r * 65536 + s)] = result;
        }
    tables.separable = same;
    if (!same)
        std::vector<quint16>().swap(tables.values);
    return finish();
}

bool TarvelIccTransform::applyChannelTables(BImage* image, QSize area)
{
    if (!isPlanar16(image))
        return false;
    const int form = CLabbyConversion::planarMatrixForm();
    const ChannelTables& tables = channelTables(form);
    if (!tables.separable)
        return false;
    // The routine's own area: the padded image, and in the vector forms
    // whole vectors of eight past the last column.
    const bool part = area.isValid() && !area.isEmpty();
    const int columns = (part ? std::min(area.width(), image->width) : image->width) + 2 * image->padColumns;
    const int rows = (part ? std::min(area.height(), image->height) : image->height) + 2 * image->padRows;
    const int span = form == 0 ? columns : (columns + 7) / 8 * 8;
    for (int c = 0; c < 3; ++c) {
        const quint16* table = tables.values.data() + c * 65536;
        for (int row = 0; row < rows; ++row) {
            auto* line = reinterpret_cast<quint16*>(image->data8 + qint64(c) * image->planeBytes
                                                    + qint64(row) * image->rowBytes);
            for (int x = 0; x < span; ++x)
                line[x] = table[line[x]];
        }
    }
    return true;
}

bool TarvelIccTransform::applyRoutine(BImage* image, QSize area) const
{
    if (!image)
        return false;
    // The routines take -1 for the image's own width or height.
    const bool part = area.isValid() && !area.isEmpty();
    const int w = part ? std::min(area.width(), image->width) : -1;
    const int h = part ? std::min(area.height(), image->height) : -1;
    const quint16* in = m_source->pInvGammaLut;
    const quint16* out = m_destination->pGammaLut;
    switch (m_mode) {
    case 0: CLabbyConversion::matrixLinearRgbToRgb_P16(image, m_matrix, out, 65535, 65535, w, h); break;
    case 1: CLabbyConversion::matrixLinearRgbToRgbGamma3_P16(image, m_matrix, out, 65535, 65535, w, h); break;
    case 2: CLabbyConversion::matrixRgbToRgb_P16(image, m_matrix, in, out, 65535, 65535, w, h); break;
    case 3: CLabbyConversion::matrixRgbGamma3ToRgb_P16(image, m_matrix, in, out, 65535, 65535, w, h); break;
    case 4: CLabbyConversion::matrixRgbToRgbGamma3_P16(image, m_matrix, in, out, 65535, 65535, w, h); break;
    case 5: CLabbyConversion::matrixRgbGamma3ToRgbGamma3_P16(image, m_matrix, in, out, 65535, 65535, w, h); break;
    default: return false;
    }
    return true;
}

bool TarvelIccTransform::ApplyToQImage(QImage* image, bool volatile&, int, int, bool, int)
{
    if (!image)
        return false;
    const quint8* in = m_source->pInvGammaLut8;
    const quint8* out = m_destination->pGammaLut8;
    switch (m_mode) {
    case 0: CLabbyConversion::matrixLinearRgbToRgb_C8(image, m_matrix, out, 255, 255, -1, -1); break;
    case 1: CLabbyConversion::matrixLinearRgbToRgbGamma3_C8(image, m_matrix, out, 255, 255, -1, -1); break;
    case 2: CLabbyConversion::matrixRgbToRgb_C8(image, m_matrix, in, out, 255, 255, -1, -1); break;
    case 3: CLabbyConversion::matrixRgbGamma3ToRgb_C8(image, m_matrix, in, out, 255, 255, -1, -1); break;
    case 4: CLabbyConversion::matrixRgbToRgbGamma3_C8(image, m_matrix, in, out, 255, 255, -1, -1); break;
    case 5: CLabbyConversion::matrixRgbGamma3ToRgbGamma3_C8(image, m_matrix, in, out, 255, 255, -1, -1); break;
    default: return false;
    }
    return true;
}
