#include "GridWindowPixels.h"

#include "UiTestSupport.h"

#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"

#include <QDir>
#include <QImage>
#include <QLatin1String>
#include <QPixmap>
#include <QPoint>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace gridtest {

int differingFromFreshPaint(ThumbView& view, const QRect& masked, const char* shot)
{
    QWidget* window = view.window();
    const QPoint origin = view.viewport()->mapTo(window, QPoint(0, 0));
    const QImage shown = window->screen()
                             ->grabWindow(window->winId(), origin.x(), origin.y(), view.viewport()->width(),
                                          view.viewport()->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    ThumbView::setUnseenFramesSkipped(false);
    ThumbItem::setLookCacheEnabled(false);
    const QImage fresh = uitest::paintedOver(*view.viewport(), Qt::magenta);
    ThumbItem::setLookCacheEnabled(true);
    ThumbView::setUnseenFramesSkipped(true);
    if (shown.size() != fresh.size())
        return shown.width() * shown.height() + 1;
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += !masked.contains(x, y) && shown.pixel(x, y) != fresh.pixel(x, y) ? 1 : 0;
    if (differing != 0) {
        const QDir folder(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
        folder.mkpath(QStringLiteral("."));
        shown.save(folder.filePath(QLatin1String(shot) + QStringLiteral("-window.png")));
        fresh.save(folder.filePath(QLatin1String(shot) + QStringLiteral("-fresh.png")));
    }
    return differing;
}

} // namespace gridtest
