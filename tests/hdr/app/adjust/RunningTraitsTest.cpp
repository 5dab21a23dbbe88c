// The fine-tune running traits on generated 8- and 16-bit pictures with odd
// widths: which pixels a change saves, that undo restores exactly those and
// redo the change, and that every swap file goes with its last holder.
#include "../HDRAppTestSupport.h"

#include "SwapFolder.h"

#include "app/options/BlemishFixerOptions.h"
#include "app/options/CropOptions.h"
#include "app/adjust/FineTuneRunningTraits.h"
#include "app/adjust/ImageBlemishFixerEngine.h"
#include "app/adjust/ImageCloneBrushEngine.h"
#include "app/adjust/ImageCropEngine.h"
#include "app/adjust/ImageRedEyeEngine.h"
#include "app/adjust/ImageRotate90Engine.h"
#include "app/adjust/ImageStraightenEngine.h"
#include "app/adjust/ImageThinifyEngine.h"
#include "app/adjust/ImageToothBrushEngine.h"
#include "app/options/RedEyeOptions.h"
#include "app/options/StraightenOptions.h"
#include "app/options/ThinifyOptions.h"
#include "app/options/ToothbrushOptions.h"

#include <gtest/gtest.h>


namespace {

using hdrtest::pictureSamples;
using hdrtest::SwapFolder;
using Do = Private::UndoPixelOptionsRunningTrait<TaskCreateable::Do>;
using Undo = Private::UndoPixelOptionsRunningTrait<TaskCreateable::Undo>;
using Redo = Private::UndoPixelOptionsRunningTrait<TaskCreateable::Redo>;

// Reddish, every sample a function of its place, so any misplaced exchange shows.
HDRImage tracedPicture(int width, int height, HDRImageFormat format)
{
    HDRImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int rgb[3] = {150 + (x * 7 + y * 3) % 100, (x * 5 + y * 11) % 90, (x * 13 + y * 2) % 80};
            for (int c = 0; c < 3; ++c) {
                if (format == Format16Bit)
                    reinterpret_cast<unsigned short*>(image.scanLine(y))[x * 3 + c] = (unsigned short)(rgb[c] * 257 + x % 3);
                else
                    image.scanLine(y)[x * 3 + c] = (unsigned char)(rgb[c]);
            }
        }
    return image;
}

const HDRImageFormat kFormats[] = {Format8Bit, Format16Bit};

TEST(RunningTraitsTest, RedEyeSavesItsSquareClippedToThePicture)
{
    struct Case
    {
        QPoint click;
        double size;
        QRect saved;
    };
    const Case cases[] = {
        {QPoint(200, 100), 10, QRect(190, 90, 20, 20)},
        // Near an edge the engine's square keeps its side: all of it is saved.
        {QPoint(40, 3), 10, QRect(30, 0, 20, 20)},
        {QPoint(230, 50), 10, QRect(220, 40, 11, 20)}, // past the right edge
        {QPoint(100, 100), 0.4, QRect(0, 0, 231, 151)}, // side 0: the whole picture
    };
    for (HDRImageFormat format : kFormats)
        for (Case const& c : cases) {
            SwapFolder swaps;
            const HDRImage source = tracedPicture(231, 151, format);
            const std::vector<int> before = pictureSamples(source);
            ImageRedEyeEngine engine;
            UndoPixelOptionsWrapper<RedEyeOptions> wrapper{RedEyeOptions(c.click, c.size)};
            HDRImage result = Do::process(source, &engine, wrapper, nullptr);
            EXPECT_EQ(wrapper.origin(), c.saved.topLeft()) << c.click.x() << "," << c.click.y();
            EXPECT_EQ(swaps.files(), 1);
            const std::vector<int> changed = pictureSamples(result);
            EXPECT_EQ(pictureSamples(source), before) << "the do works on its own copy";

            Undo::process(result, &engine, wrapper, nullptr);
            EXPECT_EQ(wrapper.pixels().size(),
                      QSize(c.saved.width() * HDRImage::bytesPerPixel(format), c.saved.height()));
            EXPECT_EQ(pictureSamples(result), before);
            Redo::process(result, &engine, wrapper, nullptr);
            EXPECT_EQ(pictureSamples(result), changed);
            wrapper = UndoPixelOptionsWrapper<RedEyeOptions>();
            EXPECT_EQ(swaps.files(), 0);
        }
}

