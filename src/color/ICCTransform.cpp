#include "color/ICCTransform.h"

#include "color/CLabbyConversion.h"
#include "color/WidenedMatrixTables.h"
#include "core/base/BError.h"
#include "image/BImage.h"

#include <algorithm>
#include <QDebug>
#include <QImage>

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
    const quint16* in = m_source->pInvGammaLut;
    const quint16* out = m_destination->pGammaLut;
    switch (m_mode) {
    case 0: CLabbyConversion::matrixLinearRgbToRgb_P16(image, m_matrix, out, 65535, 65535, -1, -1); break;
    case 1: CLabbyConversion::matrixLinearRgbToRgbGamma3_P16(image, m_matrix, out, 65535, 65535, -1, -1); break;
    case 2: CLabbyConversion::matrixRgbToRgb_P16(image, m_matrix, in, out, 65535, 65535, -1, -1); break;
    case 3: CLabbyConversion::matrixRgbGamma3ToRgb_P16(image, m_matrix, in, out, 65535, 65535, -1, -1); break;
    case 4: CLabbyConversion::matrixRgbToRgbGamma3_P16(image, m_matrix, in, out, 65535, 65535, -1, -1); break;
    case 5: CLabbyConversion::matrixRgbGamma3ToRgbGamma3_P16(image, m_matrix, in, out, 65535, 65535, -1, -1); break;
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
