#include "ui/widgets/thumbs/ThumbnailItems.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QHash>
#include <QMetaObject>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Private {

namespace ThumbnailItemConstants {
const QSize FixThumbnailSize(300, 300);
const QColor NormalThumbnailBackgroundColor(110, 110, 110);
const QColor SelectedThumbnailBackgroundColor(192, 192, 192);
const QColor NormalBorderColor(94, 94, 94);
} // namespace ThumbnailItemConstants

namespace ThumbnailItemGroupConstants {
const QPointF TitleMargin(15, 17);
QFont TitleFont()
{
    QFont font(QStringLiteral("MS Shell Dlg 2"), 10, 75, false);
    return font;
}
const QColor TitleTextColor(165, 165, 165);
const QColor SeparatorLineColor(0, 0, 0);
const QColor ShadowLineColor(47, 47, 47);
} // namespace ThumbnailItemGroupConstants

namespace {
constexpr int kThumbnailPictureSide = 284;
constexpr int kThumbnailCell = 300;

// The tight rectangle of a title in the title font. Every group lays out by
// its title and a regrouping lays out hundreds of groups, whose titles are a
// handful of texts; shaping each anew cost more than moving every photo.
// The rectangles are measured again once the application's fonts change.
QRectF titleRect(QString const& title)
{
    static QHash<QString, QRectF> rects;
    static QMetaObject::Connection watching;
    if (!watching && qGuiApp) {
        rects.clear();
        watching = QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [] { rects.clear(); });
    }
    const auto found = rects.constFind(title);
    if (found != rects.constEnd())
        return *found;
    const QRectF rect = QFontMetricsF(ThumbnailItemGroupConstants::TitleFont()).tightBoundingRect(title);
    if (watching)
        rects.insert(title, rect);
    return rect;
}
} // namespace

QPixmap ThumbnailItemHelper::fitImage(QPixmap const& source)
{
    if (source.isNull())
        throw std::invalid_argument("src pixmap is null");
    const qint64 w = source.width();
    const qint64 h = source.height();
    QSize target;
    if (w > h) {
        if (w < kThumbnailPictureSide + 1)
            return source;
        target = QSize(kThumbnailPictureSide, int(h * kThumbnailPictureSide / w));
    } else {
        if (h < kThumbnailPictureSide + 1)
            return source;
        target = QSize(int(w * kThumbnailPictureSide / h), kThumbnailPictureSide);
    }
    // A sliver (e.g. 10000 x 1) would otherwise scale to an empty pixmap.
    target = target.expandedTo(QSize(1, 1));
    return source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace Private

using namespace Private;

ThumbnailGroupController::~ThumbnailGroupController() = default;
ThumbnailItemLayout::~ThumbnailItemLayout() = default;

// ---- ThumbnailItem ----

ThumbnailItem::ThumbnailItem(ThumbnailItemGroup* group) : QGraphicsObject(nullptr), m_pixmapItem(new QGraphicsPixmapItem(this))
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setEnabled(true);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 0);
    m_pixmapItem->setGraphicsEffect(shadow);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemIsMovable, false);
    setFlag(QGraphicsItem::ItemIsFocusable, false);
    // Above the groups, whose title lines lie beside and under the photos.
    setZValue(1);
    if (group)
        group->quickAddThumbnails({this});
}

ThumbnailItem::~ThumbnailItem()
{
    if (m_group)
        m_group->m_items.removeAll(this);
}

void ThumbnailItem::setThumbnailImage(HDRThumbnailImage const& image)
{
    m_image = image;
    const QPixmap fitted = ThumbnailItemHelper::fitImage(QPixmap::fromImage(image.image()));
    m_pixmapItem->setPixmap(fitted);
    m_pixmapItem->setPos((kThumbnailPictureSide - fitted.width()) / 2 + ThumbnailItemConstants::HorizontalBorderDistance,
                         (kThumbnailPictureSide - fitted.height()) / 2 + ThumbnailItemConstants::VerticalBorderDistance);
}

QDateTime ThumbnailItem::dateTime() const
{
    return m_image.dateTimeValue();
}

bool ThumbnailItem::hasDateTime() const
{
    return m_image.dateTimeValue().isValid();
}

QRectF ThumbnailItem::boundingRect() const
{
    return QRectF(0, 0, kThumbnailCell, kThumbnailCell);
}

void ThumbnailItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    painter->save();
    painter->setBrush(isSelected() || hasFocus() ? ThumbnailItemConstants::SelectedThumbnailBackgroundColor
                                                 : ThumbnailItemConstants::NormalThumbnailBackgroundColor);
    painter->setPen(ThumbnailItemConstants::NormalBorderColor);
    painter->drawRect(QRectF(0, 0, kThumbnailCell, kThumbnailCell));
    painter->restore();
}

