#include "image/BImage.h"

#include "image/BImagePool.h"
#include "image/PluginImageImpl.h"

#include <QDebug>

#include <cstring>
#include <new>

namespace {

// Byte counts of the layout, checked against overflow.
struct Layout
{
    qint64 rowBytes = 0;
    qint64 planeBytes = 0;
    qint64 originOffset = 0;
    qint64 totalBytes = 0;
};

bool multiply(qint64 a, qint64 b, qint64& out)
{
    return !__builtin_mul_overflow(a, b, &out);
}

bool add(qint64 a, qint64 b, qint64& out)
{
    return !__builtin_add_overflow(a, b, &out);
}

qint64 up16(qint64 x)
{
    return (x + 15) / 16 * 16;
}

bool computeLayout(int width, int height, int channels, int bpc, bool planar, int pad, Layout& layout)
{
    const qint64 pw = qint64(width) + 2 * qint64(pad);
    const qint64 ph = qint64(height) + 2 * qint64(pad);
    qint64 row = 0;
    if (!multiply(pw, planar ? bpc : qint64(bpc) * channels, row) || row > (qint64(1) << 40))
        return false;
    layout.rowBytes = up16(row);
    qint64 plane = 0;
    if (!multiply(ph, layout.rowBytes, plane))
        return false;
    const qint64 pixelBytes = qint64(pad) * bpc * (planar ? 1 : channels);
    qint64 padRowBytes = 0;
    if (!multiply(pad, layout.rowBytes, padRowBytes) || !add(padRowBytes, pixelBytes, layout.originOffset))
        return false;
    layout.planeBytes = planar ? plane : bpc;
    if (planar)
        return multiply(plane, channels, layout.totalBytes);
    layout.totalBytes = plane;
    return true;
}

template <typename S> quint16 widen(S sample);
template <> inline quint16 widen<quint8>(quint8 sample)
{
    return quint16(sample << 8);
}
template <> inline quint16 widen<quint16>(quint16 sample)
{
    return sample;
}

template <typename D> D narrow(quint16 sample);
template <> inline quint8 narrow<quint8>(quint16 sample)
{
    return quint8(sample >> 8);
}
template <> inline quint16 narrow<quint16>(quint16 sample)
{
    return sample;
}

// Converts the whole padded area sample by sample, each image in its own
// layout: 8-bit samples widen by a shift of 8, 16-bit samples narrow to their
// high byte.
template <typename S, typename D> void convertPadded(const BImage* src, BImage* dst)
{
    const qint64 pw = dst->width + 2 * dst->padColumns;
    const qint64 ph = dst->height + 2 * dst->padRows;
    const int channels = dst->numChannels;
    const qint64 sPixel = src->nextPixel;
    const qint64 dPixel = dst->nextPixel;
    const qint64 sPlane = src->planeBytes / qint64(sizeof(S));
    const qint64 dPlane = dst->planeBytes / qint64(sizeof(D));
    for (qint64 row = 0; row < ph; ++row) {
        const S* s = reinterpret_cast<const S*>(src->data8 + row * src->rowBytes);
        D* d = reinterpret_cast<D*>(dst->data8 + row * dst->rowBytes);
        for (qint64 x = 0; x < pw; ++x) {
            for (int k = 0; k < channels; ++k)
                d[x * dPixel + k * dPlane] = narrow<D>(widen<S>(s[x * sPixel + k * sPlane]));
        }
    }
}

template <typename T> void fillPadded(BImage* image, const quint16* values, int channels)
{
    const qint64 pw = image->width + 2 * image->padColumns;
    const qint64 ph = image->height + 2 * image->padRows;
    const qint64 pixel = image->nextPixel;
    const qint64 plane = image->planeBytes / qint64(sizeof(T));
    T stored[3];
    for (int k = 0; k < channels; ++k)
        stored[k] = T(values[k] & (sizeof(T) == 1 ? 0xFF : 0xFFFF));
    for (qint64 row = 0; row < ph; ++row) {
        T* d = reinterpret_cast<T*>(image->data8 + row * image->rowBytes);
        for (qint64 x = 0; x < pw; ++x) {
            for (int k = 0; k < channels; ++k)
                d[x * pixel + k * plane] = stored[k];
        }
    }
}

} // namespace

