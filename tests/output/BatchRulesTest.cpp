// The rules of batch output that need no rendering: an output's scale
// factor, the extension token a file-name template is completed with, the
// batch summary's clock text and its wording.
#include "output/BatchAsset.h"
#include "output/BatchControllerAsset.h"

#include <gtest/gtest.h>

namespace {

TEST(BatchRules, ScaleFactors)
{
    const struct {
        int mode;
        QSize limits;
        QSize stack;
        int rotation;
        bool dontEnlarge;
        double factor;
    } cases[] = {
        {OutputFormat::eFitWidthHeight, {800, 600}, {4000, 3000}, 0, false, 0.2},
        {OutputFormat::eFitWidthHeight, {800, 600}, {4000, 3000}, 1, false, 0.15},  // quarter turn: sides swap
        {OutputFormat::eFitWidthHeight, {800, 600}, {4000, 3000}, 2, false, 0.2},   // half turn: they do not
        {OutputFormat::eFitLongShort, {800, 600}, {3000, 4000}, 0, false, 0.2},     // a portrait fits as a landscape
        {OutputFormat::eFitLongShort, {800, 600}, {400, 300}, 0, true, 1.0},        // never enlarged
        {OutputFormat::eFitLongShort, {800, 600}, {400, 300}, 0, false, 2.0},
        {OutputFormat::eFullSize, {800, 600}, {4000, 3000}, 1, false, 1.0},
    };
    for (const auto& c : cases) {
        FileOutputFormat format;
        format.resizeMode = c.mode;
        format.size = c.limits;
        format.dontEnlarge = c.dontEnlarge;
        EXPECT_DOUBLE_EQ(BatchAsset::scaleFactor(&format, c.stack, c.rotation), c.factor)
            << c.mode << " " << c.stack.width() << "x" << c.stack.height() << " turn " << c.rotation;
    }
}

TEST(BatchRules, TemplatesEndInTheirExtensionToken)
{
    const struct {
        bool copy;
        int fileFormat;
        const char* in;
        const char* out;
    } cases[] = {
        {false, OutputFormat::eJpeg, "", "[vname][ext]"},
        {false, OutputFormat::eJpeg, "[vname]_web", "[vname]_web[ext]"},
        {false, OutputFormat::eJpeg, "[name][>oext]", "[name][>ext]"},
        {false, OutputFormat::eTif8, "[name][ext]", "[name][ext]"},
        {false, OutputFormat::ePreview, "", ""},
        {true, OutputFormat::eJpeg, "", "[ofullname]"},
        {true, OutputFormat::eJpeg, "[name][<ext]", "[name][<oext]"},
        {true, OutputFormat::eJpeg, "[name]", "[name][oext]"},
        {true, OutputFormat::eJpeg, "[>ofullname]", "[>ofullname]"},
    };
    for (const auto& c : cases) {
        FileOutputFormat file;
        CopyOutputFormat copy;
        OutputFormat& format = c.copy ? static_cast<OutputFormat&>(copy) : file;
        format.fileFormat = c.fileFormat;
        format.renameTemplate = BString(QString::fromLatin1(c.in));
        EXPECT_EQ(BatchAsset::completedTemplate(&format), QString::fromLatin1(c.out)) << c.in;
    }
}

TEST(BatchRules, TheSummaryReadsAsTheUserSeesIt)
{
    EXPECT_EQ(BatchControllerAsset::elapsedText(59999), QStringLiteral("59.999"));
    EXPECT_EQ(BatchControllerAsset::elapsedText(60000), QStringLiteral("1:00.000"));
    EXPECT_EQ(BatchControllerAsset::elapsedText(3600000), QStringLiteral("1:00:00.000"));
    EXPECT_EQ(BatchControllerAsset::summaryText(QStringLiteral("Trip"), 3, 0, 45500),
              QStringLiteral("Batch Trip complete: 3 items in 45.500 seconds.  15.2 seconds per image."));
    EXPECT_TRUE(BatchControllerAsset::summaryText(QString(), 1, 1, 10).endsWith(QStringLiteral(" (1 Error)")));
    EXPECT_TRUE(BatchControllerAsset::summaryText(QString(), 4, 2, 10).endsWith(QStringLiteral(" (2 Errors)")));
}

} // namespace