// ---- ThumbnailItemGroup ----

ThumbnailItemGroup::ThumbnailItemGroup(QString const& title) : m_title(title)
{
    // Its moves carry its photos (itemChange).
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
}

ThumbnailItemGroup::~ThumbnailItemGroup()
{
    const QList<ThumbnailItem*> held = m_items;
    m_items.clear();
    for (ThumbnailItem* item : held) {
        item->m_group = nullptr;
        delete item;
    }
}

QVariant ThumbnailItemGroup::itemChange(GraphicsItemChange change, QVariant const& value)
{
    if (change == ItemPositionHasChanged) {
        const QPointF delta = pos() - m_placedAt;
        m_placedAt = pos();
        if (m_placed && !delta.isNull())
            for (ThumbnailItem* item : m_items)
                item->setPos(item->pos() + delta);
    } else if (change == ItemSceneHasChanged) {
        QGraphicsScene* now = scene();
        for (ThumbnailItem* item : m_items) {
            if (item->scene() == now)
                continue;
            if (item->scene())
                item->scene()->removeItem(item);
            if (now)
                now->addItem(item);
        }
    }
    return QGraphicsObject::itemChange(change, value);
}

void ThumbnailItemGroup::adopt(ThumbnailItem* item)
{
    if (item->m_group && item->m_group != this) {
        item->m_group->m_items.removeAll(item);
        item->m_group->membershipChanged();
    }
    item->m_group = this;
    QGraphicsScene* mine = scene();
    if (item->scene() != mine) {
        if (item->scene())
            item->scene()->removeItem(item);
        if (mine)
            mine->addItem(item);
    }
}

void ThumbnailItemGroup::place(ThumbnailItem* item, QPointF const& at) const
{
    item->setPos(pos() + at);
}

void ThumbnailItemGroup::membershipChanged()
{
    m_placed = false;
}

QRectF ThumbnailItemGroup::boundingRect() const
{
    return m_geometry;
}

int ThumbnailItemGroup::count() const
{
    return m_items.size();
}

unsigned int ThumbnailItemGroup::spacing() const
{
    return 0;
}

QRectF ThumbnailItemGroup::geometry() const
{
    return m_geometry;
}

QRectF ThumbnailItemGroup::itemsGeometry() const
{
    return m_itemsGeometry;
}

qreal ThumbnailItemGroup::titleBottom() const
{
    return titleRect(m_title).height() + ThumbnailItemGroupConstants::TitleMargin.y();
}

int ThumbnailItemGroup::calculateGroupColumn() const
{
    const qreal pitch = kThumbnailCell + spacing();
    const int columns = int(std::trunc((m_geometry.width() + spacing()) / pitch));
    return columns == 0 ? 1 : columns;
}

void ThumbnailItemGroup::updateItemsBoundingRect(QPointF const& origin, unsigned int n, unsigned int columns)
{
    if (n == 0) {
        m_itemsGeometry = QRectF(origin, QSizeF(-1, -1));
        return;
    }
    m_itemsGeometry = QRectF(origin, QSizeF(qreal(columns) * kThumbnailCell, qreal((n - 1) / columns + 1) * kThumbnailCell));
}

void ThumbnailItemGroup::setGroupWidth(qreal width)
{
    if (width == m_geometry.width())
        return;
    prepareGeometryChange();
    m_geometry.setWidth(width);
}

void ThumbnailItemGroup::setGroupHeight(qreal height)
{
    if (height == m_geometry.height())
        return;
    prepareGeometryChange();
    m_geometry.setHeight(height);
}

void ThumbnailItemGroup::relayout()
{
    const int columns = std::max(1, calculateGroupColumn());
    const qreal top = titleBottom();
    const qreal pitch = kThumbnailCell + spacing();
    for (int i = 0; i < m_items.size(); ++i)
        place(m_items.at(i), QPointF((i % columns) * pitch, qreal(kThumbnailCell) * (i / columns) + top));
    m_placed = true;
    const int n = m_items.size();
    updateItemsBoundingRect(QPointF(0, top), unsigned(n), unsigned(columns));
    m_rowCount = n == 0 ? 0 : (n - 1) / columns + 1;
    setGroupHeight(top + m_itemsGeometry.height());
}

void ThumbnailItemGroup::notifyVisualizedRectChanged()
{
    if (!m_controller)
        throw std::logic_error("controller NOT attached");
    const int MinWidth = kThumbnailCell;
    int width = int(m_controller->visualizedBoundingRect().width());
    if (!m_items.isEmpty())
        width = std::max(width, MinWidth);
    setGroupWidth(width);
}

