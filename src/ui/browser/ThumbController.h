// The geometry shared by the cells of one thumbnail view. For now only the
// rule that turns an image size and the view's box into the size of the
// shown thumbnail, which the view's strip placement uses as well.
#pragma once

#include <QSize>

class ThumbController
{
public:
    enum Mode { Grid = 0, HorizontalStrip = 1, VerticalStrip = 2 };

    virtual ~ThumbController() = default;

    // The shown size of an image of `image` pixels in a box of `box`:
    // fitted into the box (grid), to its height or to its width (strips),
    // never below a minimum that grows with the box. `upright` false means
    // the image is shown a quarter turned. `scale` receives the badge scale
    // of the box width.
    static QSize CalculateThumbSize(QSize image, QSize box, bool upright, int mode, double& scale);
};
