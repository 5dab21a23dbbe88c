#include "ui/print/PrintLayout.h"

#include <QPainter>
#include <QPen>
#include <QPrinter>

#include <algorithm>

bool PrintCell::operator<(const PrintCell& other) const
{
    if (isCaption != other.isCaption)
        return !isCaption;
    return image < other.image;
}

int PrintLayout::numImages() const
{
    if (m_cells.isEmpty())
        return 0;
    int highest = m_cells.first().image;
    for (const PrintCell& cell : m_cells)
        highest = std::max(highest, cell.image);
    return highest + 1;
}

QRect PrintLayout::deviceRect(const QPrinter* printer, const PrintCell& cell)
{
    if (!printer || printer->width() <= 0 || printer->height() <= 0)
        return QRect();
    if (cell.absolute) {
        const double perMM = printer->resolution() / 25.4;
        return QRect(int(cell.rect.x() * perMM), int(cell.rect.y() * perMM), int(cell.rect.width() * perMM),
                     int(cell.rect.height() * perMM));
    }
    const double w = printer->width();
    const double h = printer->height();
    return QRect(int(cell.rect.x() / 1000.0 * w), int(cell.rect.y() / 1000.0 * h), int(cell.rect.width() / 1000.0 * w),
                 int(cell.rect.height() / 1000.0 * h));
}

void PrintLayout::paintCell(QPainter* painter, const QPrinter* printer, const PrintCell& cell)
{
    const QRect rect = deviceRect(printer, cell);
    if (!painter || rect.isNull())
        return;
    const QPen saved = painter->pen();
    QPen pen = saved;
    pen.setColor(cell.isCaption ? Qt::gray : Qt::blue);
    // One device pixel whatever the painter's scale (the preview draws the
    // page's device pixels a tenth their size).
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->drawRect(rect);
    painter->setPen(saved);
}
