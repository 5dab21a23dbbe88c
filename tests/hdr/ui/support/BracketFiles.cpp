#include "BracketFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <cmath>

namespace brackettest {

namespace {

// An APP1 segment holding an EXIF block with one field, ExposureTime.
QByteArray exposureApp1(quint32 numerator, quint32 denominator)
{
    QByteArray tiff;
    const auto u16 = [&tiff](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        tiff.append(b, 2);
    };
    const auto u32 = [&tiff](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        tiff.append(b, 4);
    };
    tiff.append("II", 2);
    u16(42);
    u32(8);
    // IFD0: the EXIF directory's offset.
    u16(1);
    u16(0x8769);
    u16(4);
    u32(1);
    u32(26);
    u32(0);
    // EXIF directory: ExposureTime, a rational stored at 44.
    u16(1);
    u16(0x829A);
    u16(5);
    u32(1);
    u32(44);
    u32(0);
    u32(numerator);
    u32(denominator);
    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    char length[2];
    qToBigEndian(quint16(payload.size() + 2), length);
    segment.append(length, 2);
    return segment + payload;
}

} // namespace

bool inGhostDisc(int x, int y, int width, int height)
{
    const double dx = x - 0.3 * width, dy = y - 0.7 * height, r = 0.15 * height;
    return dx * dx + dy * dy <= r * r;
}

QStringList writeBracket(QString const& folder, std::vector<int> const& evs, int width, int height, int ghostFrame)
{
    QStringList paths;
    for (std::size_t frameIndex = 0; frameIndex < evs.size(); ++frameIndex) {
        const int ev = evs[frameIndex];
        const bool ghosted = int(frameIndex) == ghostFrame;
        // A scene of a wide range: a bright window over a dark room.
        QImage frame(width, height, QImage::Format_RGB32);
        const double gain = std::pow(2.0, ev);
        for (int y = 0; y < height; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const bool window = x > width / 2 && y < height / 2;
                const double room = 0.04 + 0.08 * x / width;
                const double base = window ? 0.9 : ghosted && inGhostDisc(x, y, width, height) ? room * 2.83 : room;
                const double r = base * gain * (window ? 1.0 : 0.8), g = base * gain * 0.9, b = base * gain * (window ? 1.1 : 0.6);
                const auto encode = [](double v) { return int(255 * std::pow(std::min(1.0, v), 1 / 2.2)); };
                row[x] = qRgb(encode(r), encode(g), encode(b));
            }
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        frame.save(&buffer, "JPEG", 92);
        const quint32 denominator = quint32(std::lround(60 / gain));
        jpeg.insert(2, exposureApp1(1, denominator));
        const QString path = QString("%1/frame_%2%3ev.jpg").arg(folder).arg(ev < 0 ? "m" : "p").arg(std::abs(ev));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(jpeg);
        paths << path;
    }
    return paths;
}

} // namespace brackettest
