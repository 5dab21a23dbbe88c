// One dab of the clone brush (a source and a destination point and the
// tip: shape, size, thickness, rotation, hardness, opacity, density, blend
// mode) and one dab of the suntan brush (the same record, the source on
// the destination, soft light). Copies share one record until one of them
// changes it; nothing is range-checked here.
#pragma once

#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QSize>

class CloneBrushOptionsData : public QSharedData
{
public:
    CloneBrushOptionsData() = default;
    CloneBrushOptionsData(CloneBrushOptionsData const& other);
    CloneBrushOptionsData& operator=(CloneBrushOptionsData const& other);

    // The record a suntan dab starts from: hardness 25, soft light.
    static CloneBrushOptionsData suntanDefaults();

    int sourceX = 0;
    int sourceY = 0;
    int destinationX = 0;
    int destinationY = 0;
    int size = 32;
    int thickness = 100;
    int opacity = 100;
    int rotation = 0;
    int hardness = 50;
    int density = 100;
    int shape = 0;
    int blendMode = 0;
};

class CloneBrushOptions
{
public:
    // Blend modes of the clone panel's blend list, by list position.
    static const int blendMap[22];

    CloneBrushOptions();
    CloneBrushOptions(CloneBrushOptions const& other);
    CloneBrushOptions& operator=(CloneBrushOptions const& other);
    ~CloneBrushOptions();

    int size() const;
    int thickness() const;
    int opacity() const;
    int rotation() const;
    int hardness() const;
    int density() const;
    int shape() const;
    // The stored blend mode number, not the list position.
    int blendMode() const;
    // Leaves both points alone when no value was ever set.
    void getPoint(QPoint& source, QPoint& destination) const;
    int step() const { return m_step; }
    QSize maskSize() const { return m_maskSize; }

    CloneBrushOptions& setSize(int size);
    CloneBrushOptions& setThickness(int thickness);
    CloneBrushOptions& setRotation(int rotation);
    CloneBrushOptions& setOpacity(int opacity);
    CloneBrushOptions& setHardness(int hardness);
    CloneBrushOptions& setDensity(int density);
    CloneBrushOptions& setShape(int shape);
    // Takes a position of the blend list (0 … 21); any other changes nothing.
    CloneBrushOptions& setBlendMode(int position);
    CloneBrushOptions& setPoint(QPoint const& source, QPoint const& destination);
    CloneBrushOptions& setStep(int const& step);
    CloneBrushOptions& setMaskSize(QSize const& size);

    // The pixels one dab may change: the mask size centred on the
    // destination; a null rectangle when no value was ever set.
    QRect region() const;

    // The shared record, null when no value was ever set.
    CloneBrushOptionsData const* record() const { return d.constData(); }

private:
    CloneBrushOptionsData& data();

    QSharedDataPointer<CloneBrushOptionsData> d;
    int m_step = 10;
    QSize m_maskSize = QSize(44, 44);
};

class SuntanBrushOptions
{
public:
    SuntanBrushOptions();
    SuntanBrushOptions(int strength, int size);
    SuntanBrushOptions(SuntanBrushOptions const& other);
    SuntanBrushOptions& operator=(SuntanBrushOptions const& other);
    ~SuntanBrushOptions();

    int brushSize() const;
    int strength() const;
    QPoint point() const;
    SuntanBrushOptions& setBrushSize(int size);
    SuntanBrushOptions& setStrength(int strength);
    // The point is both the source and the destination.
    SuntanBrushOptions& setPoint(QPoint const& point);

    // Twice the size across, centred on the point; null without a record.
    QRect region() const;

    CloneBrushOptionsData const* record() const { return d.constData(); }

private:
    CloneBrushOptionsData& data();

    QSharedDataPointer<CloneBrushOptionsData> d;
};

Q_DECLARE_METATYPE(CloneBrushOptions)
Q_DECLARE_METATYPE(SuntanBrushOptions)
