#include "library/versions/CropFollowsRotation.h"

#include "options/BaseOptionList.h"

#include <QDebug>
#include <QLineF>

#include <algorithm>
#include <cmath>

namespace CropRotation
{
QTransform rotationInto(const QSize& size, double degrees)
{
    const double radians = degrees * M_PI / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const QTransform rotation(c, s, -s, c, 0.0, 0.0);
    const QRectF box = rotation.map(QPolygonF(QRectF(QPointF(0, 0), QSizeF(size)))).boundingRect();
    const double dx = std::max(0.0, -box.left());
    const double dy = std::max(0.0, -box.top());
    return QTransform(c, s, -s, c, dx, dy);
}

double roomToEdges(const QPolygonF& outline, const QPointF& centre, double ratioX, double ratioY)
{
    double room = 2147483647.0;
    const QLineF diagonals[2] = {QLineF(centre, centre + QPointF(ratioX, ratioY)),
                                 QLineF(centre, centre + QPointF(ratioX, -ratioY))};
    const int corners = outline.size();
    for (const QLineF& diagonal : diagonals) {
        for (int i = 0; i < corners; ++i) {
            const QLineF edge(outline[i], outline[(i + 1) % corners]);
            QPointF meet;
            if (diagonal.intersects(edge, &meet) == QLineF::NoIntersection)
                continue;
            room = std::min(room, QLineF(centre, meet).length());
        }
    }
    return room;
}

namespace
{
double read(const BaseOptionList& list, const char* name)
{
    return list.getDouble(QLatin1String(name));
}

void write(BaseOptionList* change, const char* name, double value)
{
    change->setDouble(QLatin1String(name), 0, value);
}
} // namespace

void apply(const BaseOptionList& settings, BaseOptionList* change, const QSize& imageSize,
           const std::function<QRect()>& currentCrop)
{
    if (!change->contains(QStringLiteral("rotateangle"), 0))
        return;
    const double newAngle = read(*change, "rotateangle");
    const double oldAngle = read(settings, "rotateangle");
    const int style = settings.getInt(QStringLiteral("cropstyle"));
    const double width = read(settings, "cropwidth");
    const double height = read(settings, "cropheight");
    double dpi = read(settings, "cropdpi");
    const double stickyDpi = read(settings, "cropstickydpi");
    QPointF sticky(read(settings, "cropstickyx"), read(settings, "cropstickyy"));

    if (!(width > 0.0) || !(height > 0.0) || imageSize.width() <= 0 || imageSize.height() <= 0) {
        qWarning() << "CropRotation::apply: crop" << width << "x" << height << "on image" << imageSize
                   << "has no area; the crop is left as it is";
        return;
    }

    const QRectF image(QPointF(0, 0), QSizeF(imageSize));
    double x = width;
    double y = height;
    if (dpi < 0.0 && imageSize.width() < imageSize.height()) {
        write(change, "cropwidth", height);
        write(change, "cropheight", width);
        std::swap(x, y);
    }
    const double ratio = x / y;
    if (style != 0 && stickyDpi > x) {
        y = stickyDpi / ratio;
        x = stickyDpi;
    }

    const QTransform toNew = rotationInto(imageSize, newAngle);
    const QPolygonF outline = toNew.map(QPolygonF(image));
    const QRectF bounds = outline.boundingRect();
    const double bw = bounds.width();
    const double bh = bounds.height();

    if (sticky.x() < 0.0) {
        const QRect crop = currentCrop();
        const QPoint middle((crop.left() + crop.right()) / 2, (crop.top() + crop.bottom()) / 2);
        sticky = rotationInto(imageSize, oldAngle).inverted().map(QPointF(middle));
        write(change, "cropstickyx", sticky.x());
        write(change, "cropstickyy", sticky.y());
    }
    const bool inside = sticky.x() >= image.left() && sticky.x() <= image.right()
                        && sticky.y() >= image.top() && sticky.y() <= image.bottom();
    const QPointF centre = toNew.map(inside ? sticky : image.center());

    const double scale = roomToEdges(outline, centre, x, y) / (std::hypot(x, y) / 2.0);

    double cropWidth = 0.0;
    double cropHeight = 0.0;
    if (style == 0) {
        const double wanted = std::max(stickyDpi, dpi >= 0.0 ? dpi : scale);
        double used = wanted;
        if (scale < wanted) {
            used = scale;
            if (stickyDpi < wanted)
                write(change, "cropstickydpi", wanted);
        }
        write(change, "cropdpi", used);
        write(change, "croppercent", x > y ? x * used / bw : y * used / bh);
        cropWidth = x * used;
        cropHeight = y * used;
    } else {
        if (scale < dpi) {
            if (x > stickyDpi)
                write(change, "cropstickydpi", x);
            dpi = scale;
        }
        write(change, "cropdpi", 1.0);
        write(change, "croppercent", 1.0);
        cropWidth = x * dpi;
        cropHeight = y * dpi;
        write(change, "cropwidth", cropWidth);
        write(change, "cropheight", cropHeight);
    }
    write(change, "cropleft", (centre.x() - cropWidth / 2.0) / bw);
    write(change, "croptop", (centre.y() - cropHeight / 2.0) / bh);
    change->setBool(QStringLiteral("cropon"), 0, true);
}
} // namespace CropRotation
