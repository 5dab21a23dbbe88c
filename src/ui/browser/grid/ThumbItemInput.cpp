// A thumbnail cell's hovering, clicks, drags and context menu.
#include "ui/browser/grid/ThumbItemPrivate.h"

#include <QGraphicsScene>

bool ThumbItem::isHovered() const
{
    std::unique_lock<std::mutex> locker(d->mutex);
    return d->hovered;
}

int ThumbItem::clickableFeatureAt(const QPointF& point) const
{
    if (!d->controller)
        return ThumbController::NoFeature;
    for (ThumbController::Features feature : d->controller->actionFeatures)
        if (d->controller->getRect(const_cast<ThumbItem*>(this), feature).contains(point))
            return feature;
    return ThumbController::NoFeature;
}

namespace {

// The name a hover shows or takes away is centred on its slot at the
// cell's foot and may reach a pixel or two past the cell, into the gap
// before the next row: an update of the cell alone left those pixels as
// they were. The gap between places is two spacings of 2 pixels.
void thumbItemUpdateWithName(ThumbItem* item)
{
    if (QGraphicsScene* scene = item->scene())
        scene->update(item->sceneBoundingRect().adjusted(-4, -4, 4, 4));
    else
        item->update();
}

} // namespace

void ThumbItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    StackItem* stack = nullptr;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        d->hovered = true;
        d->namePixmap = QPixmap();
        stack = d->stackItem;
    }
    if (stack)
        stack->setHover(true);
    thumbItemUpdateWithName(this);
}

void ThumbItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    StackItem* stack = nullptr;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        d->hovered = false;
        stack = d->stackItem;
    }
    if (d->controller)
        d->controller->hoverFeature = ThumbController::NoFeature;
    if (stack)
        stack->setHover(false);
    thumbItemUpdateWithName(this);
}

void ThumbItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    ThumbController* c = d->controller;
    if (!c)
        return;
    const int before = c->hoverFeature;
    c->hoverFeature = ThumbController::NoFeature;
    const QPointF at = event->pos();
    const QRectF image = c->getRect(this, ThumbController::Image);
    const AssetPtr<VersionAsset> shown = version();
    if (!image.contains(at) || !shown)
        return;
    for (ThumbController::Features feature : {ThumbController::Star1, ThumbController::Star2, ThumbController::Star3,
                                              ThumbController::Star4, ThumbController::Star5, ThumbController::Pick,
                                              ThumbController::Label})
        if (c->getRect(this, feature).contains(at))
            c->hoverFeature = feature;
    if (c->hoverFeature != before)
        update();
    // The pointer in the version's pixels, for the pixel readouts.
    {
        AutoUser user;
        if (shown->waitBlock(user) != 0)
            return;
    }
    const AssetPtr<TileStack> stack = shown->tileStack(0);
    if (!stack)
        return;
    const QSize full = stack->size();
    QSize pixmap;
    int rotation = 0;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        pixmap = d->displayPixmap.size();
        rotation = d->autorotate;
    }
    const int a = pixmap.width() - 2;
    const int b = pixmap.height() - 2;
    if (a == 0 || b == 0)
        return;
    const int dx = int(at.x() - int(image.x() + 1 + (image.width() - pixmap.width()) * 0.5));
    const int dy = int(at.y() - int(image.y() + image.height() - pixmap.height() - 2));
    const int W = full.width();
    const int H = full.height();
    QPointF point;
    switch (rotation) {
    case 1:
        point = QPointF(W - dy * W / b, dx * H / a);
        break;
    case 2:
        point = QPointF(W - dx * W / a, H - dy * H / b);
        break;
    case 3:
        point = QPointF(dy * W / b, H - dx * H / a);
        break;
    default:
        point = QPointF(dx * W / a, dy * H / b);
        break;
    }
    Commander::instance()->sendMouseHover(shown->id(), point);
}

void ThumbItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The cell takes every press itself, so the scene never selects it on
    // its own; a press on a badge is the view's to act on.
    bool consumed = false;
    if (event->button() != Qt::RightButton && d->controller) {
        ThumbView* view = d->controller->view;
        for (ThumbController::Features feature : d->controller->actionFeatures)
            if (d->controller->getRect(this, feature).contains(event->pos()))
                consumed = view && view->thumbFeatureSelected(hid(), feature, event);
    }
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        d->featureClicked = consumed;
        if (event->button() == Qt::LeftButton)
            d->pressPos = event->pos();
    }
    event->accept();
}

void ThumbItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    QPixmap pixmap;
    AssetPtr<VersionAsset> dragged;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        if ((event->pos() - d->pressPos).toPoint().manhattanLength() < QApplication::startDragDistance())
            return;
        pixmap = d->displayPixmap.copy();
        dragged = d->version;
    }
    ThumbView* view = d->controller ? d->controller->view : nullptr;
    if (!view)
        return;
    SelectionList* selection = view->selection();
    const int count = selection->visible().size();
    if (count > 1 && !pixmap.isNull()) {
        // How many photos go with the drag, in the corner of its picture.
        QFont font = globals && globals->mainWindow ? globals->mainWindow->font() : QApplication::font();
        font.setPixelSize(std::max(1, pixmap.width() / 6));
        const QString text = QString::number(count);
        const QRect b = QFontMetrics(font).boundingRect(text);
        QRect badge(QPoint(pixmap.width() - 6 - b.width(), pixmap.height() - 6 - b.height()),
                    QPoint(pixmap.width() - 3, pixmap.height() - 3));
        QPainter p(&pixmap);
        p.setFont(font);
        p.fillRect(badge, Qt::lightGray);
        badge.adjust(1, 1, -1, -1);
        p.fillRect(badge, Qt::black);
        badge.adjust(1, 1, -1, -1);
        p.fillRect(badge, Qt::darkGray);
        p.setPen(Qt::black);
        p.drawText(badge.translated(1, 0), 0, text);
        p.setPen(Qt::white);
        p.drawText(badge, 0, text);
    }
    if (!pixmap.isNull()) {
        // Three quarters opaque.
        QImage faded = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&faded);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(faded.rect(), QColor(0, 0, 0, 192));
        p.end();
        pixmap = QPixmap::fromImage(faded);
    }
    auto* drag = new QDrag(view);
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(-12, -12));
    const HID entry = hid();
    if (!selection->contains(entry) || selection->visible().isEmpty()) {
        SelectionList one;
        SelectionRecord record(entry, DbID(), dragged ? dragged->id() : DbID());
        record.flags |= SelectionRecord::Visible;
        one.beginChange();
        one.addItem(record);
        one.endChange();
        drag->setMimeData(new SelectionMime(one));
    } else {
        drag->setMimeData(new SelectionMime(*selection));
    }
    // The drag runs an event loop of its own: nothing of this cell is used
    // after it, since placement may delete the cell meanwhile.
    if (thumbItemRunners().drag) {
        thumbItemRunners().drag(*drag);
        drag->deleteLater();
    } else {
        drag->exec(Qt::CopyAction | Qt::MoveAction);
    }
}

void ThumbItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    const bool open = event->button() == Qt::LeftButton && clickableFeatureAt(event->pos()) == ThumbController::NoFeature;
    std::unique_lock<std::mutex> locker(d->mutex);
    d->openOnRelease = open;
}

void ThumbItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    bool featureClicked;
    bool openOnRelease;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        featureClicked = d->featureClicked;
        openOnRelease = d->openOnRelease;
        d->featureClicked = false;
        d->openOnRelease = false;
    }
    if (event->button() == Qt::RightButton)
        return;
    ThumbView* view = d->controller ? d->controller->view : nullptr;
    if (!featureClicked && view) {
        view->activateThumb(hid(), event->modifiers());
        if (openOnRelease && !view->selection()->visible().isEmpty()) {
            // A double click on the picture shows it alone, fitted.
            if (TarvelMainWindow* main = globals ? globals->mainWindow : nullptr) {
                main->setImageOnlyMode();
                if (QAction* fit = main->action(TarvelMainWindow::ToggleFitAction)) {
                    fit->trigger();
                    fit->trigger();
                }
            }
        }
    }
    event->accept();
}

void ThumbItem::setupMenu(QMenu& menu)
{
    ThumbView* view = d->controller ? d->controller->view : nullptr;
    if (!view)
        return;
    const AssetPtr<VersionAsset> shown = version();
    if (shown)
        view->setContextTarget(shown->id(), hid());
    view->setupVItemMenu(menu);
    view->setupMenu(menu);
    if (hid().catalog() == DbManager::s_tmpDb) {
        TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
        menu.addSeparator();
        for (int id : {TarvelMainWindow::QuickImportAction, TarvelMainWindow::ImportSelectedAction})
            if (QAction* action = main ? main->action(id) : nullptr)
                menu.addAction(action);
    }
}

void ThumbItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    ThumbView* view = d->controller ? d->controller->view : nullptr;
    QMenu menu;
    bool featureClicked;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        featureClicked = d->featureClicked;
        d->featureClicked = false;
    }
    if (!featureClicked && view)
        view->activateThumb(hid(), Qt::NoModifier);
    setupMenu(menu);
    const bool targeted = bool(version());
    // The menu runs an event loop of its own, in which placement may delete
    // this cell: only the view is used after it.
    runMenu(menu, event->screenPos());
    if (targeted && view)
        view->setContextTarget(DbID(), HID());
}
