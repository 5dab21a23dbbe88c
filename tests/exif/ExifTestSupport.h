// Helpers shared by the TIFF structure, maker-note and metadata reading tests.
#pragma once

#include "core/base/BError.h"
#include "exif/ExifList.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

// Whether this machine stores multi-byte values little-endian first, as
// the maker-note parser is told to swap when a file differs.
constexpr bool kHostLittle = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

namespace tifftest {

// A read-only device over a copy of the bytes, not yet open (the parser
// opens it).
inline std::unique_ptr<QBuffer> deviceOver(const QByteArray& bytes)
{
    auto device = std::make_unique<QBuffer>();
    device->setData(bytes);
    return device;
}

// Values as the parser hands them out after converting to host order.
template <typename T>
QByteArray hostBytes(const QVector<T>& values)
{
    QByteArray b(int(values.size() * sizeof(T)), '\0');
    if (!values.isEmpty())
        std::memcpy(b.data(), values.constData(), size_t(b.size()));
    return b;
}

inline QByteArray hostRationals(const QVector<QPair<quint32, quint32>>& values)
{
    QVector<quint32> words;
    for (const auto& r : values)
        words << r.first << r.second;
    return hostBytes(words);
}

// Runs `action` and returns the BError it throws, or nothing (and a test
// failure) when it throws none.
inline std::optional<BError> thrownError(const std::function<void()>& action)
{
    try {
        action();
    } catch (const BError& e) {
        return e;
    }
    ADD_FAILURE() << "no BError thrown";
    return std::nullopt;
}

// Collects the debug lines written while it lives.
class DebugLines
{
public:
    DebugLines();
    ~DebugLines();
    const QStringList& lines() const { return s_lines; }
    // Whether a line contains the text.
    bool contains(const QString& text) const;

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text);
    static QStringList s_lines;
    QtMessageHandler m_previous;
};

// A TIFF structure read into a new list through a file on disk (the file
// route, ExifList::loadExif(path)); `result` gets its return value.
std::unique_ptr<ExifList> readThroughFile(const QByteArray& tiff, int* result = nullptr);
// The same structure read through Tiffer (ExifList::loadExif(Tiffer&)).
std::unique_ptr<ExifList> readThroughParser(const QByteArray& tiff);

// The folder of real camera files that scripts/setup-deps installs.
QString goexifFolder();

// Position of the TIFF header of the EXIF APP1 segment of a JPEG file (or of
// a bare "Exif\0\0" block), and the segment's end; -1 when there is none.
struct ExifBlock {
    qint64 start = -1;
    qint64 end = -1;
};
ExifBlock findExifBlock(const QByteArray& file);

} // namespace tifftest
