// The pressed tool of the red-eye and makeover tools: it reports presses as
// every pressed tool does and, while the pointer is over the picture, shows
// the current outline shape (not owned) at the pointer. Without a shape it
// ignores hover events. Detaching forgets the shape; the controllers set it
// again each time they attach the tool.
#pragma once

#include "app/tools/PressedTool.h"
#include "app/tools/RegionInteractive.h"

class RegionInteractivePressedTool : public PressedTool, public RegionInteractive
{
    Q_OBJECT
public:
    RegionInteractivePressedTool();
    ~RegionInteractivePressedTool() override;

    // Null for none. In a scene the old shape's item leaves it at once and
    // the new one's enters.
    void setInternal(RegionInteractive* shape);
    RegionInteractive* internal() const { return m_shape; }

    void setInteractiveWidth(unsigned int width) override;
    void setInteractiveMode(int mode) override;
    unsigned int interactiveWidth() const override;
    QGraphicsItem* interactiveRingShape() const override;
    int interactiveMode() const override;

    void onAttached() override;
    void onDetached() override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    RegionInteractive* m_shape = nullptr;
};
