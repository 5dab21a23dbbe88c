// The heads-up popups a shape offers through createPopup: bound to one shape
// item, they act on that item's live shape. The polygon and curve popup sets
// the feather (each change posted as the shape's own edit) and, in developer
// mode, writes the shape's masks to image files; the brush popup sets the
// brush the next stroke takes.
#pragma once

#include "ui/widgets/CHudWidget.h"

#include "ui_BrushPopup.h"
#include "ui_ShapePopup.h"

#include <QColor>

class CBrushRegion;
class CShapeRegion;
class CShapeRegionItem;
class QButtonGroup;
class QPushButton;

class CBaseShapePopup : public CHudPopup
{
    Q_OBJECT

public:
    explicit CBaseShapePopup(QWidget* parent);

    virtual void setShapeItem(CShapeRegionItem* item) { m_item = item; }
    virtual CShapeRegionItem* shapeItem() const { return m_item; }

protected:
    // The item's live shape, or null.
    CShapeRegion* liveShape() const;

private:
    CShapeRegionItem* m_item = nullptr;
};

class CShapePopup : public CBaseShapePopup
{
    Q_OBJECT

public:
    explicit CShapePopup(QWidget* parent);
    // A field that loses the focus while the popup goes would post.
    ~CShapePopup() override;

    virtual void updateControls();

    Ui::ShapePopup& form() { return m_form; }
    // The developer's button, null outside developer mode.
    QPushButton* debugButton() const { return m_debugButton; }

public slots:
    virtual void sizeAction();
    void sizeSliderMoved(int n);
    // Writes the shape's hard and feathered masks as TIFF files, named by
    // its kind, into the user folder's "region_debug" folder.
    void createDebugImage();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Ui::ShapePopup m_form;
    QPushButton* m_debugButton = nullptr;
};

class CBrushPopup : public CBaseShapePopup
{
    Q_OBJECT

public:
    explicit CBrushPopup(QWidget* parent);
    ~CBrushPopup() override;

    virtual void updateControls();

    Ui::BrushPopup& form() { return m_form; }

public slots:
    void sizeAction();
    void intensityAction();
    void showStrokes(bool b);
    void setBrushColor(QColor clr);
    void setBrushMode(int n);

protected:
    void showEvent(QShowEvent* event) override;

private:
    CBrushRegion* liveBrush() const;

    Ui::BrushPopup m_form;
    QButtonGroup* m_modes = nullptr;
};

namespace shapepopups {
// Makes the shapes' createPopup give these popups, over the main window.
void install();
} // namespace shapepopups
