// The maker test files must be what LibRaw takes for each camera maker: the
// make it reports, the samples it unpacks, the colour layout, preview and
// white balance.

#include "MakerTestFiles.h"

#include <gtest/gtest.h>

#include <libraw/libraw.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

using namespace makerfiles;

namespace {

const Kind kAllKinds[] = {
    Kind::FujiRaf,    Kind::KodakDcr,   Kind::MinoltaMrw, Kind::PanasonicRaw, Kind::PanasonicRw2, Kind::SamsungSrw,
    Kind::SonyArw,    Kind::SonySr2,    Kind::PentaxPef,  Kind::PentaxDng,    Kind::OlympusOrf,   Kind::CanonCr2,
    Kind::CanonTif,   Kind::CanonCrw,   Kind::NikonNef,   Kind::NikonNrw,
};

// LibRaw over the file's bytes; `file` must outlive it.
std::unique_ptr<LibRaw> openWithLibRaw(const File& file)
{
    auto raw = std::make_unique<LibRaw>();
    const int status = raw->open_buffer(const_cast<char*>(file.bytes.constData()), size_t(file.bytes.size()));
    EXPECT_EQ(status, LIBRAW_SUCCESS) << LibRaw::strerror(status);
    return status == LIBRAW_SUCCESS ? std::move(raw) : nullptr;
}

QChar colourLetter(int colour) { return QLatin1Char("RGBG"[colour & 3]); }

// Opens, unpacks and compares everything the file says about itself.
void expectLibRawAgrees(const File& file, const Options& options)
{
    auto raw = openWithLibRaw(file);
    ASSERT_TRUE(raw);
    const libraw_data_t& d = raw->imgdata;
    EXPECT_EQ(QString::fromLatin1(d.idata.make), file.make);
    EXPECT_TRUE(file.model.endsWith(QString::fromLatin1(d.idata.model))) << d.idata.model;
    ASSERT_EQ(d.sizes.raw_width, file.width);
    ASSERT_EQ(d.sizes.raw_height, file.height);
    EXPECT_EQ(d.sizes.left_margin, 0);
    EXPECT_EQ(d.sizes.top_margin, 0);

    // The whole raw area, sample for sample.
    ASSERT_EQ(raw->unpack(), LIBRAW_SUCCESS);
    ASSERT_NE(d.rawdata.raw_image, nullptr) << raw->unpack_function_name();
    ASSERT_EQ(file.samples.size(), size_t(file.width) * size_t(file.height));
    const int pitch = d.rawdata.sizes.raw_pitch / 2;
    int mismatches = 0;
    for (int y = 0; y < file.height; ++y)
        for (int x = 0; x < file.width; ++x)
            if (d.rawdata.raw_image[y * pitch + x] != file.samples[size_t(y) * size_t(file.width) + size_t(x)])
                ++mismatches;
    EXPECT_EQ(mismatches, 0) << "with " << raw->unpack_function_name();
    for (unsigned short s : file.samples)
        ASSERT_LE(int(s), file.white);

    // Colour layout.
    const int period = file.cfa.size() == 36 ? 6 : 2;
    ASSERT_EQ(file.cfa.size(), period * period);
    EXPECT_EQ(d.idata.filters == 9, period == 6);
    QString layout;
    for (int row = 0; row < period; ++row)
        for (int col = 0; col < period; ++col)
            layout.append(colourLetter(raw->COLOR(row, col)));
    EXPECT_EQ(layout, file.cfa);

    if (file.hasCamMul) {
        ASSERT_GT(d.color.cam_mul[1], 0.0f);
        EXPECT_NEAR(d.color.cam_mul[0] / d.color.cam_mul[1], options.camMul[0] / options.camMul[1], 0.01);
        EXPECT_NEAR(d.color.cam_mul[2] / d.color.cam_mul[1], options.camMul[2] / options.camMul[1], 0.01);
    }

    if (file.hasPreview) {
        ASSERT_EQ(raw->unpack_thumb(), LIBRAW_SUCCESS);
        EXPECT_EQ(d.thumbnail.tformat, LIBRAW_THUMBNAIL_JPEG);
        ASSERT_NE(d.thumbnail.thumb, nullptr);
        EXPECT_EQ(QByteArray(d.thumbnail.thumb, int(d.thumbnail.tlength)), file.preview);
    } else {
        EXPECT_NE(raw->unpack_thumb(), LIBRAW_SUCCESS);
    }
}

TEST(MakerTestFiles, LibRawReadsEveryKindAsItsMaker)
{
    for (Kind kind : kAllKinds) {
        const Options options;
        const File file = build(kind, options);
        SCOPED_TRACE(file.extension.toStdString() + " " + file.makeTag.toStdString() + " " +
                     file.container.toStdString());
        EXPECT_EQ(file.extension, extensionOf(kind));
        EXPECT_EQ(file.makeTag, defaultMakeOf(kind));
        EXPECT_EQ(file.width, options.width);
        EXPECT_EQ(file.height, options.height);
        EXPECT_TRUE(file.hasPreview);
        EXPECT_TRUE(file.hasCamMul);
        expectLibRawAgrees(file, options);
    }
}

TEST(MakerTestFiles, OtherSizesWithoutPreviewOrWhiteBalance)
{
    const std::pair<int, int> sizes[] = {{128, 40}, {43, 35}};
    for (Kind kind : kAllKinds) {
        for (const auto& size : sizes) {
            Options options;
            options.width = size.first;
            options.height = size.second;
            options.jpegPreview = false;
            options.camMul[0] = options.camMul[1] = options.camMul[2] = 0;
            const File file = build(kind, options, 7);
            SCOPED_TRACE(file.extension.toStdString() + " " + std::to_string(size.first));
            // Odd sizes are rounded down to what the container can hold.
            const int step = kind == Kind::CanonCrw ? 8 : 2;
            EXPECT_EQ(file.width, size.first / step * step);
            EXPECT_EQ(file.height, size.second / step * step);
            EXPECT_FALSE(file.hasPreview);
            EXPECT_FALSE(file.hasCamMul);
            expectLibRawAgrees(file, options);
        }
    }
}

TEST(MakerTestFiles, XTransRafCarriesTheSixBySixLayout)
{
    Options options;
    options.xTrans = true;
    const File file = build(Kind::FujiRaf, options);
    EXPECT_EQ(file.container, QStringLiteral("maker container"));
    EXPECT_EQ(file.cfa, QStringLiteral("GGRGGBGGBGGRBRGRBGGGBGGRGGRGGBRBGBRG"));
    // Every row and every column of the pattern holds all three colours.
    for (int i = 0; i < 6; ++i) {
        QString row = file.cfa.mid(i * 6, 6);
        QString col;
        for (int k = 0; k < 6; ++k)
            col.append(file.cfa.at(k * 6 + i));
        for (QChar c : {QLatin1Char('R'), QLatin1Char('G'), QLatin1Char('B')}) {
            EXPECT_TRUE(row.contains(c));
            EXPECT_TRUE(col.contains(c));
        }
    }
    expectLibRawAgrees(file, options);
}

TEST(MakerTestFiles, BuildIsDeterministicAndFollowsTheSeed)
{
    for (Kind kind : kAllKinds) {
        SCOPED_TRACE(extensionOf(kind).toStdString());
        const File a = build(kind, Options(), 3);
        const File b = build(kind, Options(), 3);
        const File c = build(kind, Options(), 4);
        EXPECT_EQ(a.bytes, b.bytes);
        EXPECT_EQ(a.samples, b.samples);
        EXPECT_NE(a.samples, c.samples);
        EXPECT_NE(a.bytes, c.bytes);
    }
}

TEST(MakerTestFiles, SamplesSpanTheirRangeWithoutZeros)
{
    // Zero and the top are defect markers for some makers; the pattern keeps
    // clear of both but must still exercise the high bits.
    for (Kind kind : {Kind::SonyArw, Kind::OlympusOrf}) {
        const File file = build(kind);
        unsigned low = 0xffff;
        unsigned high = 0;
        for (unsigned short s : file.samples) {
            low = std::min<unsigned>(low, s);
            high = std::max<unsigned>(high, s);
        }
        EXPECT_GT(low, 0u);
        EXPECT_LT(high, unsigned(file.white));
        EXPECT_GE(high, unsigned(file.white) * 3 / 4);
    }
}

} // namespace