// Undo, redo, undo of each click tool leaves before, after, before; the
// record's block holds the other state every time.
TEST(RunningTraitsTest, ClickToolsUndoAndRedoByOneExchange)
{
    for (HDRImageFormat format : kFormats) {
        const HDRImage source = tracedPicture(97, 71, format);
        const std::vector<int> before = pictureSamples(source);
        auto check = [&](auto engine, auto options, const char* tool, bool saysChange) {
            SwapFolder swaps;
            UndoPixelOptionsWrapper<decltype(options)> wrapper{options};
            HDRImage image = Do::process(source, &engine, wrapper, nullptr);
            const std::vector<int> after = pictureSamples(image);
            if (saysChange) {
                EXPECT_NE(after, before) << tool;
            }
            const auto record = wrapper;
            for (int round = 0; round < 2; ++round) {
                Undo::process(image, &engine, wrapper, nullptr);
                EXPECT_EQ(pictureSamples(image), before) << tool << " " << format;
                Redo::process(image, &engine, wrapper, nullptr);
                EXPECT_EQ(pictureSamples(image), after) << tool << " " << format;
            }
            Undo::process(image, &engine, wrapper, nullptr);
            EXPECT_EQ(pictureSamples(image), before) << tool;
            EXPECT_EQ(record.pixels().data(), wrapper.pixels().data()) << "copies share the block";
            EXPECT_EQ(swaps.files(), 1);
        };
        check(ImageBlemishFixerEngine(), BlemishFixerOptions(100, 20, QPoint(40, 30)), "blemish", true);
        check(ImageThinifyEngine(), ThinifyOptions(0.3, 50), "thinify", true);
        check(ImageToothBrushEngine(), ToothbrushOptions(100, 40, 30), "toothbrush", false);
        check(ImageToothBrushEngine(), EyeDropOptions(100, 40, 30), "eye drop", false);
    }
}

TEST(RunningTraitsTest, BlemishSavesTheBrushSquare)
{
    const HDRImage source = tracedPicture(97, 71, Format16Bit);
    ImageBlemishFixerEngine engine;
    // The rebuilt disc of half the brush size, rim included, for even and
    // odd brushes.
    for (int brush : {20, 21}) {
        UndoPixelOptionsWrapper<BlemishFixerOptions> wrapper{BlemishFixerOptions(100, brush, QPoint(40, 30))};
        HDRImage image = Do::process(source, &engine, wrapper, nullptr);
        EXPECT_EQ(wrapper.origin(), QPoint(30, 20));
        Undo::process(image, &engine, wrapper, nullptr);
        EXPECT_EQ(wrapper.pixels().size(), QSize(21 * 6, 21));
        EXPECT_EQ(pictureSamples(image), pictureSamples(source)) << brush;
    }
}

TEST(RunningTraitsTest, QuarterTurnDirections)
{
    const HDRImage source = tracedPicture(9, 5, Format8Bit);
    ImageRotate90Engine engine;
    const std::vector<int> clockwise = pictureSamples(engine.rotate(source, 0, nullptr));
    const std::vector<int> other = pictureSamples(engine.rotate(source, 1, nullptr));
    ASSERT_NE(clockwise, other);
    const std::pair<double, const std::vector<int>*> cases[] = {
        {90.0, &clockwise}, {90.0 + 1e-14, &clockwise}, {-90.0, &other}, {270.0, &other}, {89.9, &other}};
    for (auto const& [angle, expected] : cases) {
        const HDRImage turned = Private::RotateRunningTrait::process(source, &engine, angle, nullptr);
        EXPECT_EQ(turned.width(), 5);
        EXPECT_EQ(pictureSamples(turned), *expected) << angle;
    }
}

