// Two-dimensional arrays of numbers held as variant option values: the
// curves keep their points, levels and gammas in them, one row per channel,
// and the EXIF field list its multi-value tags.
#pragma once

#include <QDataStream>
#include <QMetaType>
#include <QString>

#include <algorithm>

// Cells lie row after row: the cell at (col, row) is data[row * cols + col].
// A column past the end of a row therefore reaches into the following row,
// which callers rely on; only the flat index is checked.
template <typename Cell>
class TArray2D
{
public:
    // Largest array the text and stream forms build from outside data
    // (sidecars, clipboard text, catalog rows, streams): 256 x 256 cells,
    // far above the curves' 4 x 20 points and any n x 1 tag list, and small
    // enough that a crafted value cannot exhaust memory.
    static constexpr int kMaxCells = 65536;

    TArray2D() = default;
    TArray2D(int rowCount, int colCount) { reset(quint16(rowCount), quint16(colCount)); }
    TArray2D(const TArray2D& other) { copyFrom(other); }
    TArray2D& operator=(const TArray2D& other)
    {
        if (this != &other) {
            delete[] data;
            data = nullptr;
            copyFrom(other);
        }
        return *this;
    }
    ~TArray2D() { delete[] data; }

    bool isEmpty() const { return !data || rows == 0 || cols == 0; }

    // The cell, or the invalid value (0xffff or -1.0) outside the array.
    Cell get(int col, int row) const
    {
        const qint64 index = qint64(row) * cols + col;
        if (isEmpty() || index < 0 || index >= qint64(rows) * cols)
            return invalidCell();
        return data[index];
    }

    // Ignored outside the array.
    void set(int col, int row, Cell value)
    {
        const qint64 index = qint64(row) * cols + col;
        if (isEmpty() || index < 0 || index >= qint64(rows) * cols)
            return;
        data[index] = value;
    }

    // Replaces the buffer by a zeroed one of rowCount x colCount cells.
    void reset(quint16 rowCount, quint16 colCount)
    {
        delete[] data;
        data = nullptr;
        rows = rowCount;
        cols = colCount;
        if (rows && cols)
            data = new Cell[size_t(rows) * cols]();
    }

    Cell* data = nullptr;
    quint16 rows = 0;
    quint16 cols = 0;

private:
    static Cell invalidCell();

    void copyFrom(const TArray2D& other)
    {
        rows = other.rows;
        cols = other.cols;
        if (other.isEmpty())
            return;
        const size_t cells = size_t(rows) * cols;
        data = new Cell[cells];
        std::copy(other.data, other.data + cells, data);
    }
};

template <>
inline unsigned short TArray2D<unsigned short>::invalidCell()
{
    return 0xffff;
}

template <>
inline double TArray2D<double>::invalidCell()
{
    return -1.0;
}

// Unsigned 16-bit cells.
class int2Array : public TArray2D<unsigned short>
{
public:
    using TArray2D::TArray2D;

    // "rows,cols,cell,cell,..." with the cells row after row.
    QString toString() const;
    // Reads the text form. ok turns false for an empty text, a text without
    // a column count, a row count that is not a number, or an array larger
    // than kMaxCells; the array is then left as it was (a bad row count
    // stores the count 0). Cells the text does not reach are 0.
    void setString(const QString& text, bool& ok);

    // The QVariant type id, set when the array types are registered.
    static int s_vtype;
};

// Double cells. On a data stream the cells travel in single precision.
class float2Array : public TArray2D<double>
{
public:
    using TArray2D::TArray2D;

    // As int2Array; cells in the 'g' form with 6 significant digits.
    QString toString() const;
    // As int2Array, except that a row count that is not a number leaves ok
    // as the caller set it (the count 0 is stored, the array reads empty).
    void setString(const QString& text, bool& ok);

    static int s_vtype;
};

// "double2Array" is a second registered name of the float array type.
using double2Array = float2Array;

// Stream form: rows and cols as 16-bit integers, then the cells row after
// row. Reading a zero count leaves the array as it was; a count product
// above kMaxCells marks the stream corrupt and leaves the array as it was.
QDataStream& operator<<(QDataStream& stream, const int2Array& array);
QDataStream& operator>>(QDataStream& stream, int2Array& array);
QDataStream& operator<<(QDataStream& stream, const float2Array& array);
QDataStream& operator>>(QDataStream& stream, float2Array& array);

Q_DECLARE_METATYPE(int2Array)
Q_DECLARE_METATYPE(float2Array)
