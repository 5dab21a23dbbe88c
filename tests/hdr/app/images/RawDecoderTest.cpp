// The RAW decoder wrapper on DNGs built in the test: result codes, states,
// settings, delivery order and orientation, and a cross-check against
// LibRaw's own processing with the same settings.
#include "RawTestFiles.h"

#include "app/images/CameraRawObj.h"
#include "app/images/IULibRawObj.h"

#include <libraw/libraw.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace hdrtest;

namespace {

struct Released
{
    void operator()(IULibRawObj* object) const { IULibRawObj::Release(&object); }
};
using RawPtr = std::unique_ptr<IULibRawObj, Released>;

RawPtr create(QString const& path)
{
    return RawPtr(IULibRawObj::Create(path.toStdWString()));
}

struct Delivered
{
    int width = 0;
    int height = 0;
    int format = 0;
    std::vector<std::vector<quint16>> rows;
};

int createImage(void* context, int width, int height, int format)
{
    auto* d = static_cast<Delivered*>(context);
    d->width = width;
    d->height = height;
    d->format = format;
    d->rows.assign(size_t(height), std::vector<quint16>(size_t(width) * 3));
    return 1;
}
int getRow(void* context, unsigned char*& row, int y)
{
    row = reinterpret_cast<unsigned char*>(static_cast<Delivered*>(context)->rows[size_t(y)].data());
    return 1;
}
int releaseRow(void*, unsigned char*&, int)
{
    return 1;
}

SRawDecodeCB callbacks(Delivered& d, int rgbOrder = 1)
{
    SRawDecodeCB cb;
    cb.size = sizeof cb;
    cb.rgbOrder = rgbOrder;
    cb.createImage = &createImage;
    cb.getRow = &getRow;
    cb.releaseRow = &releaseRow;
    cb.context = &d;
    return cb;
}

RawDecodeParam params(IULibRawObj& raw, bool quick = false)
{
    RawDecodeParam p;
    p.size = sizeof p;
    raw.InitDecodeParam(p);
    p.quickInterpolation = quick ? 1 : 0;
    p.useAutoWB = 0;  // LibRaw uses the camera balance when both are on
    return p;
}

int decodeFile(QString const& path, Delivered& d, RawDecodeParam* override = nullptr, int rgbOrder = 1)
{
    RawPtr raw = create(path);
    RawDecodeParam p = override ? *override : params(*raw);
    int r;
    if ((r = raw->SetDecodeParam(p)) != 1 || (r = raw->UnpackFile()) != 1
        || (r = raw->SetDecodeParam_Exposure(p)) != 1 || (r = raw->ConvertRawToRGB()) != 1)
        return r;
    SRawDecodeCB cb = callbacks(d, rgbOrder);
    return raw->GetDecodedImage(cb);
}

class RawDecoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dng = dir.filePath(QStringLiteral("shot.dng"));
        ASSERT_TRUE(writeFile(dng, dngBytes(TestDng())));
    }
    QTemporaryDir dir;
    QString dng;
};

} // namespace

TEST_F(RawDecoderTest, DecodesAndMatchesLibRawsOwnProcessing)
{
    Delivered ours;
    ASSERT_EQ(decodeFile(dng, ours), 1);
    EXPECT_EQ(ours.width, 64);
    EXPECT_EQ(ours.height, 40);
    EXPECT_EQ(ours.format, RawPixelRGB);

    // LibRaw's own chain with the settings the wrapper uses for a reader:
    // AHD, 16 bits, sRGB, camera balance, brightness 2, no auto-brightening.
    LibRaw own;
    own.imgdata.params.output_bps = 16;
    own.imgdata.params.output_color = 1;
    own.imgdata.params.use_camera_wb = 1;
    own.imgdata.params.use_camera_matrix = 1;
    own.imgdata.params.user_qual = 3;
    own.imgdata.params.bright = 2;
    own.imgdata.params.no_auto_bright = 1;
    own.imgdata.params.gamm[0] = 0.45;
    own.imgdata.params.gamm[1] = 4.5;
    ASSERT_EQ(own.open_file(dng.toUtf8().constData()), LIBRAW_SUCCESS);
    ASSERT_EQ(own.unpack(), LIBRAW_SUCCESS);
    ASSERT_EQ(own.dcraw_process(), LIBRAW_SUCCESS);
    int error = 0;
    libraw_processed_image_t* image = own.dcraw_make_mem_image(&error);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 64);
    ASSERT_EQ(image->height, 40);
    ASSERT_EQ(image->bits, 16);
    auto const* samples = reinterpret_cast<quint16 const*>(image->data);
    int differing = 0;
    quint16 low = 65535, high = 0;
    for (auto const& row : ours.rows)
        for (quint16 v : row) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    // Not a flat or clipped image: the comparison means something.
    EXPECT_LT(low, 20000);
    EXPECT_GT(high, 30000);
    for (int y = 0; y < 40; ++y)
        for (int i = 0; i < 64 * 3; ++i)
            differing += samples[y * 64 * 3 + i] != ours.rows[size_t(y)][size_t(i)];
    LibRaw::dcraw_clear_mem(image);
    EXPECT_EQ(differing, 0);
}