BImage::BImage(int stripes, int width, int height, int channels, int bytesPerChannel, bool planar, int pad)
    : padRows(pad), padColumns(pad), width(width), height(height), numChannels(channels),
      bytesPerChannel(bytesPerChannel), planar(planar)
{
    Layout layout;
    const bool validFormat = width >= 0 && height >= 0 && channels >= 1 && pad >= 0
                             && (bytesPerChannel == 1 || bytesPerChannel == 2 || bytesPerChannel == 4);
    if (!validFormat || !computeLayout(width, height, channels, bytesPerChannel, planar, pad, layout)) {
        qDebug("BImage: cannot lay out %d x %d pixels, %d channels of %d bytes, pad %d", width, height,
               channels, bytesPerChannel, pad);
        throw std::bad_alloc();
    }
    rowBytes = layout.rowBytes;
    planeBytes = layout.planeBytes;
    originOffset = layout.originOffset;
    totalBytes = layout.totalBytes;
    nextPixel = planar ? 1 : channels;
    nextPixel16 = nextPixel;

    if (stripes < 1 || stripes > height) {
        qDebug("You are over-striped");
        return;
    }

    numStripes = stripes;
    qint64 stripeBytes = totalBytes;
    qint64 stripeRows = height;
    if (stripes > 1) {
        stripeRows = (qint64(height) + stripes - 1) / stripes;
        const qint64 stripePlane = (2 * qint64(pad) + stripeRows) * rowBytes;
        stripeBytes = planar ? stripePlane * channels : stripePlane;
        if (planar)
            planeBytes = stripePlane;
        totalBytes = stripeBytes * stripes;
    }
    rowsPerStripe = int(stripeRows);

    // Worst-case alignment slack, the pixels, 24 bytes of slack, the marker
    // and the row table of height + 1 entries.
    qint64 request = 0;
    if (!add(totalBytes, 8 * qint64(height) + 55, request)) {
        qDebug("Bad alloc");
        throw std::bad_alloc();
    }
    block = BImagePool::instance()->allocate_p(size_t(request), &clBuffer);
    if (!block) {
        qDebug("Bad alloc");
        throw std::bad_alloc();
    }
    data8 = reinterpret_cast<quint8*>((reinterpret_cast<quintptr>(block) + 15) & ~quintptr(15));
    data16 = reinterpret_cast<quint16*>(data8);
    origin8 = data8 + originOffset;
    origin16 = reinterpret_cast<quint16*>(origin8);
    parent = this;

    try {
        if (stripes == 1) {
            stripeImages.append(this);
        } else {
            stripeImages.reserve(stripes);
            for (int i = 0; i < stripes; ++i)
                stripeImages.append(new BImage(this, rowsPerStripe, i, reinterpret_cast<char*>(data8 + i * stripeBytes)));
        }
        quint8* tableStart = data8 + totalBytes;
        const quint64 marker = kRowTableMarker;
        std::memcpy(tableStart + 24, &marker, sizeof marker);
        rowTable = reinterpret_cast<quint8**>(tableStart + 32);
        buildRowTable(rowTable, height, rowsPerStripe, stripeBytes);
        proxyView = new PluginImageImpl(this);
    } catch (...) {
        for (BImage* stripe : qAsConst(stripeImages)) {
            if (stripe != this)
                delete stripe;
        }
        BImagePool::instance()->free_p(block);
        throw;
    }
}

BImage::BImage(BImage* owner, int rows, int index, char* data)
    : padRows(owner->padRows), padColumns(owner->padColumns), nextPixel(owner->nextPixel),
      nextPixel16(owner->nextPixel16), width(owner->width), height(rows), numChannels(owner->numChannels),
      bytesPerChannel(owner->bytesPerChannel), rowBytes(owner->rowBytes), planeBytes(owner->planeBytes),
      planar(owner->planar), parent(owner), numStripes(1), rowsPerStripe(rows), firstRow(index * rows),
      originOffset(owner->originOffset)
{
    totalBytes = (qint64(rows) + 2 * padRows) * rowBytes * (planar ? numChannels : 1);
    data8 = reinterpret_cast<quint8*>(data);
    data16 = reinterpret_cast<quint16*>(data8);
    origin8 = data8 + originOffset;
    origin16 = reinterpret_cast<quint16*>(origin8);
    stripeImages.append(this);
    rowTable = new quint8*[size_t(rows) + 1];
    for (int r = 0; r < rows; ++r)
        rowTable[r] = origin8 + r * rowBytes;
    rowTable[rows] = rowTable[rows > 0 ? rows - 1 : 0];
    proxyView = new PluginImageImpl(this);
}

BImage::~BImage()
{
    const bool stripe = parent && parent != this;
    if (numStripes > 1) {
        for (BImage* s : qAsConst(stripeImages))
            delete s;
    }
    if (stripe)
        delete[] rowTable;
    else if (block)
        BImagePool::instance()->free_p(block);
    delete proxyView;
}

void BImage::buildRowTable(quint8** table, int rows, int stripeRows, qint64 stripeBytes)
{
    for (int r = 0; r < rows; ++r) {
        const int stripe = r / stripeRows;
        table[r] = data8 + stripe * stripeBytes + originOffset + qint64(r % stripeRows) * rowBytes;
    }
    table[rows] = table[rows - 1];
}

bool BImage::isFormat(int stripes, int width, int height, int channels, int bytesPerChannel, bool planar,
                      int pad) const
{
    return numStripes == stripes && this->width == width && this->height == height && numChannels == channels
           && this->bytesPerChannel == bytesPerChannel && this->planar == planar && padColumns == pad;
}

BImage* BImage::imageWithFormat(const BImage* image)
{
    if (!image)
        return nullptr;
    return new BImage(image->numStripes, image->width, image->height, image->numChannels, image->bytesPerChannel,
                      image->planar, image->padColumns);
}

BImage* BImage::createCopy(BImage* image)
{
    BImage* copied = imageWithFormat(image);
    if (copied)
        copied->copy(image);
    return copied;
}

