// What one rendition of a version on screen is: pyramid level, turn, zoom,
// settings revision and how much coarser than the zoom calls for. Passed by
// value and compared field by field.
#pragma once

#include <QDebug>
#include <QSize>

struct ViewFrameSpec
{
    // Level 4 is the version's preview.
    static constexpr int kPreviewMip = 4;

    int mip = 0;
    int orientation = 0;
    double zoom = 1.0;
    unsigned int rev = 0;
    int quality = 0;
    bool unity = false;

    bool operator==(const ViewFrameSpec& other) const
    {
        return mip == other.mip && orientation == other.orientation && zoom == other.zoom && rev == other.rev
               && quality == other.quality && unity == other.unity;
    }
    bool operator!=(const ViewFrameSpec& other) const { return !(*this == other); }
};

struct ViewFrameInfo
{
    QSize size;
};

QDebug operator<<(QDebug debug, const ViewFrameSpec& spec);
QDebug operator<<(QDebug debug, const ViewFrameInfo& info);
