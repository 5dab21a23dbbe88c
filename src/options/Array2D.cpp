#include "options/Array2D.h"

#include <QVector>
#include <QtEndian>

#include <cstring>

int int2Array::s_vtype = 0;
int float2Array::s_vtype = 0;

namespace {

QString cellText(unsigned short cell)
{
    return QString::number(cell);
}

QString cellText(double cell)
{
    return QString::number(cell, 'g', 6);
}

// Low 16 bits of a decimal integer, 0 when the piece is not one: -1 gives
// 65535, as stored sidecars expect.
unsigned short parseCell(const QStringRef& piece, unsigned short*)
{
    return static_cast<unsigned short>(piece.toInt());
}

double parseCell(const QStringRef& piece, double*)
{
    return piece.toDouble();
}

template <typename Array>
QString arrayText(const Array& array)
{
    QString text = QStringLiteral("%1,%2").arg(array.rows).arg(array.cols);
    if (array.rows == 0 || array.cols == 0)
        return text;
    for (int row = 0; row < array.rows; ++row) {
        for (int col = 0; col < array.cols; ++col) {
            text += QLatin1Char(',');
            text += cellText(array.get(col, row));
        }
    }
    return text;
}

// Shared reading of the text form; rowCountSetsOk tells whether a row count
// that does not read as a number is reported through ok.
template <typename Array>
void readArrayText(Array& array, const QString& text, bool& ok, bool rowCountSetsOk)
{
    if (text.isEmpty()) {
        ok = false;
        return;
    }
    const QVector<QStringRef> pieces = text.splitRef(QLatin1Char(','));
    if (pieces.size() < 2) {
        ok = false;
        return;
    }
    bool rowsRead = false;
    const quint16 rows = static_cast<quint16>(pieces[0].toInt(&rowsRead));
    if (rowCountSetsOk)
        ok = rowsRead;
    const quint16 cols = static_cast<quint16>(pieces[1].toInt());

    const qint64 cells = qint64(rows) * cols;
    if (cells == 0) {
        // The counts are kept; the array reads as empty.
        array.rows = rows;
        array.cols = cols;
        return;
    }
    if (cells > Array::kMaxCells) {
        qDebug("2-D array text of %d x %d cells refused: more than %d cells", int(rows),
               int(cols), Array::kMaxCells);
        ok = false;
        return;
    }
    array.reset(rows, cols);
    const qint64 given = qMin<qint64>(cells, pieces.size() - 2);
    for (qint64 i = 0; i < given; ++i)
        array.data[i] = parseCell(pieces[int(i) + 2], array.data);
}

// Cells travel as one block per chunk: a read or write through the device
// per cell costs more than all the rest of storing or loading a curve. The
// bytes are those QDataStream writes for each cell: int cells as 16-bit
// integers; float cells as single-precision values, which a stream of
// version 4.6 or later in double precision widens to 8 bytes.
constexpr int kChunkCells = 4096;

bool widensFloats(const QDataStream& stream)
{
    return stream.version() >= QDataStream::Qt_4_6
        && stream.floatingPointPrecision() == QDataStream::DoublePrecision;
}

int cellWidth(const QDataStream&, unsigned short*)
{
    return 2;
}

int cellWidth(const QDataStream& stream, double*)
{
    return widensFloats(stream) ? 8 : 4;
}

template <typename T>
void putBits(T bits, char* out, bool bigEndian)
{
    if (bigEndian)
        qToBigEndian(bits, out);
    else
        qToLittleEndian(bits, out);
}

template <typename T>
T takeBits(const char* in, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<T>(in) : qFromLittleEndian<T>(in);
}

void encodeCell(unsigned short cell, char* out, bool bigEndian, int)
{
    putBits<quint16>(cell, out, bigEndian);
}

void encodeCell(double cell, char* out, bool bigEndian, int width)
{
    const float single = static_cast<float>(cell);
    if (width == 8) {
        const double widened = single;
        quint64 bits;
        std::memcpy(&bits, &widened, sizeof(bits));
        putBits(bits, out, bigEndian);
    } else {
        quint32 bits;
        std::memcpy(&bits, &single, sizeof(bits));
        putBits(bits, out, bigEndian);
    }
}

void decodeCell(const char* in, unsigned short& cell, bool bigEndian, int)
{
    cell = takeBits<quint16>(in, bigEndian);
}

void decodeCell(const char* in, double& cell, bool bigEndian, int width)
{
    float single;
    if (width == 8) {
        const quint64 bits = takeBits<quint64>(in, bigEndian);
        double wide;
        std::memcpy(&wide, &bits, sizeof(wide));
        single = static_cast<float>(wide);
    } else {
        const quint32 bits = takeBits<quint32>(in, bigEndian);
        std::memcpy(&single, &bits, sizeof(single));
    }
    cell = single;
}

template <typename Array>
QDataStream& writeArray(QDataStream& stream, const Array& array)
{
    stream << qint16(array.rows) << qint16(array.cols);
    const qint64 cells = qint64(array.rows) * array.cols;
    const int width = cellWidth(stream, array.data);
    const bool bigEndian = stream.byteOrder() == QDataStream::BigEndian;
    QByteArray chunk(int(qMin<qint64>(cells, kChunkCells)) * width, Qt::Uninitialized);
    for (qint64 first = 0; first < cells; first += kChunkCells) {
        const int count = int(qMin<qint64>(cells - first, kChunkCells));
        for (int i = 0; i < count; ++i) {
            const qint64 index = first + i;
            encodeCell(array.get(int(index % array.cols), int(index / array.cols)),
                       chunk.data() + i * width, bigEndian, width);
        }
        stream.writeRawData(chunk.constData(), count * width);
    }
    return stream;
}

template <typename Array>
QDataStream& readArray(QDataStream& stream, Array& array)
{
    qint16 rows = 0;
    qint16 cols = 0;
    stream >> rows >> cols;
    if (stream.status() != QDataStream::Ok || rows == 0 || cols == 0)
        return stream;
    const qint64 cells = qint64(quint16(rows)) * quint16(cols);
    if (cells > Array::kMaxCells) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    array.reset(quint16(rows), quint16(cols));
    const int width = cellWidth(stream, array.data);
    const bool bigEndian = stream.byteOrder() == QDataStream::BigEndian;
    QByteArray chunk(int(qMin<qint64>(cells, kChunkCells)) * width, Qt::Uninitialized);
    for (qint64 first = 0; first < cells; first += kChunkCells) {
        const int count = int(qMin<qint64>(cells - first, kChunkCells));
        const int read = stream.readRawData(chunk.data(), count * width);
        // Cells the stream does not hold stay 0; the stream reports ReadPastEnd.
        const int complete = qMax(read, 0) / width;
        for (int i = 0; i < complete; ++i)
            decodeCell(chunk.constData() + i * width, array.data[first + i], bigEndian, width);
        if (complete < count)
            break;
    }
    return stream;
}

} // namespace

QString int2Array::toString() const
{
    return arrayText(*this);
}

void int2Array::setString(const QString& text, bool& ok)
{
    readArrayText(*this, text, ok, true);
}

QString float2Array::toString() const
{
    return arrayText(*this);
}

void float2Array::setString(const QString& text, bool& ok)
{
    readArrayText(*this, text, ok, false);
}

QDataStream& operator<<(QDataStream& stream, const int2Array& array)
{
    return writeArray(stream, array);
}

QDataStream& operator>>(QDataStream& stream, int2Array& array)
{
    return readArray(stream, array);
}

QDataStream& operator<<(QDataStream& stream, const float2Array& array)
{
    return writeArray(stream, array);
}

QDataStream& operator>>(QDataStream& stream, float2Array& array)
{
    return readArray(stream, array);
}
