#include "ui/viewer/display/UndecodableMark.h"

#include "library/versions/ImageMasterAsset.h"
#include "ui/browser/grid/ThumbController.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QWidget>

#include <algorithm>

bool UndecodableMark::shows(const ImageMasterAsset* master)
{
    return master && master->fileExists.load() && master->imageUndecodable.load();
}

QString UndecodableMark::text()
{
    return QCoreApplication::translate("UndecodableMark", "The image of this photo cannot be decoded");
}

void UndecodableMark::draw(QPainter& painter, const QRectF& area, const QWidget& widget)
{
    if (area.width() < 1.0 || area.height() < 1.0)
        return;
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QFont font = widget.font();
    font.setPointSizeF(std::max(font.pointSizeF(), 11.0));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString line = text();
    const int gap = metrics.height() / 2;
    // On a small canvas the mark shrinks before it leaves the image's place.
    const double side = std::min<double>(kMarkSide, std::max(16.0, area.height() - 2 * metrics.height() - 3 * gap));
    const double lineWidth = metrics.horizontalAdvance(line);
    const double width = std::max(side, lineWidth) + 2 * gap;
    const double height = side + metrics.height() + 3 * gap;
    const QRectF panel(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
    // A dark backing keeps the mark and its line readable over any picture.
    QPainterPath backing;
    backing.addRoundedRect(panel, gap, gap);
    painter.fillPath(backing, QColor(0, 0, 0, 170));
    const QRectF markRect(panel.center().x() - side / 2, panel.top() + gap, side, side);
    if (QSvgRenderer* renderer = SvgRenderCache::instance()->rendererFile(QStringLiteral("undecodable.svg"));
        renderer && renderer->isValid())
        renderer->render(&painter, markRect);
    painter.setPen(QColor(Qt::white));
    painter.drawText(QRectF(panel.left(), markRect.bottom() + gap, panel.width(), metrics.height()),
                     Qt::AlignCenter, line);
    painter.restore();
}