bool BImage::copy(BImage* source)
{
    if (!source || !source->data8 || !data8) {
        qDebug("BImage::copy(): no image to copy");
        return false;
    }
    if (source == this)
        return true;
    const qint64 pw = width + 2 * qint64(padColumns);
    const qint64 ph = height + 2 * qint64(padRows);
    const qint64 sourcePw = source->width + 2 * qint64(source->padColumns);
    const qint64 sourcePh = source->height + 2 * qint64(source->padRows);

    if (numStripes != 1 || source->numStripes != 1) {
        // Striped images copy only between identical layouts.
        if (source->isFormat(numStripes, width, height, numChannels, bytesPerChannel, planar, padColumns)) {
            std::memcpy(data8, source->data8, size_t(totalBytes));
            return true;
        }
        qDebug("BImage::copy(): unsupported conversion");
        return false;
    }

    if (pw == sourcePw && ph == sourcePh && numChannels == source->numChannels) {
        if (bytesPerChannel == source->bytesPerChannel && !planar && !source->planar) {
            for (qint64 row = 0; row < ph; ++row)
                std::memcpy(data8 + row * rowBytes, source->data8 + row * source->rowBytes, size_t(rowBytes));
            return true;
        }
        if (bytesPerChannel == source->bytesPerChannel && planar && source->planar) {
            std::memcpy(data8, source->data8, size_t(totalBytes));
            return true;
        }
        return copyConverted(source);
    }
    if (sourcePw >= pw && sourcePh >= ph && numChannels == source->numChannels)
        return copyWindow(source);
    qDebug("BImage::copy() failed: images do not have the same dimensions");
    return false;
}

bool BImage::copyConverted(const BImage* source)
{
    const int d = bytesPerChannel;
    const int s = source->bytesPerChannel;
    bool supported = false;
    if (numChannels == 3) {
        const bool dp = planar;
        const bool sp = source->planar;
        supported = (d == 1 && !dp && s == 2 && sp) || (d == 2 && !dp && s == 2 && sp) || (d == 2 && dp && s == 2 && !sp)
                    || (d == 1 && !dp && s == 2 && !sp) || (d == 2 && dp && s == 1 && !sp)
                    || (d == 2 && dp && s == 1 && sp);
    } else if (numChannels == 1) {
        supported = (d == 1 && s == 2) || (d == 2 && s == 1);
    }
    if (!supported) {
        qDebug("BImage::copy(): unsupported conversion");
        return false;
    }
    if (d == 1 && s == 2)
        convertPadded<quint16, quint8>(source, this);
    else if (d == 2 && s == 1)
        convertPadded<quint8, quint16>(source, this);
    else
        convertPadded<quint16, quint16>(source, this);
    return true;
}

bool BImage::copyWindow(const BImage* source)
{
    // The window that makes both images' pixel (0, 0) coincide must lie
    // inside the source's padded area.
    const qint64 pw = width + 2 * qint64(padColumns);
    const qint64 ph = height + 2 * qint64(padRows);
    const qint64 rowShift = qint64(source->padRows) - padRows;
    const qint64 columnShift = qint64(source->padColumns) - padColumns;
    const qint64 sourcePw = source->width + 2 * qint64(source->padColumns);
    const qint64 sourcePh = source->height + 2 * qint64(source->padRows);
    if (rowShift < 0 || columnShift < 0 || rowShift + ph > sourcePh || columnShift + pw > sourcePw) {
        qDebug("BImage::copy() failed: images do not have the same dimensions");
        return false;
    }
    if (bytesPerChannel != source->bytesPerChannel || planar != source->planar) {
        qDebug("BImage::copy(): unsupported conversion");
        return false;
    }
    const int planes = planar ? numChannels : 1;
    const qint64 pixelBytes = qint64(bytesPerChannel) * nextPixel;
    const size_t runBytes = size_t(pw * pixelBytes);
    for (int k = 0; k < planes; ++k) {
        quint8* dstPlane = data8 + (planar ? k * planeBytes : 0);
        const quint8* srcPlane = source->data8 + (planar ? k * source->planeBytes : 0);
        for (qint64 row = 0; row < ph; ++row) {
            std::memcpy(dstPlane + row * rowBytes,
                        srcPlane + (row + rowShift) * source->rowBytes + columnShift * pixelBytes, runBytes);
        }
    }
    return true;
}

bool BImage::clear(quint16 value0, quint16 value1, quint16 value2)
{
    if (!data8)
        return false;
    if (numStripes > 1) {
        for (BImage* stripe : qAsConst(stripeImages))
            stripe->clear(value0, value1, value2);
        return true;
    }
    const quint16 values[3] = {value0, value1, value2};
    const int channels = numChannels == 1 ? 1 : qMin(numChannels, 3);
    if (bytesPerChannel == 1) {
        fillPadded<quint8>(this, values, channels);
    } else if (bytesPerChannel == 2) {
        fillPadded<quint16>(this, values, channels);
    } else {
        qDebug("BImage::clear(): needs 8- or 16-bit samples");
        return false;
    }
    return true;
}
