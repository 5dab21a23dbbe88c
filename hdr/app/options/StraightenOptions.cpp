#include "app/options/StraightenOptions.h"

#include <QSharedData>

class StraightenOptionsData : public QSharedData
{
public:
    QLineF line{0, 0, 0, 0};
    int mode = StraightenOptions::Auto;
    bool cropImage = false;
};

StraightenOptions::StraightenOptions() = default;
StraightenOptions::StraightenOptions(StraightenOptions const& other) = default;
StraightenOptions& StraightenOptions::operator=(StraightenOptions const& other) = default;
StraightenOptions::~StraightenOptions() = default;

StraightenOptionsData& StraightenOptions::data()
{
    if (!d)
        d = new StraightenOptionsData;
    return *d;
}

bool StraightenOptions::isCropImage() const
{
    return d ? d->cropImage : false;
}

StraightenOptions::RotateMode StraightenOptions::mode() const
{
    if (!d)
        return Auto;
    switch (d->mode) {
    case MakeHorizontal:
        return MakeHorizontal;
    case MakeVertical:
        return MakeVertical;
    default:
        return Auto;
    }
}

QLineF StraightenOptions::line() const
{
    return d ? d->line : QLineF(0, 0, 0, 0);
}

void StraightenOptions::setCropImage(bool crop)
{
    data().cropImage = crop;
}

void StraightenOptions::setMode(RotateMode mode)
{
    static const int stored[4] = {Auto, MakeVertical, MakeHorizontal, Auto};
    const int index = int(mode);
    data().mode = index >= 0 && index < 4 ? stored[index] : Auto;
}

void StraightenOptions::setLine(QLineF const& line)
{
    data().line = line;
}
