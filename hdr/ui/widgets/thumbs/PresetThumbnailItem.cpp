#include "ui/widgets/thumbs/PresetThumbnailItem.h"

#include "app/base/HDRException.h"
#include "app/controllers/adjust/PresetThumbnailLoader.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionGraphicsItem>

namespace {

const QColor NormalThumbnailBackgroundColor(62, 62, 62, 255);
const QColor SelectedThumbnailBackgroundColor(110, 110, 110, 255);
const QColor NormalBorderColor(78, 78, 78, 255);
const QColor PresetNameTextColor(Qt::white);

using Constants = Private::PresetThumbnailItemConstants;

} // namespace

PresetThumbnailItem::PresetThumbnailItem(QSize const& pictureBox)
    : QGraphicsObject(nullptr), m_box(pictureBox), m_font(QApplication::font())
{
    updateBoundingRects();
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemIsFocusable, true);
}

PresetThumbnailItem::~PresetThumbnailItem() = default;

void PresetThumbnailItem::updateBoundingRects()
{
    prepareGeometryChange();
    const int fontHeight = QFontMetrics(m_font).height();
    m_textRect = QRect(Constants::HorizontalBorderDistance,
                       m_box.height() + Constants::VerticalBorderDistance + Constants::TextItemTopMargin,
                       m_box.width(), fontHeight);
    m_bounds = QRectF(0, 0, m_box.width() + 2 * Constants::HorizontalBorderDistance,
                      m_box.height() + fontHeight + 2 * Constants::VerticalBorderDistance);
}

QRectF PresetThumbnailItem::boundingRect() const
{
    return m_bounds;
}

QString PresetThumbnailItem::name() const
{
    return m_name;
}

void PresetThumbnailItem::enableItemLoading()
{
    if (m_loading)
        throw LogicException(QStringLiteral("item loading has already been enabled"));
    if (m_picture)
        m_picture->hide();
    m_loading = new QGraphicsProxyWidget(this);
    auto* label = new QLabel;
    label->setAttribute(Qt::WA_TranslucentBackground);
    auto* movie = new QMovie(QStringLiteral(":/resources/images/img_loading.gif"), QByteArray(), label);
    label->setMovie(movie);
    movie->start();
    label->adjustSize();
    m_loading->setWidget(label);
    const QSizeF size = m_loading->size();
    m_loading->setPos(m_box.width() / 2 + Constants::HorizontalBorderDistance - size.width() / 2,
                      m_box.height() / 2 + Constants::VerticalBorderDistance - size.height() / 2);
}

void PresetThumbnailItem::disableItemLoading()
{
    if (!m_loading)
        throw LogicException(QStringLiteral("NO enabled loading item"));
    if (QGraphicsScene* itemScene = m_loading->scene())
        itemScene->removeItem(m_loading);
    m_loading->deleteLater();
    m_loading = nullptr;
    if (m_picture)
        m_picture->show();
    update();
}

void PresetThumbnailItem::setEntity(PresetThumbnailEntity* entity)
{
    if (!entity)
        throw InvalidArgumentException(QStringLiteral("null entity given"));
    m_entity.reset(entity);
    if (!m_picture) {
        m_picture = new QGraphicsPixmapItem(this);
        auto* shadow = new QGraphicsDropShadowEffect;
        shadow->setEnabled(true);
        shadow->setColor(Qt::black);
        shadow->setBlurRadius(20);
        shadow->setOffset(0, 0);
        m_picture->setGraphicsEffect(shadow);
        if (m_loading)
            m_picture->hide();
    }
    const QPixmap scaled =
        Private::PresetPixmapScaler::scales(m_box, QPixmap::fromImage(m_entity->thumbnail().image()));
    m_picture->setPixmap(scaled);
    m_picture->setPos((m_box.width() - scaled.width()) / 2 + Constants::HorizontalBorderDistance,
                      (m_box.height() - scaled.height()) / 2 + Constants::VerticalBorderDistance);
    QString shown = QFileInfo(m_entity->path()).fileName();
    shown = shown.left(shown.indexOf(QLatin1Char('.')));
    shown.replace(QRegularExpression(QStringLiteral("Default"), QRegularExpression::CaseInsensitiveOption),
                  QCoreApplication::translate("PresetThumbnailItem", "Default"));
    m_name = shown;
    update();
}

void PresetThumbnailItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    painter->save();
    const bool highlighted = isSelected() || hasFocus();
    painter->setBrush(QBrush(highlighted ? SelectedThumbnailBackgroundColor : NormalThumbnailBackgroundColor, Qt::SolidPattern));
    painter->setPen(NormalBorderColor);
    painter->drawRect(m_bounds);
    if (m_picture && !m_loading) {
        painter->setFont(m_font);
        painter->setPen(PresetNameTextColor);
        const QString elided = QFontMetrics(m_font).elidedText(m_name, Qt::ElideRight, m_textRect.width());
        painter->drawText(m_textRect, Qt::AlignHCenter | Qt::AlignVCenter, elided);
    }
    painter->restore();
}

namespace Private {

QPixmap PresetPixmapScaler::scales(QSize const& box, QPixmap const& pixmap)
{
    if (pixmap.isNull())
        throw LogicException(QStringLiteral("null pixmap given"));
    const float ratio = float(pixmap.width()) / float(pixmap.height());
    QSize target;
    if (ratio > double(box.width()) / double(box.height()))
        target = QSize(box.width(), int(box.width() / ratio));
    else
        target = QSize(int(box.height() * ratio), box.height());
    return pixmap.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace Private
