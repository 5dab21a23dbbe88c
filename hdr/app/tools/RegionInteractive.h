// The outlines the brush tools show under the pointer: a plain ring, two
// concentric rings (the outer twice the inner) and the clone brush's tip
// shape. Each shape owns one graphics item, a top-level item of the scene
// with its centre at the item's origin, which the tool carrying the shape
// moves to the pointer. GUI thread only.
#pragma once

#include <QAbstractGraphicsShapeItem>
#include <QRect>
#include <QRectF>

class QGraphicsEllipseItem;
class QGraphicsItem;

class RegionInteractive
{
public:
    virtual ~RegionInteractive();
    virtual void setInteractiveWidth(unsigned int width) = 0;
    // No shape uses a mode; the hooks keep one place for it.
    virtual void setInteractiveMode(int mode);
    virtual unsigned int interactiveWidth() const = 0;
    virtual QGraphicsItem* interactiveRingShape() const = 0;
    virtual int interactiveMode() const;
};

// One thin white circle of the given diameter.
class InteractiveRing : public RegionInteractive
{
public:
    InteractiveRing();
    ~InteractiveRing() override;
    InteractiveRing(InteractiveRing const&) = delete;
    InteractiveRing& operator=(InteractiveRing const&) = delete;

    void setInteractiveWidth(unsigned int width) override;
    unsigned int interactiveWidth() const override;
    QGraphicsItem* interactiveRingShape() const override;

private:
    QGraphicsEllipseItem* m_item;
};

// Two translucent circles: the given diameter and half of it.
class InteractiveConcentricDualRing : public RegionInteractive
{
public:
    class ConcentricDualRing : public QAbstractGraphicsShapeItem
    {
    public:
        ConcentricDualRing();
        void setWidth(unsigned int const& width);
        unsigned int width() const { return m_width; }
        // The integer rectangles the two circles are drawn in.
        QRect outerCircle() const;
        QRect innerCircle() const;

        QRectF boundingRect() const override;
        void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

    private:
        unsigned int m_width = 5;
    };

    InteractiveConcentricDualRing();
    ~InteractiveConcentricDualRing() override;
    InteractiveConcentricDualRing(InteractiveConcentricDualRing const&) = delete;
    InteractiveConcentricDualRing& operator=(InteractiveConcentricDualRing const&) = delete;

    void setInteractiveWidth(unsigned int width) override;
    unsigned int interactiveWidth() const override;
    QGraphicsItem* interactiveRingShape() const override;

private:
    ConcentricDualRing* m_item;
};

// The clone brush tip: an ellipse or a rounded rectangle as tall as the
// brush and as wide as the size times the thickness, turned by the
// rotation, optionally with a cross at the centre. Drawn in difference
// mode so it shows on light and dark pixels alike.
class InteractiveVariantShape : public RegionInteractive
{
public:
    class ConcentricVariantShape : public QAbstractGraphicsShapeItem
    {
    public:
        ConcentricVariantShape();

        // Announces the geometry change every setter makes.
        virtual void formationChange();

        void setWidth(unsigned int width);
        void setSize(unsigned int size);
        void setThickness(unsigned int thickness);
        void setTipRotation(unsigned int rotation);
        void setHardness(unsigned int hardness);
        void setCircle(bool circle);
        void setCross(bool cross);
        void copyAttribute(ConcentricVariantShape const& other);

        unsigned int width() const { return m_width; }
        unsigned int size() const { return m_size; }
        unsigned int thickness() const { return m_thickness; }
        unsigned int rotationDegrees() const { return m_rotation; }
        unsigned int hardness() const { return m_hardness; }
        bool isCircle() const { return m_circle; }
        bool hasCross() const { return m_cross; }

        // The unrotated rectangle the outline is drawn in, and the corner
        // roundness of the square outline (percent of half a side).
        QRect outlineRect() const;
        int roundness() const;

        QRectF boundingRect() const override;
        void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;

    private:
        unsigned int m_width = 32;
        unsigned int m_size = 32;
        unsigned int m_thickness = 100;
        unsigned int m_rotation = 0;
        unsigned int m_hardness = 50;
        bool m_circle = true;
        bool m_cross = false;
    };

    InteractiveVariantShape();
    ~InteractiveVariantShape() override;
    InteractiveVariantShape(InteractiveVariantShape const&) = delete;
    InteractiveVariantShape& operator=(InteractiveVariantShape const&) = delete;

    // The width follows the size and never drops below 20, so the cross fits.
    void setInteractiveSize(unsigned int const& size);
    void setInteractiveThickness(unsigned int const& thickness);
    void setInteractiveRotation(unsigned int const& rotation);
    void setInteractiveHardness(unsigned int const& hardness);
    void setInteractiveWidth(unsigned int width) override;
    void setInteractiveCircleShape(bool circle);
    void setCross(bool cross);

    unsigned int interactiveSize() const;
    unsigned int interactiveThickness() const;
    unsigned int interactiveRotation() const;
    unsigned int interactiveHardness() const;
    unsigned int interactiveWidth() const override;
    bool interactiveCircleShape() const;
    bool cross() const;
    QGraphicsItem* interactiveRingShape() const override;
    ConcentricVariantShape* variantItem() const { return m_item; }

    // The tip from `other`; the cross and the position stay.
    void copyAttribute(InteractiveVariantShape& other);

private:
    ConcentricVariantShape* m_item;
};
