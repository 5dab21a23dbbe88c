// Files ZandrelHDR opens as brackets: the first byte names the file as a
// camera RAW (DNG), a JPEG or a TIFF, and whether its full image or its
// thumbnail is read. Every read ends with an image or with the reader's
// exception; a RAW image is no larger than the sensor data the file can
// hold, and a thumbnail no larger than asked.
#include "FuzzSupport.h"
#include "RawTestFiles.h"

#include "app/base/HDRException.h"
#include "app/images/HDRImageReader.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace {

const char* const kHdrImageSuffixes[] = {"dng", "jpg", "tif"};

QByteArray hdrImageSeed(char kind, const QByteArray& file)
{
    return QByteArray(1, kind) + file;
}

QByteArray tiffBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    return writer.write(image) ? bytes : QByteArray();
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    hdrtest::TestDng plain;
    hdrtest::TestDng previewed;
    previewed.previewWidth = 80;
    previewed.previewHeight = 60;
    previewed.orientation = 6;
    QImage picture(48, 32, QImage::Format_RGB888);
    picture.fill(QColor(30, 140, 220));
    hdrtest::ShotFacts facts;
    const QByteArray jpeg = hdrtest::jpegWithExif(picture, &facts);
    return {hdrImageSeed(0, hdrtest::dngBytes(plain)), hdrImageSeed(3, hdrtest::dngBytes(previewed)),
            hdrImageSeed(1, jpeg), hdrImageSeed(4, jpeg), hdrImageSeed(2, tiffBytes(picture))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] % 6;
    const QByteArray file = fuzz::bytesOf(data + 1, size - 1);
    const QString path = fuzz::writeTemp(QStringLiteral("bracket.") + QLatin1String(kHdrImageSuffixes[kind % 3]), file);
    HDRImageReader reader;
    CancellableFile input(path);
    try {
        if (kind >= 3) {
            const QSize asked(160, 120);
            const HDRThumbnailImage thumb = reader.readThumbnail(&input, asked);
            const QSize made = thumb.image().size();
            fuzz::check(made.width() <= asked.width() && made.height() <= asked.height(),
                        "a thumbnail is larger than asked");
            return 0;
        }
        const HDRImage image = reader.read(&input);
        if (image.isNull())
            return 0;
        const QSize made = image.imageRawSize();
        fuzz::check(made.width() > 0 && made.height() > 0, "an image without pixels reads as one");
        // Sensor data takes at least a bit a sample, however it is coded.
        if (kind == 0)
            fuzz::check(qint64(made.width()) * made.height() <= 8 * qint64(file.size()),
                        "a RAW image is larger than its file can hold");
    } catch (const HDRException&) {
    }
    return 0;
}
