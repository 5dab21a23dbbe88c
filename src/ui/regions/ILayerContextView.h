// The control set of one layer or region, shown in the layer panel's
// context box or in a popup over the image. A view remembers the positions
// of the item it shows (both -1 for none) and finds the item again through
// the region manager when the user changes a control, so a settings change
// between the two never leaves it holding a deleted object.
#pragma once

#include <QWidget>

class ILayer;
class SettingsLayer;
class SettingsRegion;

class ILayerContextView : public QWidget
{
    Q_OBJECT

public:
    // The view types of LayerContextViewFactory::type.
    enum ViewType : int {
        eNoView = 0,
        eMainLayer = 1,
        eLayer = 2,
        eCircle = 3,
        eShape = 6,
        eBrush = 7,
        eCircleClone = 8,
        eShapeClone = 11,
    };

    explicit ILayerContextView(QWidget* parent = nullptr) : QWidget(parent) {}

    virtual int contextViewType() const = 0;
    // Shows the item and remembers its positions; both -1 when it is not of
    // the view's kind.
    virtual void update(ILayer* item) = 0;

    int layerPosition() const { return m_layerPos; }
    int regionPosition() const { return m_regionPos; }

protected:
    // Where the view's form goes: on the view itself when it sits in the
    // layer panel, else on an inner widget in a layout of the view (popups).
    QWidget* formHost(bool onView);
    // An inner widget for the form below `above`, both in a layout of the
    // view (the clone views: the shape's controls, then the clone's).
    QWidget* formHostBelow(QWidget* above);
    // `item` as the view's kind of item; null, and no positions remembered,
    // when it is another kind.
    template <class Item> Item* ownKind(ILayer* item)
    {
        auto* own = dynamic_cast<Item*>(item);
        if (!own) {
            m_layerPos = -1;
            m_regionPos = -1;
        }
        return own;
    }
    // Posts a copy of `shown` (the live region of `layer`) with the blending
    // mode `mode`, as one step; nothing without a region or a manager.
    void postBlendMode(const SettingsLayer* layer, const SettingsRegion* shown, int mode);
    // Remembers where `region` is (region and layer positions, -1 when the
    // manager does not hold it); false without a manager.
    bool rememberRegion(SettingsRegion* region);
    // The live region at the remembered positions and its layer; null when
    // either position is -1, there is no manager or nothing is there.
    SettingsRegion* shownRegion(SettingsLayer** layer) const;

    int m_layerPos = -1;
    int m_regionPos = -1;
};
