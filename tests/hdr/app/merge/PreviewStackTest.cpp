// The merged preview: weighted means of the selected sources' previews with
// the ghost brushes' removal masks as weights.
#include "../HDRAppTestSupport.h"

#include "app/images/HDRBaseImage.h"
#include "app/base/HDRException.h"
#include "app/merge/PreviewStackImageEngine.h"
#include "engine/base/BaseData.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using hdrtest::failureOf;
using hdrtest::RecordingDelegate;

HDRPreviewImage flatPreview(int width, int height, QColor const& colour)
{
    auto* image = new QImage(width, height, QImage::Format_RGB888);
    image->fill(colour);
    return HDRPreviewImage(HDRBaseImage(), image);
}

PreviewBrushData flatBrush(int width, int height, unsigned char value)
{
    PreviewBrushData brush{QSize(width, height)};
    HDREngine::BaseData<unsigned char>* mask = brush.removeSectionMask();
    std::fill(mask->data(), mask->data() + mask->size(), value);
    return brush;
}

QColor stackedColour(QList<HDRPreviewImage> const& sources, QList<PreviewBrushData> const& brushes, int x = 0, int y = 0)
{
    HDRPreviewImage preview = flatPreview(sources.first().size().width(), sources.first().size().height(), Qt::magenta);
    PreviewStackImageEngine().updatePreviewImage(preview, sources, brushes, nullptr);
    return QColor(preview.colorAt(unsigned(x), unsigned(y)));
}

} // namespace

TEST(PreviewStack, WeightedMeans)
{
    const HDRPreviewImage ten = flatPreview(5, 3, QColor(10, 10, 10));
    const HDRPreviewImage eleven = flatPreview(5, 3, QColor(11, 11, 11));
    const HDRPreviewImage red = flatPreview(5, 3, QColor(255, 0, 0));
    const HDRPreviewImage blue = flatPreview(5, 3, QColor(0, 0, 255));
    struct Case
    {
        const char* name;
        QList<HDRPreviewImage> sources;
        QList<PreviewBrushData> brushes;
        QColor expected;
    };
    const QList<Case> cases = {
        {"average, fraction dropped", {ten, eleven}, {flatBrush(5, 3, 0), flatBrush(5, 3, 0)}, QColor(10, 10, 10)},
        {"no brushes: full weight", {ten, eleven}, {}, QColor(10, 10, 10)},
        {"first removed", {red, blue}, {flatBrush(5, 3, 255), flatBrush(5, 3, 0)}, QColor(0, 0, 255)},
        {"all removed: black", {red, blue}, {flatBrush(5, 3, 255), flatBrush(5, 3, 255)}, QColor(0, 0, 0)},
        // 127 weighs 128 against 255: 255 * 128 / 383 = 85.2, 255 * 255 / 383 = 169.8.
        {"127 against 0", {red, blue}, {flatBrush(5, 3, 127), flatBrush(5, 3, 0)}, QColor(85, 0, 169)},
        {"one source", {blue}, {}, QColor(0, 0, 255)},
    };
    for (Case const& c : cases)
        EXPECT_EQ(stackedColour(c.sources, c.brushes, 4, 2), c.expected) << c.name;
}

// Per-pixel masks against a straightforward sum over random pictures.
TEST(PreviewStack, RandomMasksMatchTheDirectMean)
{
    std::mt19937 rng(34163);
    std::uniform_int_distribution<int> byte(0, 255);
    const int width = 13, height = 7;
    QList<HDRPreviewImage> sources;
    QList<PreviewBrushData> brushes;
    for (int s = 0; s < 4; ++s) {
        HDRPreviewImage source = flatPreview(width, height, Qt::black);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 3; ++x)
                source.scanLine(y)[x] = static_cast<unsigned char>(byte(rng));
        sources << source;
        PreviewBrushData brush{QSize(width, height)};
        HDREngine::BaseData<unsigned char>* mask = brush.removeSectionMask();
        for (int i = 0; i < mask->size(); ++i)
            mask->data()[i] = static_cast<unsigned char>(byte(rng) < 60 ? 255 : byte(rng));
        brushes << brush;
    }
    HDRPreviewImage preview = flatPreview(width, height, Qt::magenta);
    RecordingDelegate delegate;
    PreviewStackImageEngine().updatePreviewImage(preview, sources, brushes, &delegate);
    EXPECT_EQ(delegate.kinds().right(1), "F");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0, weights = 0;
                for (int s = 0; s < 4; ++s) {
                    HDREngine::BaseData<unsigned char>* mask = brushes[s].removeSectionMask();
                    const unsigned w = 255u - mask->data()[y * mask->stride() + x];
                    sum += w * sources[s].constScanLine(y)[3 * x + c];
                    weights += w;
                }
                ASSERT_EQ(preview.constScanLine(y)[3 * x + c], weights ? sum / weights : 0u) << x << "," << y << " " << c;
            }
}

TEST(PreviewStack, Refusals)
{
    HDRPreviewImage preview = flatPreview(4, 4, Qt::magenta);
    const HDRPreviewImage source = flatPreview(4, 4, Qt::white);
    const HDRPreviewImage smaller = flatPreview(4, 3, Qt::white);
    PreviewStackImageEngine engine;
    HDRPreviewImage none;
    struct Case
    {
        const char* name;
        HDRPreviewImage* target;
        QList<HDRPreviewImage> sources;
        QList<PreviewBrushData> brushes;
        const char* message;
    };
    const QList<Case> cases = {
        {"null preview", &none, {source}, {}, "null preview or empty source images"},
        {"no sources", &preview, {}, {}, "null preview or empty source images"},
        {"three sources, two brushes", &preview, {source, source, source}, {flatBrush(4, 4, 0), flatBrush(4, 4, 0)},
         "source image length and mask set count are not matched"},
        {"second source smaller", &preview, {source, smaller}, {}, "source and mask sizes not matched"},
        {"first source smaller", &preview, {smaller, source}, {}, "source and mask sizes not matched"},
        {"mask smaller", &preview, {source, source}, {flatBrush(4, 4, 0), flatBrush(4, 2, 0)},
         "source and mask sizes not matched"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(failureOf([&] { engine.updatePreviewImage(*c.target, c.sources, c.brushes, nullptr); }), c.message)
            << c.name;
        EXPECT_EQ(QColor(preview.colorAt(0, 0)), QColor(Qt::magenta)) << c.name;  // untouched
    }
}