TEST_F(RawDecoderTest, RecordSizeAndStateAreChecked)
{
    RawPtr raw = create(dng);
    RawDecodeParam bad;
    bad.size = sizeof bad - 1;
    bad.halfSize = 7;
    EXPECT_EQ(raw->InitDecodeParam(bad), -102);
    EXPECT_EQ(bad.halfSize, 7);  // unchanged
    EXPECT_EQ(raw->SetDecodeParam(bad), -102);
    EXPECT_EQ(raw->SetDecodeParam_Exposure(bad), -102);
    RawImageInfo info;
    info.size = 3;
    EXPECT_EQ(raw->GetImageInfo(info), -102);

    EXPECT_EQ(raw->ConvertRawToRGB(), -102);  // before unpacking
    Delivered d;
    SRawDecodeCB cb = callbacks(d);
    EXPECT_EQ(raw->GetDecodedImage(cb), -102);
    RawDecodeParam p = params(*raw);
    ASSERT_EQ(raw->SetDecodeParam(p), 1);
    ASSERT_EQ(raw->UnpackFile(), 1);
    EXPECT_EQ(raw->UnpackFile(), 1);  // no work the second time
    ASSERT_EQ(raw->ConvertRawToRGB(), 1);
    EXPECT_EQ(raw->ConvertRawToRGB(), -102);  // twice
    cb.size = 1;
    EXPECT_EQ(raw->GetDecodedImage(cb), -102);
    cb.size = sizeof cb;
    EXPECT_EQ(raw->GetDecodedImage(cb), 1);
    EXPECT_EQ(raw->GetDecodedImage(cb), -102);  // delivered once per conversion

    info.size = sizeof info;
    ASSERT_EQ(raw->GetImageInfo(info), 1);
    EXPECT_STREQ(info.make, "Leica");
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 40);
}

TEST_F(RawDecoderTest, FilesThatAreNotRawGiveTheirCodes)
{
    const QString text = dir.filePath(QStringLiteral("notes.CR2"));
    ASSERT_TRUE(writeFile(text, QByteArray("just some text, no image at all\n").repeated(20)));
    const QString longPath = dir.filePath(QString(300, QLatin1Char('a')) + QStringLiteral(".dng"));
    struct Case
    {
        QString path;
        int unpack;
        int thumbnail;
    } cases[] = {
        {text, -205, -101},
        {dir.filePath(QStringLiteral("missing.dng")), -200, -200},
        {longPath, -200, -200},
    };
    for (Case const& c : cases) {
        RawPtr raw = create(c.path);
        EXPECT_EQ(raw->UnpackFile(), c.unpack) << c.path.toStdString();
        RawPtr again = create(c.path);
        unsigned char* buffer = reinterpret_cast<unsigned char*>(&again);
        int length = 5;
        ThumbnailFormat format = ThumbnailJpeg;
        EXPECT_EQ(again->GetThumbnail(&buffer, &length, &format), c.thumbnail);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(format, ThumbnailNone);
    }
}

TEST_F(RawDecoderTest, SettingsFollowTheirRules)
{
    auto* raw = static_cast<CCameraRawObj*>(IULibRawObj::Create(dng.toStdWString()));
    RawPtr owner(raw);
    RawDecodeParam p = params(*raw);
    // Exposure 0 below highlight mode 4 gives brightness 2, 3 gives 6.5, and
    // 4 (outside -3..3) leaves it.
    struct
    {
        double exposure;
        double brightness;
    } exposures[] = {{0, 2}, {3, 6.5}, {-3, 0.5}, {4, 0.5}};
    for (auto const& e : exposures) {
        p.exposure = e.exposure;
        raw->SetDecodeParam_Exposure(p);
        EXPECT_FLOAT_EQ(raw->brightness(), e.brightness) << e.exposure;
    }
    // Highlight recovery 1 blends and switches the saturation level off.
    p.highlightRecovery = 1;
    p.saturation = 200;
    raw->SetDecodeParam(p);
    EXPECT_EQ(raw->highlightMode(), 2);
    EXPECT_EQ(raw->saturationLevel(), -1);
    p.highlightRecovery = 3;
    raw->SetDecodeParam(p);
    EXPECT_EQ(raw->highlightMode(), 6);
    // Shadow 5 adds 50 to the black level; 0 keeps what was set.
    p.shadow = 5;
    raw->SetDecodeParam(p);
    p.shadow = 0;
    raw->SetDecodeParam(p);
    EXPECT_EQ(raw->shadowOffset(), 50);
    // Saturation on an unpacked file: 255 keeps the white level, 128 about
    // halves it.
    p.highlightRecovery = 0;
    p.saturation = 0;
    raw->SetDecodeParam(p);
    ASSERT_EQ(raw->UnpackFile(), 1);
    p.saturation = 255;
    raw->SetDecodeParam(p);
    EXPECT_EQ(raw->saturationLevel(), raw->whiteLevel());
    p.saturation = 128;
    raw->SetDecodeParam(p);
    EXPECT_EQ(raw->saturationLevel(), 128 * raw->whiteLevel() / 255);
}

