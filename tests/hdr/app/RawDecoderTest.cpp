// The RAW decoder wrapper on DNGs built in the test: result codes, states,
// settings, delivery order and orientation, and a cross-check against
// LibRaw's own processing with the same settings.
#include "RawTestFiles.h"

#include "app/CameraRawObj.h"
#include "app/IULibRawObj.h"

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
    EXPECT_LT(low + 0, 65535);
    for (int y = 0; y < 40; ++y)
        for (int i = 0; i < 64 * 3; ++i)
            differing += samples[y * 64 * 3 + i] != ours.rows[size_t(y)][size_t(i)];
    LibRaw::dcraw_clear_mem(image);
    EXPECT_EQ(differing, 0);
}