// Straighten and crop: the whole picture is saved; undo gives back its size
// and content, redo the new picture.
TEST(RunningTraitsTest, GeometryUndoRestoresSizeAndContent)
{
    using GeometryDo = Private::CropUndoPixelOptionsRunningTrait<TaskCreateable::Do>;
    using GeometryUndo = Private::CropUndoPixelOptionsRunningTrait<TaskCreateable::Undo>;
    using GeometryRedo = Private::CropUndoPixelOptionsRunningTrait<TaskCreateable::Redo>;
    auto check = [](auto engine, auto options, HDRImageFormat format, const char* tool) {
        SwapFolder swaps;
        const HDRImage source = tracedPicture(61, 43, format);
        const std::vector<int> before = pictureSamples(source);
        UndoPixelOptionsWrapper<decltype(options)> wrapper{options};
        HDRImage image = GeometryDo::process(source, &engine, wrapper, nullptr);
        EXPECT_EQ(wrapper.origin(), QPoint(0, 0));
        EXPECT_EQ(swaps.files(), 1);
        const QSize changedSize = image.imageSize();
        ASSERT_NE(changedSize, QSize(61, 43)) << tool;
        const std::vector<int> changed = pictureSamples(image);
        GeometryUndo::process(image, &engine, wrapper, nullptr);
        EXPECT_EQ(image.imageSize(), QSize(61, 43)) << tool << " " << format;
        EXPECT_EQ(pictureSamples(image), before) << tool << " " << format;
        GeometryRedo::process(image, &engine, wrapper, nullptr);
        EXPECT_EQ(image.imageSize(), changedSize);
        EXPECT_EQ(pictureSamples(image), changed);
        GeometryUndo::process(image, &engine, wrapper, nullptr);
        EXPECT_EQ(pictureSamples(image), before);
    };
    StraightenOptions straighten;
    straighten.setLine(QLineF(5, 10, 55, 16));
    straighten.setCropImage(true);
    for (HDRImageFormat format : kFormats) {
        check(ImageCropEngine(), CropOptions(QRect(10, 5, 31, 20), 0.0), format, "crop");
        check(ImageStraightenEngine(), straighten, format, "straighten");
    }
}

// A stroke through the real clone engine; the dabs' squares are given by
// their centres (mask 10 x 10).
struct StrokeRun
{
    CloneBrushStrokeWrapper wrapper;
    ImageCloneBrushEngine engine;
    CloneBrushStrokeWrapper last;

    void dab(HDRImage& image, ContinuousOptionsWrapperNS::State state, QPoint const& centre)
    {
        CloneBrushOptions options;
        options.setSize(10).setHardness(100).setPoint(centre + QPoint(12, 4), centre);
        options.setMaskSize(ImageCloneBrushEngine::getMaskSize(0, 10, 100, 100, 0));
        wrapper.setState(state);
        wrapper.setRecord(UndoPixelOptionsWrapper<CloneBrushOptions>(options));
        CloneBrushStrokeWrapper copy = wrapper;
        Private::CloneBrushRunningTrait<TaskCreateable::Do>::process(image, &engine, copy, nullptr);
        last = copy;
    }
};

