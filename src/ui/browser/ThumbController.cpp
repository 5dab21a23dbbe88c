#include "ui/browser/ThumbController.h"

#include <algorithm>

namespace {

// a × c / b truncated, in double precision; a quotient by 0 counts as 0 so
// that the side takes its minimum instead of an undefined value.
int thumbControllerScaled(double c, double a, double b)
{
    return b == 0 ? 0 : int(c * a / b);
}

} // namespace

QSize ThumbController::CalculateThumbSize(QSize image, QSize box, bool upright, int mode, double& scale)
{
    int iw = image.width();
    int ih = image.height();
    // The size of the stored thumbnail: the longer side halved until it is
    // at most 512, at most four times. A side that was not 0 stays at
    // least 1, so a long thin image keeps its aspect direction.
    int halvings = 0;
    for (int longer = std::max(iw, ih); longer > 512 && halvings < 4; longer >>= 1)
        ++halvings;
    iw = iw > 0 ? std::max(1, iw >> halvings) : 0;
    ih = ih > 0 ? std::max(1, ih >> halvings) : 0;
    const double a = upright ? iw : ih;
    const double b = upright ? ih : iw;
    const int cw = box.width();
    const int ch = box.height();
    int w = 0;
    int h = 0;
    switch (mode) {
    case Grid:
        w = thumbControllerScaled(ch, a, b);
        h = ch;
        if (w > cw) {
            w = cw;
            h = thumbControllerScaled(cw, b, a);
        }
        break;
    case HorizontalStrip:
        w = thumbControllerScaled(ch, a, b);
        h = ch;
        break;
    case VerticalStrip:
        w = cw;
        h = thumbControllerScaled(cw, b, a);
        break;
    default:
        break;
    }
    // 0.635 / 173 per pixel of box width; 1.0 at a box of 100.
    scale = 1 + (cw - 100) * 0.0036705202312138727;
    const double badge = 9 * scale;
    if (8 * badge > w)
        w = int(8 * badge);
    if (4 * badge > h)
        h = int(4 * badge);
    return QSize(w, h);
}
