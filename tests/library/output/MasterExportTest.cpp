// What leaves the program from a catalogued master: its decoded sensor data
// as a DNG (read back by LibRaw) and its EXIF list in an output JPEG (read
// back through a master of the written file).
#include "MasterFileFixture.h"

#include "DngTestWriter.h"
#include "MakerTestFiles.h"
#include "../OutputTestSupport.h"
#include "RawDecoderTestSupport.h"

#include "cameras/base/CameraReader.h"
#include "cameras/base/DNGWriter.h"
#include "cameras/base/UnCompressedRawDataAsset.h"
#include "exif/ExifList.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/output/JpegOutputAsset.h"
#include "library/versions/RawDataAsset.h"

#include <libraw/libraw.h>

#include <QFile>

#include <vector>

namespace {

QString text(const ExifList& list, int id)
{
    bool found = false;
    return list.getString(id, 0, found).toQString();
}

class MasterExportTest : public MasterFileFixture
{
protected:
    void SetUp() override
    {
        outputtest::prepare();
        MasterFileFixture::SetUp();
        registerRawDataAssets();
    }
};

} // namespace

// The exported DNG holds exactly the samples the master decoded, in either
// byte order, with each filter cell's colour where the source file had it.
TEST_F(MasterExportTest, DngOfARealMasterHoldsItsDecodedSamples)
{
    dngtest::DngOptions motorola;
    motorola.bigEndian = true;
    motorola.compression = 7;
    motorola.bits = 14;
    motorola.cfaPattern = {1, 0, 2, 1};
    motorola.samples = dngtest::testSamples(motorola.width, motorola.height, 14, 9);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString cfa; // top-left 2 x 2 cell, row by row
    };
    const makerfiles::File nef = makerfiles::build(makerfiles::Kind::NikonNef);
    const makerfiles::File cr2 = makerfiles::build(makerfiles::Kind::CanonCr2, makerfiles::Options(), 3);
    const Case cases[] = {
        {"plain.dng", dngtest::dngBytes(dngtest::DngOptions()), QStringLiteral("RGGB")},
        {"motorola.dng", dngtest::dngBytes(motorola), QStringLiteral("GRBG")},
        {"maker.NEF", nef.bytes, nef.cfa.left(4)},
        {"maker.CR2", cr2.bytes, cr2.cfa.left(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QString::fromLatin1(c.name), c.bytes);
        const Master m = master(QString::fromLatin1(c.name));
        ASSERT_TRUE(m);
        const QString out = m_dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".export.dng"));
        AssetPtr<DNGWriter> writer(new DNGWriter(BaseAssetPtr(m.get()), BString(out)));
        ASSERT_EQ(wait(BaseAssetPtr(writer.get())), 0);
        EXPECT_TRUE(writer->valid());

        const AssetPtr<UnCompressedRawDataAsset> decoded = m->unCompressedRawDataAsset();
        std::vector<quint16> samples;
        {
            AutoUser user;
            ASSERT_EQ(decoded->waitBlock(user), 0);
            samples = rawtest::contents(decoded->samples);
        }
        ASSERT_FALSE(samples.empty());

        LibRaw raw;
        ASSERT_EQ(raw.open_file(QFile::encodeName(out).constData()), LIBRAW_SUCCESS);
        ASSERT_EQ(raw.unpack(), LIBRAW_SUCCESS);
        const libraw_rawdata_t& data = raw.imgdata.rawdata;
        ASSERT_TRUE(data.raw_image);
        const int w = data.sizes.raw_width;
        const int h = data.sizes.raw_height;
        ASSERT_EQ(size_t(w) * size_t(h), samples.size());
        const int pitch = int(data.sizes.raw_pitch / 2);
        // The decoded samples with the white-balance gains of their colour
        // divided out again, none above the file's white level.
        CameraReader* reader = m->cameraReaderAsset()->reader;
        ASSERT_NE(reader, nullptr);
        int wrong = 0, aboveWhite = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int colour = raw.COLOR(y, x) == 3 ? 1 : raw.COLOR(y, x);
                const quint16 want = DNGWriter::exportedSample(*reader, colour, samples[size_t(y) * w + x]);
                aboveWhite += data.raw_image[y * pitch + x] > raw.imgdata.color.maximum;
                if (data.raw_image[y * pitch + x] != want && ++wrong <= 3)
                    ADD_FAILURE() << "sample " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(aboveWhite, 0);

        QString cell;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                cell += QLatin1Char(raw.imgdata.idata.cdesc[raw.COLOR(y, x)]);
        EXPECT_EQ(cell, c.cfa);
    }
}

// An output given the master's own EXIF asset writes that list: a master of
// the written JPEG reads the camera's make and model back.
TEST_F(MasterExportTest, OutputWritesTheMastersExifList)
{
    dngtest::DngOptions options;
    options.make = "Exporter Make";
    options.model = "Exporter Model 3";
    writeFile(QStringLiteral("source.dng"), dngtest::dngBytes(options));
    const Master source = master(QStringLiteral("source.dng"));
    ASSERT_TRUE(source);

    outputtest::PatternImage image(QSize(64, 48));
    image.stage.smooth = true;
    AssetPtr<JpegOutputAsset> output(new JpegOutputAsset(BaseAssetPtr()));
    output->setImage(image.stack);
    output->outputPath = BString(imagePath(QStringLiteral("out.jpg")));
    output->embedExif = true;
    output->setExifAsset(BaseAssetPtr(source->exifAsset().get()));
    ASSERT_EQ(wait(BaseAssetPtr(output.get())), 0);

    const Master written = master(QStringLiteral("out.jpg"));
    ASSERT_TRUE(written);
    const AssetPtr<ExifAsset> exif = written->exifAsset();
    ASSERT_EQ(wait(BaseAssetPtr(exif.get())), 0);
    ASSERT_TRUE(exif->exifList);
    EXPECT_EQ(text(*exif->exifList, ExifList::kTIFFTAG_MAKE), QString::fromLatin1(options.make));
    EXPECT_EQ(text(*exif->exifList, ExifList::kTIFFTAG_MODEL), QString::fromLatin1(options.model));
}
