#include "app/options/CloneBrushOptions.h"

// The copy starts a record of its own: QSharedData's copy gives it a
// reference count of 0.
CloneBrushOptionsData::CloneBrushOptionsData(CloneBrushOptionsData const& other) : QSharedData(other)
{
    *this = other;
}

CloneBrushOptionsData& CloneBrushOptionsData::operator=(CloneBrushOptionsData const& other)
{
    sourceX = other.sourceX;
    sourceY = other.sourceY;
    destinationX = other.destinationX;
    destinationY = other.destinationY;
    size = other.size;
    thickness = other.thickness;
    opacity = other.opacity;
    rotation = other.rotation;
    hardness = other.hardness;
    density = other.density;
    shape = other.shape;
    blendMode = other.blendMode;
    return *this;
}

CloneBrushOptionsData CloneBrushOptionsData::suntanDefaults()
{
    CloneBrushOptionsData record;
    record.hardness = 25;
    record.blendMode = 12;
    return record;
}

const int CloneBrushOptions::blendMap[22] = {0, 1, 2, 17, 3, 18, 4, 19, 5, 20, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 21};

namespace {

const CloneBrushOptionsData& cloneBrushDefaults()
{
    static const CloneBrushOptionsData defaults;
    return defaults;
}

QRect nullBrushRegion()
{
    return QRect();
}

} // namespace

CloneBrushOptions::CloneBrushOptions() = default;
CloneBrushOptions::CloneBrushOptions(CloneBrushOptions const& other) = default;
CloneBrushOptions& CloneBrushOptions::operator=(CloneBrushOptions const& other) = default;
CloneBrushOptions::~CloneBrushOptions() = default;

CloneBrushOptionsData& CloneBrushOptions::data()
{
    if (!d)
        d = new CloneBrushOptionsData;
    return *d;
}

int CloneBrushOptions::size() const
{
    return (d ? *d : cloneBrushDefaults()).size;
}

int CloneBrushOptions::thickness() const
{
    return (d ? *d : cloneBrushDefaults()).thickness;
}

int CloneBrushOptions::opacity() const
{
    return (d ? *d : cloneBrushDefaults()).opacity;
}

int CloneBrushOptions::rotation() const
{
    return (d ? *d : cloneBrushDefaults()).rotation;
}

int CloneBrushOptions::hardness() const
{
    return (d ? *d : cloneBrushDefaults()).hardness;
}

int CloneBrushOptions::density() const
{
    return (d ? *d : cloneBrushDefaults()).density;
}

int CloneBrushOptions::shape() const
{
    return (d ? *d : cloneBrushDefaults()).shape;
}

int CloneBrushOptions::blendMode() const
{
    return (d ? *d : cloneBrushDefaults()).blendMode;
}

void CloneBrushOptions::getPoint(QPoint& source, QPoint& destination) const
{
    if (!d)
        return;
    source = QPoint(d->sourceX, d->sourceY);
    destination = QPoint(d->destinationX, d->destinationY);
}

CloneBrushOptions& CloneBrushOptions::setSize(int size)
{
    data().size = size;
    return *this;
}

CloneBrushOptions& CloneBrushOptions::setThickness(int thickness)
{
    data().thickness = thickness;
    return *this;
}

CloneBrushOptions& CloneBrushOptions::setRotation(int rotation)
{
    data().rotation = rotation;
    return *this;
}

CloneBrushOptions& CloneBrushOptions::setOpacity(int opacity)
{
    data().opacity = opacity;
    return *this;
}

CloneBrushOptions& CloneBrushOptions::setHardness(int hardness)
{
    data().hardness = hardness;
    return *this;
}

CloneBrushOptions& CloneBrushOptions::setDensity(int density)
{
    data().density = density;
    return *this;
}

CloneBrushOptions& CloneBrushOptions::setShape(int shape)
{
    data().shape = shape;
    return *this;
}

CloneBrushOptions& CloneBrushOptions::setBlendMode(int position)
{
    if (position >= 0 && position < 22)
        data().blendMode = blendMap[position];
    return *this;
}

CloneBrushOptions& CloneBrushOptions::setPoint(QPoint const& source, QPoint const& destination)
{
    CloneBrushOptionsData& record = data();
    record.sourceX = source.x();
    record.sourceY = source.y();
    record.destinationX = destination.x();
    record.destinationY = destination.y();
    return *this;
}

CloneBrushOptions& CloneBrushOptions::setStep(int const& step)
{
    m_step = step;
    return *this;
}

CloneBrushOptions& CloneBrushOptions::setMaskSize(QSize const& size)
{
    m_maskSize = size;
    return *this;
}

QRect CloneBrushOptions::region() const
{
    if (!d)
        return nullBrushRegion();
    const int w = m_maskSize.width();
    const int h = m_maskSize.height();
    return QRect(d->destinationX - w / 2, d->destinationY - h / 2, w, h);
}

SuntanBrushOptions::SuntanBrushOptions() = default;

SuntanBrushOptions::SuntanBrushOptions(int strength, int size)
{
    data().opacity = strength;
    data().size = size;
}

SuntanBrushOptions::SuntanBrushOptions(SuntanBrushOptions const& other) = default;
SuntanBrushOptions& SuntanBrushOptions::operator=(SuntanBrushOptions const& other) = default;
SuntanBrushOptions::~SuntanBrushOptions() = default;

// Every record a suntan option creates carries the suntan defaults, also
// when the point is the first value set.
CloneBrushOptionsData& SuntanBrushOptions::data()
{
    if (!d)
        d = new CloneBrushOptionsData(CloneBrushOptionsData::suntanDefaults());
    return *d;
}

int SuntanBrushOptions::brushSize() const
{
    return d ? d->size : 32;
}

int SuntanBrushOptions::strength() const
{
    return d ? d->opacity : 50;
}

QPoint SuntanBrushOptions::point() const
{
    return d ? QPoint(d->sourceX, d->sourceY) : QPoint(0, 0);
}

SuntanBrushOptions& SuntanBrushOptions::setBrushSize(int size)
{
    data().size = size;
    return *this;
}

SuntanBrushOptions& SuntanBrushOptions::setStrength(int strength)
{
    data().opacity = strength;
    return *this;
}

SuntanBrushOptions& SuntanBrushOptions::setPoint(QPoint const& point)
{
    CloneBrushOptionsData& record = data();
    record.sourceX = record.destinationX = point.x();
    record.sourceY = record.destinationY = point.y();
    return *this;
}

QRect SuntanBrushOptions::region() const
{
    if (!d)
        return nullBrushRegion();
    return QRect(d->sourceX - d->size, d->sourceY - d->size, 2 * d->size, 2 * d->size);
}