TEST(RawOutputCurve, BrightnessTwoClipsTheUpperHalf)
{
    std::vector<unsigned short> curve = CCameraRawObj::outputCurve(0.45, 4.5, 32768);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[32768], 65535);
    EXPECT_EQ(curve[65535], 65535);
    EXPECT_LT(curve[32000], 65535);
    // The toe is linear with slope 4.5 (in units of the input scale).
    EXPECT_EQ(curve[10], int(65536 * 10 / 32768.0 * 4.5));
    for (size_t i = 1; i < curve.size(); ++i)
        ASSERT_GE(curve[i], curve[i - 1]);
}

namespace {
int abortAt = 0;
std::vector<int> steps;
int recordSteps(SStatusInfoCB* info)
{
    steps.push_back(info->step);
    return info->step == abortAt ? 1 : 0;
}
} // namespace

TEST_F(RawDecoderTest, ProgressStepsAndAbort)
{
    {
        RawPtr raw = create(dng);
        SStatusInfoCB info;
        steps.clear();
        abortAt = 0;
        raw->SetProcessCallBack(&recordSteps, &info);
        Delivered d;
        RawDecodeParam p = params(*raw);
        raw->SetDecodeParam(p);
        ASSERT_EQ(raw->UnpackFile(), 1);
        ASSERT_EQ(raw->ConvertRawToRGB(), 1);
        SRawDecodeCB cb = callbacks(d);
        ASSERT_EQ(raw->GetDecodedImage(cb), 1);
        EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    }
    RawPtr raw = create(dng);
    SStatusInfoCB info;
    abortAt = 2;
    raw->SetProcessCallBack(&recordSteps, &info);
    EXPECT_EQ(raw->UnpackFile(), -1);
    EXPECT_EQ(raw->ConvertRawToRGB(), -102);  // buffers freed, not unpacked
}

TEST_F(RawDecoderTest, DeliveryOrderAndOrientation)
{
    Delivered rgb, bgr;
    ASSERT_EQ(decodeFile(dng, rgb), 1);
    ASSERT_EQ(decodeFile(dng, bgr, nullptr, 0), 1);
    EXPECT_EQ(bgr.format, RawPixelBGR);
    for (int x = 0; x < 64; x += 9) {
        EXPECT_EQ(bgr.rows[5][size_t(x) * 3], rgb.rows[5][size_t(x) * 3 + 2]);
        EXPECT_EQ(bgr.rows[5][size_t(x) * 3 + 2], rgb.rows[5][size_t(x) * 3]);
    }
    // Orientation 6 delivers a W x H image for an H x W conversion: output
    // pixel (r, c) is source pixel (H - 1 - c, r).
    TestDng turned;
    turned.orientation = 6;
    const QString path = dir.filePath(QStringLiteral("turned.dng"));
    ASSERT_TRUE(writeFile(path, dngBytes(turned)));
    Delivered upright;
    ASSERT_EQ(decodeFile(path, upright), 1);
    ASSERT_EQ(upright.width, 40);
    ASSERT_EQ(upright.height, 64);
    for (int r : {0, 17, 63})
        for (int c : {0, 11, 39})
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(upright.rows[size_t(r)][size_t(c) * 3 + k], rgb.rows[size_t(39 - c)][size_t(r) * 3 + k]);
}

TEST_F(RawDecoderTest, ThumbnailsAndTemperature)
{
    TestDng withPreview;
    withPreview.previewWidth = 1616;
    withPreview.previewHeight = 1080;
    const QString path = dir.filePath(QStringLiteral("preview.dng"));
    ASSERT_TRUE(writeFile(path, dngBytes(withPreview)));
    RawPtr raw = create(path);
    unsigned char* buffer = nullptr;
    int length = 0;
    ThumbnailFormat format = ThumbnailNone;
    ASSERT_EQ(raw->GetThumbnail(&buffer, &length, &format), 1);
    EXPECT_EQ(format, ThumbnailJpeg);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(buffer, length));
    EXPECT_EQ(decoded.size(), QSize(1616, 1080));

    // Tint 0 is the green factor 1.2625; out-of-range values change nothing.
    double a[3], b[3];
    Temperature_to_RGB(5000, 1.2625, a);
    Temperature_to_RGB(5000, 1, b);
    EXPECT_DOUBLE_EQ(a[1] * 1.2625, b[1]);
    double T = 0, g = 0;
    RGB_to_Temperature(b, &T, &g);
    EXPECT_NEAR(T, 5000, 10);
    EXPECT_NEAR(g, 1, 0.01);
}
