// Draws the batch window's pictures: the tray tool bar's two button images
// (hdr/ui/resources/images/Thumbnail-Add.png, Thumbnail-Refresh.png) and the
// sample photo the batch presets are previewed on (PresetPreview.jpg): a
// bright window over a dim room, the same scene the bracket tests expose,
// at 0 EV.
//
//   g++ -std=c++17 -fPIC draw-batch-images.cpp $(pkg-config --cflags --libs Qt5Gui) -o draw-batch-images
//   QT_QPA_PLATFORM=offscreen ./draw-batch-images ../../hdr/ui/resources/images
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QImage icon()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void drawAdd(QString const& path)
{
    QImage image = icon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 200));
    p.drawRoundedRect(QRectF(1, 3, 11, 9), 1.5, 1.5);
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(2.5, 4.5, 8, 6));
    p.setBrush(QColor(110, 200, 90));
    p.drawEllipse(QRectF(8, 8, 8, 8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(11.25, 9.5, 1.5, 5));
    p.drawRect(QRectF(9.5, 11.25, 5, 1.5));
    p.end();
    image.save(path);
}

void drawRefresh(QString const& path)
{
    QImage image = icon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 200, 200), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
    // The arrow head at the arc's open end.
    QPainterPath head;
    head.moveTo(9.5, 0.8);
    head.lineTo(13.8, 3.6);
    head.lineTo(9.2, 6.2);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 200));
    p.drawPath(head);
    p.end();
    image.save(path);
}

void drawPreview(QString const& path)
{
    const int width = 480, height = 320;
    QImage frame(width, height, QImage::Format_RGB32);
    const auto encode = [](double v) { return int(255 * std::pow(std::min(1.0, v), 1 / 2.2)); };
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const bool window = x > width / 2 && y < height / 2;
            const double room = 0.04 + 0.08 * x / width;
            const double base = window ? 0.9 : room;
            row[x] = qRgb(encode(base * (window ? 1.0 : 0.8)), encode(base * 0.9), encode(base * (window ? 1.1 : 0.6)));
        }
    }
    frame.save(path, "JPEG", 90);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <images folder>\n", argv[0]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    drawAdd(folder + QStringLiteral("Thumbnail-Add.png"));
    drawRefresh(folder + QStringLiteral("Thumbnail-Refresh.png"));
    drawPreview(folder + QStringLiteral("PresetPreview.jpg"));
    return 0;
}