bool ThumbnailItemGroup::needRelayout() const
{
    if (m_items.isEmpty())
        return false;
    const int r = int(m_itemsGeometry.x() + m_itemsGeometry.width());
    if (m_geometry.width() - r >= kThumbnailCell + spacing() && m_rowCount != 1)
        return true;
    return r > m_geometry.width();
}

void ThumbnailItemGroup::addThumbnailItemToGroup(ThumbnailItem* item)
{
    if (!item)
        throw std::logic_error("null item given");
    if (m_items.contains(item))
        throw std::logic_error("already attached item append to group");
    adopt(item);
    m_items.append(item);
    if (!m_controller)
        return;
    notifyVisualizedRectChanged();
    const int columns = std::max(1, calculateGroupColumn());
    const qreal top = titleBottom();
    const int n = m_items.size();
    bool newRow = false;
    if (n == 1) {
        // The first photo opens the first row: the scene must reach past it
        // too, or the photo lies outside the scroll range and select-all.
        place(item, QPointF(0, top));
        m_rowCount = 1;
        newRow = true;
    } else {
        ThumbnailItem* previous = m_items.at(n - 2);
        const QRectF p(previous->pos() - pos(), previous->boundingRect().size());
        if (n % columns == 1 || columns == 1) {
            place(item, QPointF(0, p.y() + p.height()));
            ++m_rowCount;
            newRow = true;
        } else {
            place(item, QPointF(p.x() + p.width() + spacing(), p.y()));
        }
    }
    updateItemsBoundingRect(QPointF(0, top), unsigned(n), unsigned(columns));
    setGroupHeight(top + m_itemsGeometry.height());
    if (newRow)
        m_controller->updateGroupsGeometryAfter(this);
}

void ThumbnailItemGroup::removeThumbnailItemFromGroup(ThumbnailItem* item)
{
    if (!item)
        throw std::logic_error("null item given");
    if (!m_items.contains(item))
        throw std::logic_error("no attached item removed from group");
    if (QGraphicsScene* s = scene())
        s->removeItem(item);
    m_items.removeAll(item);
    item->m_group = nullptr;
    if (!m_controller)
        return;
    notifyVisualizedRectChanged();
    const int columns = std::max(1, calculateGroupColumn());
    const int n = m_items.size();
    if (n == 0) {
        m_itemsGeometry = QRectF();
        setGroupHeight(titleBottom());
        m_rowCount = 0;
    } else if (n % columns != 0) {
        relayout();
        return;
    } else {
        relayout();
    }
    m_controller->updateGroupsGeometryAfter(this);
}

void ThumbnailItemGroup::quickAddThumbnails(QList<ThumbnailItem*> const& items)
{
    for (ThumbnailItem* item : items)
        adopt(item);
    m_items.append(items);
    membershipChanged();
}

void ThumbnailItemGroup::quickRemoveThumbnails(QList<ThumbnailItem*> const& items)
{
    for (ThumbnailItem* item : items) {
        m_items.removeAll(item);
        if (item->m_group == this)
            item->m_group = nullptr;
        delete item;
    }
}

void ThumbnailItemGroup::resetGeometryKeepingTitle()
{
    m_itemsGeometry = QRectF();
    setGroupHeight(titleBottom());
    m_rowCount = 0;
}

QList<ThumbnailItem*> ThumbnailItemGroup::clear()
{
    const QList<ThumbnailItem*> taken = m_items;
    // Detached photos stay in the scene the group is in.
    for (ThumbnailItem* item : taken)
        item->m_group = nullptr;
    m_items.clear();
    resetGeometryKeepingTitle();
    return taken;
}

void ThumbnailItemGroup::reset()
{
    const QList<ThumbnailItem*> gone = m_items;
    m_items.clear();
    for (ThumbnailItem* item : gone) {
        item->m_group = nullptr;
        delete item;
    }
    resetGeometryKeepingTitle();
}

void ThumbnailItemGroup::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    m_title = QStringLiteral("( %0 )").arg(m_items.size());
    painter->save();
    const QFont font = ThumbnailItemGroupConstants::TitleFont();
    painter->setFont(font);
    const QRectF R = titleRect(m_title).translated(ThumbnailItemGroupConstants::TitleMargin);
    painter->setPen(ThumbnailItemGroupConstants::TitleTextColor);
    painter->drawText(R, Qt::AlignCenter, m_title);
    const int m = (int(R.top()) + int(R.bottom())) / 2;
    const qreal x0 = 30 + R.width();
    const qreal right = m_geometry.width();
    painter->setPen(ThumbnailItemGroupConstants::SeparatorLineColor);
    painter->drawLine(QPointF(x0, m - 1), QPointF(right, m - 1));
    painter->setPen(ThumbnailItemGroupConstants::ShadowLineColor);
    painter->drawLine(QPointF(x0, m), QPointF(right, m));
    painter->restore();
}