TEST(RunningTraitsTest, CloneStrokeRecordsItsDirtyRectangleBeforeTheFirstDab)
{
    ASSERT_EQ(ImageCloneBrushEngine::getMaskSize(0, 10, 100, 100, 0), QSize(10, 10));
    struct Case
    {
        QPoint dabs[3];
        QRect recorded;
    };
    const Case cases[] = {
        {{QPoint(15, 15), QPoint(20, 17), QPoint(35, 35)}, QRect(10, 10, 30, 30)},
        // Past the top-left and bottom edges: the rectangle is clipped.
        {{QPoint(2, 3), QPoint(8, 5), QPoint(30, 44)}, QRect(0, 0, 35, 47)},
    };
    for (HDRImageFormat format : kFormats)
        for (Case const& c : cases) {
            SwapFolder swaps;
            HDRImage image = tracedPicture(61, 47, format);
            const std::vector<int> before = pictureSamples(image);
            StrokeRun run;
            run.dab(image, ContinuousOptionsWrapperNS::Pressed, c.dabs[0]);
            EXPECT_EQ(swaps.files(), 1) << "the whole picture is stored at the press";
            run.dab(image, ContinuousOptionsWrapperNS::Moved, c.dabs[1]);
            EXPECT_TRUE(run.last.record().pixels().data().isNull()) << "a move saves nothing";
            run.dab(image, ContinuousOptionsWrapperNS::Released, c.dabs[2]);
            EXPECT_EQ(run.last.record().origin(), c.recorded.topLeft());
            const std::vector<int> painted = pictureSamples(image);
            ASSERT_NE(painted, before);

            UndoPixelOptionsWrapper<CloneBrushOptions> stroke = run.last.record();
            EXPECT_EQ(stroke.pixels().size(), QSize(c.recorded.width() * HDRImage::bytesPerPixel(format),
                                                    c.recorded.height()));
            CloneBrushStrokeWrapper undo(stroke);
            Private::CloneBrushRunningTrait<TaskCreateable::Undo>::process(image, &run.engine, undo, nullptr);
            EXPECT_EQ(pictureSamples(image), before) << format;
            Private::CloneBrushRunningTrait<TaskCreateable::Redo>::process(image, &run.engine, undo, nullptr);
            EXPECT_EQ(pictureSamples(image), painted);

            // The before-stroke store goes with the stroke's pair.
            run.wrapper.clear();
            run.last.clear();
            EXPECT_EQ(swaps.files(), 0);
        }
}

TEST(RunningTraitsTest, StrokeDabWithoutPairOrTouchedPixels)
{
    HDRImage image = tracedPicture(31, 21, Format8Bit);
    const std::vector<int> before = pictureSamples(image);
    ImageCloneBrushEngine engine;
    for (auto state : {ContinuousOptionsWrapperNS::Moved, ContinuousOptionsWrapperNS::Released}) {
        CloneBrushStrokeWrapper loose;
        loose.setState(state);
        EXPECT_EQ(hdrtest::failureOf([&] {
                      Private::CloneBrushRunningTrait<TaskCreateable::Do>::process(image, &engine, loose, nullptr);
                  }),
                  "clone dab without a stroke");
        EXPECT_EQ(pictureSamples(image), before);
    }

    // Every dab outside the picture: nothing touched, no block, and the
    // record undoes as no change.
    StrokeRun run;
    run.dab(image, ContinuousOptionsWrapperNS::Pressed, QPoint(-50, -50));
    run.dab(image, ContinuousOptionsWrapperNS::Released, QPoint(-60, -50));
    EXPECT_TRUE(run.last.record().pixels().data().isNull());
    CloneBrushStrokeWrapper undo(run.last.record());
    Private::CloneBrushRunningTrait<TaskCreateable::Undo>::process(image, &engine, undo, nullptr);
    EXPECT_EQ(pictureSamples(image), before);
}

TEST(RunningTraitsTest, SuntanDabPaintsInPlaceAndSavesItsRegion)
{
    for (HDRImageFormat format : kFormats) {
        SwapFolder swaps;
        HDRImage image = tracedPicture(51, 41, format);
        const HDRImage shared = image;
        const std::vector<int> before = pictureSamples(image);
        ImageCloneBrushEngine engine;
        SuntanBrushOptions options(100, 6);
        options.setPoint(QPoint(3, 20));
        UndoPixelOptionsWrapper<SuntanBrushOptions> wrapper{options};
        const HDRImage result = Do::process(image, &engine, wrapper, nullptr);
        EXPECT_EQ(result.constBits(), shared.constBits());
        EXPECT_EQ(wrapper.origin(), QPoint(0, 14));
        const std::vector<int> after = pictureSamples(image);
        ASSERT_NE(after, before);
        Undo::process(image, &engine, wrapper, nullptr);
        EXPECT_EQ(wrapper.pixels().size(), QSize(9 * HDRImage::bytesPerPixel(format), 12));
        EXPECT_EQ(pictureSamples(shared), before);
        Redo::process(image, &engine, wrapper, nullptr);
        EXPECT_EQ(pictureSamples(image), after);
    }
}

} // namespace
