#include "app/tools/ColorPickerTool.h"

#include "app/base/HDRAppResources.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPixmap>

ColorPickerTool::ColorPickerTool(QObject* parent) : PressedTool(parent)
{
    initHDRAppResources();
    const QPixmap dropper(QStringLiteral(":/resources/images/PickColor.png"));
    setToolCursor(QCursor(dropper, dropper.width() / 2, dropper.height() / 2));
    setAcceptHoverEvents(true);
    connect(this, &PressedTool::pressed, this, &ColorPickerTool::onPressed);
}

ColorPickerTool::~ColorPickerTool() = default;

void ColorPickerTool::onPreviewImageChanged(HDRPreviewImage const& preview)
{
    m_previewImage = preview;
}

void ColorPickerTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed(event->pos());
    event->accept();
}

void ColorPickerTool::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    QColor color;
    if (previewColorAt(m_previewImage, event->pos(), color))
        emit onColorHovered(color);
    event->accept();
}

void ColorPickerTool::onPressed(QPointF const& pos)
{
    QColor color;
    if (previewColorAt(m_previewImage, pos, color))
        emit onColorPressed(color);
}
