#include "filters/retouch/RedeyeTrack.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// A field of a stored entry: text that is not a number, or a number that
// is not finite, counts as 0 (outside input must not turn into spots at
// infinity).
double redeyeTrackField(const QString& text, bool& read)
{
    const double value = text.toDouble(&read);
    if (!read || !std::isfinite(value)) {
        read = false;
        return 0.0;
    }
    return value;
}

double redeyeFinite(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

RedeyeRect RedeyeRect::at(double x, double y, float radius)
{
    RedeyeRect spot;
    spot.x = x;
    spot.y = y;
    spot.radius = radius;
    const int side = int(2.0f * radius);
    spot.rect = QRect(int(x - radius), int(y - radius), side, side);
    return spot;
}

QString RedeyeRect::toTrackString(QSize size) const
{
    const float r = radius / float(size.width());
    const double cx = x / size.width();
    const double cy = y / size.height();
    return QStringLiteral("%1,%2,%3;")
        .arg(double(std::isfinite(r) ? r : 0.0f), 0, 'g', 6)
        .arg(redeyeFinite(cx), 0, 'g', 6)
        .arg(redeyeFinite(cy), 0, 'g', 6);
}

void RedeyeTrackTrans::transToRedeyeRect(QList<RedeyeRect>& rects) const
{
    const int w = m_size.width(), h = m_size.height();
    if (w <= 0 || h <= 0)
        return;
    const QRect image(0, 0, w, h);
    for (const QString& part : m_text.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char(','));
        if (fields.size() != 3)
            continue;
        bool okX = false, okY = false, okR = false;
        const float x = fields[1].toFloat(&okX);
        const float y = fields[2].toFloat(&okY);
        const float r = fields[0].toFloat(&okR);
        if (!okX || !okY || !okR || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r))
            continue;
        const float radius = std::clamp(float(w) * r, 1.0f, std::max(1.0f, float(w) / 8.0f));
        const RedeyeRect spot = RedeyeRect::at(double(x) * w, double(y) * h, radius);
        if (std::abs(spot.x) > 4.0 * w + spot.radius || std::abs(spot.y) > 4.0 * h + spot.radius)
            continue;
        if (!spot.rect.intersects(image))
            continue;
        rects.append(spot);
    }
}

void RedeyeTrackTrans::transToNewTrack(QSize newSize, QString& out)
{
    out.clear();
    const int w = m_size.width(), h = m_size.height();
    if (w <= 0 || h <= 0 || newSize.width() <= 0 || newSize.height() <= 0)
        return;
    for (const QString& part : m_text.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (fields.size() != 3)
            continue;
        bool read = false;
        const double x = redeyeTrackField(fields[1], read);
        const double y = read ? redeyeTrackField(fields[2], read) : 0.0;
        bool readR = false;
        const double r = redeyeTrackField(fields[0], readR);
        float radius = float(w) * float(r);
        if (!std::isfinite(radius))
            radius = 0.0f;
        RedeyeRect spot = RedeyeRect::at(x * w, y * h, radius);
        transRect(spot);
        out += spot.toTrackString(newSize);
    }
}

void RedeyeTrackTrans::transRect(RedeyeRect&) {}

void RedeyeTrackTransForCrop::transRect(RedeyeRect& spot)
{
    spot.x -= m_crop.left();
    spot.y -= m_crop.top();
}

void RedeyeTrackTransForStra::transRect(RedeyeRect& spot)
{
    const QPointF moved = m_transform.map(QPointF(spot.x, spot.y));
    spot.x = moved.x();
    spot.y = moved.y();
}
