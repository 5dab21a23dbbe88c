// The cells and groups of the batch tray: one fixed-size cell per photo, and
// titled groups that lay their cells out in rows across the width the scene
// shows and tell the scene when their height changed.
//
// A photo is a top-level item of the group's scene, not a child item of its
// group: regrouping moves every photo to another group, and re-parenting a
// graphics item costs far more than moving it. The group places its photos
// at its own position plus their place in the group (positions below are in
// the group's coordinates), carries them when it moves, takes them into and
// out of its scene, and deletes those it still holds when it is deleted.
#pragma once

#include "app/images/HDRPreviewImage.h"
#include "app/scene/sources/GroupEngine.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QGraphicsObject>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVariant>

class QGraphicsPixmapItem;
class ThumbnailItemGroup;

namespace Private {

namespace ThumbnailItemConstants {
extern const QSize FixThumbnailSize;
constexpr int HorizontalBorderDistance = 8;
constexpr int VerticalBorderDistance = 8;
extern const QColor NormalThumbnailBackgroundColor;
extern const QColor SelectedThumbnailBackgroundColor;
extern const QColor NormalBorderColor;
} // namespace ThumbnailItemConstants

namespace ThumbnailItemGroupConstants {
extern const QPointF TitleMargin;
QFont TitleFont();
extern const QColor TitleTextColor;
extern const QColor SeparatorLineColor;
extern const QColor ShadowLineColor;
} // namespace ThumbnailItemGroupConstants

class ThumbnailItemHelper
{
public:
    // Fits the picture into the 284 x 284 picture area; throws
    // std::invalid_argument for a null pixmap.
    static QPixmap fitImage(QPixmap const& source);
};

} // namespace Private

// What a group sees of the scene that stacks the groups.
class ThumbnailGroupController : public GroupEngine
{
public:
    virtual ~ThumbnailGroupController();
    virtual void rearrange() = 0;
    virtual void updateGroupsGeometryAfter(ThumbnailItemGroup* group) = 0;
    virtual QRectF visualizedBoundingRect() const = 0;
    virtual ThumbnailItemGroup* groupAt(int index) const = 0;
    virtual void addGroup(ThumbnailItemGroup* group) = 0;
    virtual void removeGroup(ThumbnailItemGroup* group) = 0;
};

class ThumbnailItem : public QGraphicsObject
{
    Q_OBJECT
public:
    enum { Type = QGraphicsItem::UserType + 1 };

    // With a group given, the photo joins it (no layout).
    explicit ThumbnailItem(ThumbnailItemGroup* group);
    ~ThumbnailItem() override;

    // The group that holds the photo; none while it is being regrouped.
    ThumbnailItemGroup* group() const { return m_group; }

    void setThumbnailImage(HDRThumbnailImage const& image);
    HDRThumbnailImage const& thumbnailImage() const { return m_image; }
    QGraphicsPixmapItem* pixmapItem() const { return m_pixmapItem; }
    QDateTime dateTime() const;
    bool hasDateTime() const;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

private:
    friend class ThumbnailItemGroup;

    HDRThumbnailImage m_image;
    QGraphicsPixmapItem* m_pixmapItem;
    ThumbnailItemGroup* m_group = nullptr;
};

class ThumbnailItemLayout
{
public:
    virtual ~ThumbnailItemLayout();
    virtual int count() const = 0;
    virtual unsigned int spacing() const = 0;
    virtual QRectF geometry() const = 0;
    virtual QRectF itemsGeometry() const = 0;
    virtual bool needRelayout() const = 0;
    virtual void relayout() = 0;
    virtual void notifyVisualizedRectChanged() = 0;
};

class ThumbnailItemGroup : public QGraphicsObject, public ThumbnailItemLayout
{
    Q_OBJECT
public:
    enum { Type = QGraphicsItem::UserType + 2 };

    explicit ThumbnailItemGroup(QString const& title);
    ~ThumbnailItemGroup() override;

    void setController(ThumbnailGroupController* controller) { m_controller = controller; }
    ThumbnailGroupController* controller() const { return m_controller; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;
    int type() const override { return Type; }
    int count() const override;
    unsigned int spacing() const override;
    QRectF geometry() const override;
    QRectF itemsGeometry() const override;
    void relayout() override;
    // Takes the scene's width; throws std::logic_error without a controller.
    void notifyVisualizedRectChanged() override;
    bool needRelayout() const override;

    qreal titleBottom() const;
    int calculateGroupColumn() const;
    void updateItemsBoundingRect(QPointF const& origin, unsigned int count, unsigned int columns);

    // Throw std::logic_error on a null, duplicate or foreign item.
    void addThumbnailItemToGroup(ThumbnailItem* item);
    void removeThumbnailItemFromGroup(ThumbnailItem* item);
    // Membership only; the caller lays out once afterwards.
    void quickAddThumbnails(QList<ThumbnailItem*> const& items);
    void quickRemoveThumbnails(QList<ThumbnailItem*> const& items);

    // Detaches and returns the photos.
    QList<ThumbnailItem*> clear();
    // Deletes the photos.
    void reset();

    QList<ThumbnailItem*> const& items() const { return m_items; }
    int rowCount() const { return m_rowCount; }
    QString const& title() const { return m_title; }

protected:
    QVariant itemChange(GraphicsItemChange change, QVariant const& value) override;

private:
    friend class ThumbnailItem;

    void setGroupWidth(qreal width);
    void setGroupHeight(qreal height);
    void resetGeometryKeepingTitle();
    // Makes the photo this group's, in this group's scene.
    void adopt(ThumbnailItem* item);
    // Puts a photo at a place in the group.
    void place(ThumbnailItem* item, QPointF const& at) const;
    // Marks the photos' places stale until the next layout.
    void membershipChanged();

    ThumbnailGroupController* m_controller = nullptr;
    int m_rowCount = 0;
    QList<ThumbnailItem*> m_items;
    QRectF m_itemsGeometry;
    QRectF m_geometry;
    QString m_title;
    // Where the group stood after its last move: a move carries the photos
    // by the difference.
    QPointF m_placedAt;
    // Whether the photos stand where the layout put them: a group whose
    // photos changed without a layout does not carry them when it moves, as
    // the next layout places them anyway.
    bool m_placed = true;
};
