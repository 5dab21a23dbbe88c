#include "core/files/ImageUtils.h"

#include "core/files/CameraExtensionHook.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineF>
#include <QPainter>
#include <QtEndian>

#include <utility>

bool supportedImageExtension(const QFileInfo& file)
{
    if (file.isDir() || !file.fileName().contains(QLatin1Char('.')))
        return false;
    const QString suffix = file.suffix().toUpper();
    if (suffix == QLatin1String("XMP") || suffix == QLatin1String("TQX"))
        return false;
    return CameraExtensionHook::supportedExtension(file.fileName());
}

bool readTj4WorkQueue(const QString& path, QStringList& files, QString& name, QKeySequence& hotKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().nospace() << "readTj4WorkQueue couldn't open file " << path;
        return false;
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Text after the last line feed is a line only when it is not empty.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (i == 0)
            name = line;
        else if (i == 1)
            hotKey = QKeySequence::fromString(line, QKeySequence::PortableText);
        else
            files.append(line);
    }
    return true;
}

void swapEndianArray16(quint16* values, size_t count)
{
    if (values)
        qbswap<2>(values, qsizetype(count), values);
}

void swapEndianArray32(quint32* values, size_t count)
{
    if (values)
        qbswap<4>(values, qsizetype(count), values);
}

void swapEndianArray64(quint64* values, size_t count)
{
    if (values)
        qbswap<8>(values, qsizetype(count), values);
}

qreal painterZoom(const QPainter& painter)
{
    return painter.worldTransform().map(QLineF(0, 0, 0, 1)).length();
}

quint16 quick_select(quint16* values, int count)
{
    int low = 0;
    int high = count - 1;
    const int median = (count - 1) / 2;
    for (;;) {
        if (high <= low)
            return values[median];
        if (high == low + 1) {
            if (values[low] > values[high])
                std::swap(values[low], values[high]);
            return values[median];
        }
        // Median of three moves to values[low] and is the pivot.
        const int mid = (low + high) / 2;
        if (values[mid] > values[high])
            std::swap(values[mid], values[high]);
        if (values[low] > values[high])
            std::swap(values[low], values[high]);
        if (values[mid] > values[low])
            std::swap(values[mid], values[low]);
        std::swap(values[mid], values[low + 1]);

        // Strict comparisons: runs of equal samples stop both scans, which
        // keeps the partition balanced.
        int ll = low + 1;
        int hh = high;
        for (;;) {
            do
                ++ll;
            while (values[low] > values[ll]);
            do
                --hh;
            while (values[hh] > values[low]);
            if (hh < ll)
                break;
            std::swap(values[ll], values[hh]);
        }
        std::swap(values[low], values[hh]);

        if (hh <= median)
            low = ll;
        if (hh >= median)
            high = hh - 1;
    }
}
