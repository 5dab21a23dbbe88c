// The shown size of a thumbnail in the view's box, by mode and rotation,
// including image sizes that are unknown or that the halvings shift to 0.
#include "ui/browser/ThumbController.h"

#include <gtest/gtest.h>

TEST(ThumbControllerSize, ShownSizesByBoxModeAndRotation)
{
    const struct {
        QSize image;
        int box;
        bool upright;
        int mode;
        QSize shown;
        double scale;
    } cases[] = {
        {{6000, 4000}, 173, true, ThumbController::Grid, {173, 115}, 1.2679480},
        {{6000, 4000}, 173, false, ThumbController::Grid, {115, 173}, 1.2679480},
        {{4000, 500}, 173, true, ThumbController::Grid, {173, 45}, 1.2679480},  // height at its minimum
        {{6000, 4000}, 173, true, ThumbController::HorizontalStrip, {259, 173}, 1.2679480},
        {{6000, 4000}, 173, true, ThumbController::VerticalStrip, {173, 115}, 1.2679480},
        {{6000, 4000}, 173, true, 7, {91, 45}, 1.2679480},  // unknown mode: the minimum
        {{6000, 4000}, 95, true, ThumbController::Grid, {95, 63}, 0.9816474},
        {{6000, 4000}, 300, true, ThumbController::Grid, {300, 200}, 1.7341040},
        {{0, 0}, 173, true, ThumbController::Grid, {91, 173}, 1.2679480},  // size not known yet
        {{6000, 8}, 173, true, ThumbController::Grid, {173, 45}, 1.2679480}, // 8 >> 4 would be 0
        {{6000, 8}, 173, false, ThumbController::Grid, {91, 173}, 1.2679480},
    };
    for (const auto& c : cases) {
        double scale = 0;
        const QSize shown =
            ThumbController::CalculateThumbSize(c.image, QSize(c.box, c.box), c.upright, c.mode, scale);
        EXPECT_EQ(shown, c.shown) << c.image.width() << "x" << c.image.height() << " box " << c.box << " upright "
                                  << c.upright << " mode " << c.mode << ": " << shown.width() << "x"
                                  << shown.height();
        EXPECT_NEAR(scale, c.scale, 1e-6);
    }
}
