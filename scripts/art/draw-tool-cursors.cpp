// Draws the cursors of the fine-tune step's retouch tools (hdr/app/resources/
// images/) from simple shapes: black outlines with a white halo, so each
// shows on light and dark pixels. The clone brush's points at its left edge
// middle (its hot spot is (0, 16)); the others are centred. With a second
// folder it also writes the makeover panel's button icons there, the same
// drawings under the buttons' names, and the tool panels' and the control
// panel's button icons.
//
//   g++ -std=c++17 -fPIC draw-tool-cursors.cpp $(pkg-config --cflags --libs Qt5Gui) -o draw-tool-cursors
//   QT_QPA_PLATFORM=offscreen ./draw-tool-cursors ../../hdr/app/resources/images ../../hdr/ui/resources/images
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace {

// The path twice: a wide white halo, then the black outline.
void haloed(QPainter& p, QPainterPath const& path, bool fillWhite = false)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 230), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    if (fillWhite)
        p.fillPath(path, QColor(255, 255, 255, 200));
    p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// The second folder, for the button icons; empty for none.
QString& iconFolder()
{
    static QString folder;
    return folder;
}

void save(QString const& folder, const char* name, std::function<void(QPainter&)> const& draw,
          const char* iconName = nullptr)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    const QString path = folder + "/" + name;
    if (!image.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    if (iconName && !iconFolder().isEmpty()) {
        const QString icon = iconFolder() + "/" + iconName;
        if (!image.save(icon))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(icon));
    }
}

