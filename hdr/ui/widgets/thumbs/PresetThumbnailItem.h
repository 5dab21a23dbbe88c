// One preset in the presets list: a framed tile with the preset's rendered
// picture and its name, or a loading animation while the render runs. The
// tile owns the preset's entity, from which the list applies it.
#pragma once

#include <QFont>
#include <QGraphicsObject>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QSharedPointer>
#include <QSize>
#include <QString>

class PresetThumbnailEntity;
class QGraphicsPixmapItem;
class QGraphicsProxyWidget;

class PresetThumbnailItem : public QGraphicsObject
{
    Q_OBJECT
public:
    enum { Type = QGraphicsItem::UserType + 2 };

    explicit PresetThumbnailItem(QSize const& pictureBox);
    ~PresetThumbnailItem() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    virtual QString name() const;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

    // LogicException "item loading has already been enabled".
    void enableItemLoading();
    // LogicException "NO enabled loading item".
    void disableItemLoading();
    bool isLoading() const { return m_loading != nullptr; }
    // Takes `entity`; InvalidArgumentException "null entity given".
    void setEntity(PresetThumbnailEntity* entity);
    PresetThumbnailEntity* entity() const { return m_entity.data(); }

    QGraphicsPixmapItem* picture() const { return m_picture; }
    QGraphicsProxyWidget* loadingIndicator() const { return m_loading; }
    QRect const& textRect() const { return m_textRect; }

private:
    void updateBoundingRects();

    QSize m_box;
    QGraphicsProxyWidget* m_loading = nullptr;
    QGraphicsPixmapItem* m_picture = nullptr;
    QString m_name;
    QFont m_font;
    QRect m_textRect;
    QSharedPointer<PresetThumbnailEntity> m_entity;
    QRectF m_bounds;
};

namespace Private {

struct PresetThumbnailItemConstants
{
    static constexpr int HorizontalBorderDistance = 9;
    static constexpr int VerticalBorderDistance = 9;
    static constexpr int TextItemTopMargin = 4;
};

struct PresetPixmapScaler
{
    // `pixmap` fitted into `box` with its proportions; LogicException "null
    // pixmap given".
    static QPixmap scales(QSize const& box, QPixmap const& pixmap);
};

} // namespace Private
