// Draws the three start-up pictures of ZandrelPro (resources/images/
// SplashScreen*.png) from simple shapes and text. The texts the program
// draws on them (version, status) go at fixed offsets per picture; the
// pictures leave that band free.
//
//   g++ -std=c++17 -fPIC draw-splash.cpp $(pkg-config --cflags --libs Qt5Gui) -o draw-splash
//   QT_QPA_PLATFORM=offscreen ./draw-splash ../../resources/images
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

struct SplashSize
{
    const char* file;
    int width;
    int height;
    int textLeft; // where the program's text lines start
    int textTop;
};

void drawSplash(const SplashSize& size, const QString& folder)
{
    QImage image(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double unit = size.height / 420.0;

    // A rounded dark card; the corners stay transparent (the window's mask).
    const QRectF card(0.5, 0.5, size.width - 1.0, size.height - 1.0);
    QLinearGradient back(0, 0, 0, size.height);
    back.setColorAt(0.0, QColor(0x2b, 0x2e, 0x33));
    back.setColorAt(1.0, QColor(0x14, 0x15, 0x18));
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, 14 * unit, 14 * unit);
    p.fillPath(cardPath, back);
    p.setPen(QPen(QColor(0x4a, 0x4f, 0x57), 1.0));
    p.drawPath(cardPath);

    // Soft light behind the mark.
    const QPointF centre(size.width * 0.5, size.height * 0.36);
    QRadialGradient glow(centre, 170 * unit);
    glow.setColorAt(0.0, QColor(0x2a, 0x8c, 0xd8, 90));
    glow.setColorAt(1.0, QColor(0x2a, 0x8c, 0xd8, 0));
    p.fillRect(image.rect(), glow);

    // The mark: a blue ring holding a "Z" of three strokes, with six
    // aperture blades suggested by short arcs inside the ring.
    const double radius = 62 * unit;
    p.setPen(QPen(QColor(0x29, 0x9b, 0xf0), 11 * unit, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(0x1b, 0x1d, 0x21));
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(QColor(0x3a, 0x40, 0x48), 3 * unit));
    for (int blade = 0; blade < 6; ++blade)
        p.drawArc(QRectF(centre.x() - radius * 0.78, centre.y() - radius * 0.78, radius * 1.56, radius * 1.56),
                  blade * 60 * 16 + 8 * 16, 40 * 16);
    const double z = radius * 0.46;
    QPainterPath zPath;
    zPath.moveTo(centre.x() - z, centre.y() - z);
    zPath.lineTo(centre.x() + z, centre.y() - z);
    zPath.lineTo(centre.x() - z, centre.y() + z);
    zPath.lineTo(centre.x() + z, centre.y() + z);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xf2, 0xf4, 0xf7), 12 * unit, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(zPath);

    // Name and line.
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(int(40 * unit));
    title.setWeight(QFont::Light);
    p.setFont(title);
    p.setPen(QColor(0xf2, 0xf4, 0xf7));
    const QRectF titleBox(0, centre.y() + radius + 14 * unit, size.width, 50 * unit);
    p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Zandrel Pro"));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(int(14 * unit));
    p.setFont(line);
    p.setPen(QColor(0x8e, 0x96, 0xa0));
    p.drawText(QRectF(0, titleBox.bottom(), size.width, 22 * unit), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("RAW photo workflow"));

    // A thin rule above the band of the program's texts.
    p.setPen(QPen(QColor(0x3a, 0x40, 0x48), 1.0));
    p.drawLine(QPointF(size.textLeft, size.textTop - 8), QPointF(size.width - size.textLeft, size.textTop - 8));
    p.end();

    const QString path = folder + QLatin1Char('/') + QLatin1String(size.file);
    if (!image.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Text offsets of the program per picture: left = a + 207, top = b + 248.
    const SplashSize sizes[] = {
        {"SplashScreen.png", 600, 420, -145 + 207, 90 + 248},
        {"SplashScreenLarge1080.png", 680, 600, -115 + 207, 260 + 248},
        {"SplashScreenLarge2560.png", 860, 840, -85 + 207, 490 + 248},
    };
    for (const SplashSize& size : sizes)
        drawSplash(size, folder);
    return 0;
}
