#include "app/tools/ColorIdentityTool.h"

#include "app/base/HDRAppResources.h"
#include "app/tools/ColorIdentityWidget.h"

#include <QGraphicsSceneHoverEvent>
#include <QPixmap>

ColorIdentityTool::ColorIdentityTool(QWidget*) : m_identityWidget(new ColorIdentityWidget)
{
    initHDRAppResources();
    setAcceptHoverEvents(true);
    connect(this, &PressedTool::pressed, this, &ColorIdentityTool::onPressed);
}

ColorIdentityTool::~ColorIdentityTool()
{
    delete m_identityWidget;
}

QCursor ColorIdentityTool::toolCursor() const
{
    const QPixmap dropper(QStringLiteral(":/resources/images/PickColor.png"));
    return QCursor(dropper, dropper.width() / 2, dropper.height() / 2);
}

void ColorIdentityTool::onPreviewImageChanged(HDRPreviewImage const& preview)
{
    m_previewImage = preview;
}

void ColorIdentityTool::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    QColor color;
    if (previewColorAt(m_previewImage, event->pos(), color)) {
        m_identityWidget->setPosition(event->screenPos());
        m_identityWidget->setCurrentColor(color);
        m_identityWidget->setOriginalColor(color);
        emit onColorHovered(color);
    }
    event->accept();
}

void ColorIdentityTool::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    m_identityWidget->show();
    event->accept();
}

void ColorIdentityTool::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    m_identityWidget->hide();
    event->accept();
}

void ColorIdentityTool::onPressed(QPointF const& pos)
{
    QColor color;
    if (previewColorAt(m_previewImage, pos, color))
        emit onColorPressed(color);
}