QPainterPath crossHair(double r)
{
    QPainterPath path;
    path.moveTo(16 - r, 16);
    path.lineTo(16 + r, 16);
    path.moveTo(16, 16 - r);
    path.lineTo(16, 16 + r);
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    if (argc > 2)
        iconFolder() = QString::fromLocal8Bit(argv[2]);

    save(folder, "CloneBrush.png", [](QPainter& p) {
        // A stamp lying on its side, its face at the left edge.
        QPainterPath stamp;
        stamp.addRect(1.5, 9.5, 4, 13);
        stamp.addRect(5.5, 13.5, 10, 5);
        stamp.addRoundedRect(15.5, 10.5, 12, 11, 4, 4);
        haloed(p, stamp, true);
        QPainterPath tip;
        tip.moveTo(0.5, 16);
        tip.lineTo(3.5, 16);
        haloed(p, tip);
    });
    save(folder, "RedeyeCursor.png", [](QPainter& p) {
        QPainterPath eye;
        eye.moveTo(4, 16);
        eye.quadTo(16, 5, 28, 16);
        eye.quadTo(16, 27, 4, 16);
        eye.addEllipse(QPointF(16, 16), 4.5, 4.5);
        haloed(p, eye);
        p.setBrush(QColor(200, 0, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(16, 16), 2.0, 2.0);
    });
    save(folder, "BlemishFixerCur.png", [](QPainter& p) {
        QPainterPath path = crossHair(5);
        path.addEllipse(QPointF(16, 16), 11, 11);
        haloed(p, path);
    }, "Blemish_remover.png");
    save(folder, "ThinifyCur.png", [](QPainter& p) {
        // Two arrows pressing toward the centre line.
        QPainterPath path;
        path.moveTo(16, 5);
        path.lineTo(16, 27);
        path.moveTo(3, 16);
        path.lineTo(12, 16);
        path.moveTo(9, 12);
        path.lineTo(12, 16);
        path.lineTo(9, 20);
        path.moveTo(29, 16);
        path.lineTo(20, 16);
        path.moveTo(23, 12);
        path.lineTo(20, 16);
        path.lineTo(23, 20);
        haloed(p, path);
    }, "thinify.png");
    save(folder, "ToothbrushCur.png", [](QPainter& p) {
        QPainterPath handle;
        handle.addRoundedRect(4.5, 17.5, 23, 4, 2, 2);
        QPainterPath bristles;
        for (int x = 6; x <= 14; x += 2) {
            bristles.moveTo(x, 17);
            bristles.lineTo(x, 11);
        }
        haloed(p, handle, true);
        haloed(p, bristles);
        QPainterPath centre = crossHair(2);
        haloed(p, centre);
    }, "ToothBrush.png");
    save(folder, "EyeDropCursor.png", [](QPainter& p) {
        QPainterPath drop;
        drop.moveTo(16, 4);
        drop.cubicTo(22, 13, 25, 17, 25, 20);
        drop.arcTo(7, 11, 18, 18, 0, -180);
        drop.cubicTo(7, 17, 10, 13, 16, 4);
        haloed(p, drop, true);
        haloed(p, crossHair(2));
    }, "EyeDrop.png");
    save(folder, "SuntanBrush.png", [](QPainter& p) {
        QPainterPath sun;
        sun.addEllipse(QPointF(16, 16), 6, 6);
        for (int i = 0; i < 8; ++i) {
            QTransform turn;
            turn.translate(16, 16);
            turn.rotate(45.0 * i);
            sun.moveTo(turn.map(QPointF(9, 0)));
            sun.lineTo(turn.map(QPointF(13, 0)));
        }
        haloed(p, sun, true);
    }, "Suntan.png");
    if (iconFolder().isEmpty())
        return 0;
    // The tool panels' buttons.
    save(iconFolder(), "Save.png", [](QPainter& p) {
        QPainterPath disk;
        disk.addRoundedRect(6.5, 6.5, 19, 19, 2, 2);
        disk.addRect(11.5, 6.5, 9, 6);
        disk.addRect(10.5, 17.5, 11, 8);
        haloed(p, disk, true);
    });
    save(iconFolder(), "Reset.png", [](QPainter& p) {
        QPainterPath turn;
        turn.arcMoveTo(7, 7, 18, 18, 120);
        turn.arcTo(7, 7, 18, 18, 120, 280);
        turn.moveTo(7.5, 9);
        turn.lineTo(9.5, 14.5);
        turn.lineTo(14.5, 11.5);
        haloed(p, turn);
    });
    save(iconFolder(), "Apply.png", [](QPainter& p) {
        QPainterPath tick;
        tick.moveTo(7, 17);
        tick.lineTo(13, 23);
        tick.lineTo(25, 9);
        haloed(p, tick);
    });
    save(iconFolder(), "Straighten.png", [](QPainter& p) {
        QPainterPath level;
        level.addRect(5.5, 12.5, 21, 7);
        level.addEllipse(QPointF(16, 16), 2, 2);
        level.moveTo(4, 24);
        level.lineTo(28, 8);
        haloed(p, level, true);
    });
    save(iconFolder(), "Crop.png", [](QPainter& p) {
        QPainterPath corners;
        corners.moveTo(10, 4);
        corners.lineTo(10, 22);
        corners.lineTo(28, 22);
        corners.moveTo(4, 10);
        corners.lineTo(22, 10);
        corners.lineTo(22, 28);
        haloed(p, corners);
    });
    // The fine-tune control panel's red-eye and makeover tool buttons.
    save(iconFolder(), "RedEye.png", [](QPainter& p) {
        QPainterPath eye;
        eye.moveTo(3, 16);
        eye.quadTo(16, 4, 29, 16);
        eye.quadTo(16, 28, 3, 16);
        eye.addEllipse(QPointF(16, 16), 5, 5);
        haloed(p, eye, true);
        p.setBrush(QColor(210, 20, 20));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(16, 16), 3.0, 3.0);
    });
    save(iconFolder(), "Makeover.png", [](QPainter& p) {
        // A face with a sparkle beside it.
        QPainterPath face;
        face.addEllipse(QPointF(14, 17), 9, 11);
        face.addEllipse(QPointF(10.5, 14), 1.2, 1.2);
        face.addEllipse(QPointF(17.5, 14), 1.2, 1.2);
        face.moveTo(10, 21);
        face.quadTo(14, 24.5, 18, 21);
        haloed(p, face, true);
        QPainterPath sparkle;
        sparkle.moveTo(26, 3);
        sparkle.lineTo(26, 11);
        sparkle.moveTo(22, 7);
        sparkle.lineTo(30, 7);
        haloed(p, sparkle);
    });
    // The tip library's create buttons, as bitmaps on white.
    auto bitmap = [](QString const& folder, const char* name, std::function<void(QPainter&)> const& draw) {
        QImage image(24, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
        p.end();
        if (!image.save(folder + "/" + name))
            std::fprintf(stderr, "cannot write %s\n", name);
    };
    bitmap(iconFolder(), "TipCreate.bmp", [](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(60, 60, 60));
        p.drawEllipse(QPointF(10, 12), 6, 6);
        p.drawLine(QPointF(19, 4), QPointF(19, 12));
        p.drawLine(QPointF(15, 8), QPointF(23, 8));
    });
    bitmap(iconFolder(), "TipFromSelection.bmp", [](QPainter& p) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawRect(QRectF(3.5, 5.5, 14, 14));
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(QPointF(19, 4), QPointF(19, 12));
        p.drawLine(QPointF(15, 8), QPointF(23, 8));
    });
    // The clone panel's buttons and the grooves of its drop-down sliders.
    save(iconFolder(), "Clone.png", [](QPainter& p) {
        QPainterPath stamp;
        stamp.addRoundedRect(9.5, 4.5, 13, 10, 4, 4);
        stamp.addRect(13.5, 14.5, 5, 6);
        stamp.addRect(6.5, 20.5, 19, 6);
        haloed(p, stamp, true);
    });
    save(iconFolder(), "Round.png", [](QPainter& p) {
        QPainterPath round;
        round.addEllipse(QPointF(16, 16), 8, 8);
        haloed(p, round, true);
    });
    save(iconFolder(), "Square.png", [](QPainter& p) {
        QPainterPath square;
        square.addRect(8.5, 8.5, 15, 15);
        haloed(p, square, true);
    });
    save(iconFolder(), "NewStroke.png", [](QPainter& p) {
        QPainterPath stroke;
        stroke.moveTo(5, 24);
        stroke.cubicTo(10, 6, 20, 26, 27, 8);
        haloed(p, stroke);
    });
    auto groove = [](QString const& folder, const char* name, int width, std::function<void(QPainter&, int)> const& draw) {
        QImage image(width, 14, QImage::Format_RGB32);
        image.fill(QColor(230, 230, 230));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, width);
        p.end();
        if (!image.save(folder + "/" + name))
            std::fprintf(stderr, "cannot write %s\n", name);
    };
    groove(iconFolder(), "brushsize.bmp", 130, [](QPainter& p, int w) {
        QPolygonF wedge;
        wedge << QPointF(2, 7) << QPointF(w - 2, 1) << QPointF(w - 2, 13);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        p.drawPolygon(wedge);
    });
    groove(iconFolder(), "brushhardness.bmp", 102, [](QPainter& p, int w) {
        for (int x = 0; x < w; x += 12) {
            QRadialGradient soft(QPointF(x + 6, 7), 6);
            soft.setColorAt(0, Qt::black);
            soft.setColorAt(qBound(0.05, double(x) / w, 0.95), Qt::black);
            soft.setColorAt(1, QColor(230, 230, 230));
            p.setPen(Qt::NoPen);
            p.setBrush(soft);
            p.drawEllipse(QPointF(x + 6, 7), 6, 6);
        }
    });
    groove(iconFolder(), "brushopacity.bmp", 102, [](QPainter& p, int w) {
        QLinearGradient ramp(0, 0, w, 0);
        ramp.setColorAt(0, QColor(230, 230, 230));
        ramp.setColorAt(1, Qt::black);
        p.fillRect(QRect(0, 2, w, 10), ramp);
    });
    groove(iconFolder(), "brushstep.bmp", 102, [](QPainter& p, int w) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        int gap = 3;
        for (double x = 3; x < w - 3; x += gap, gap += 1)
            p.drawEllipse(QPointF(x, 7), 2, 2);
    });
    groove(iconFolder(), "brushdensity.bmp", 102, [](QPainter& p, int w) {
        p.setPen(QColor(40, 40, 40));
        unsigned seed = 7;
        for (int x = 0; x < w; ++x)
            for (int y = 1; y < 13; ++y) {
                seed = seed * 1103515245u + 12345u;
                if (int((seed >> 16) % unsigned(w)) < x)
                    p.drawPoint(x, y);
            }
    });
    groove(iconFolder(), "brushthickness.bmp", 102, [](QPainter& p, int w) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        for (int x = 4; x < w - 4; x += 12)
            p.drawEllipse(QPointF(x + 4, 7), 1 + 4.0 * x / w, 5);
    });
    groove(iconFolder(), "brushrotation.bmp", 102, [](QPainter& p, int w) {
        p.setPen(QPen(QColor(40, 40, 40), 1.5));
        for (int x = 6; x < w - 4; x += 12) {
            QTransform turn;
            turn.translate(x, 7);
            turn.rotate(180.0 * x / w);
            p.drawLine(turn.map(QPointF(-5, 0)), turn.map(QPointF(5, 0)));
        }
    });
    return 0;
}
