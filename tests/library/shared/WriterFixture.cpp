#include "WriterFixture.h"

#include "DngTestWriter.h"
#include "ProgramPipes.h"
#include "TaskTestSupport.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/ThumbTable.h"
#include "core/base/ContainerChildItem.h"
#include "library/versions/ExifAsset.h"
#include "library/import/FolderImportAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/base/PathAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/thumbs/VersionWriterAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/requests/SettingsRequestor.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QReadLocker>
#include <QSqlError>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

namespace writertest {

namespace {

struct CountingErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    int warnings = 0;
};

void countWarning(j_common_ptr info, int level)
{
    if (level < 0)
        ++reinterpret_cast<CountingErrors*>(info->err)->warnings;
}

void failDecode(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<CountingErrors*>(info->err)->jump, 1);
}

} // namespace

DecodedJpeg decodeJpeg(const QByteArray& bytes)
{
    DecodedJpeg out;
    jpeg_decompress_struct d;
    CountingErrors errors;
    d.err = jpeg_std_error(&errors.manager);
    errors.manager.emit_message = countWarning;
    errors.manager.error_exit = failDecode;
    jpeg_create_decompress(&d);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&d);
        out.ok = false;
        return out;
    }
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    out.width = int(d.output_width);
    out.height = int(d.output_height);
    out.restartInterval = int(d.restart_interval);
    out.mcusPerRow = int(d.MCUs_per_row);
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.rgb.data() + size_t(d.output_scanline) * size_t(out.width) * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    out.warnings = errors.warnings;
    jpeg_destroy_decompress(&d);
    out.ok = true;
    return out;
}

QByteArray pictureDng(int width, int height, bool jpegPreview)
{
    return dngtest::dngBytes(pictureDngOptions(width, height, jpegPreview));
}

dngtest::DngOptions pictureDngOptions(int width, int height, bool jpegPreview)
{
    dngtest::DngOptions options = dngtest::srgbCameraOptions(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int colour = (y % 2) * 2 + (x % 2); // R G / G B
            double v = 0;
            if (colour == 0)
                v = 0.1 + 0.35 * x / width;
            else if (colour == 3)
                v = 0.05 + 0.3 * y / height;
            else
                v = 0.15 + 0.2 * (x + y) / (width + height);
            options.samples[size_t(y) * size_t(width) + size_t(x)] = quint16(v * 65535);
        }
    options.previewWidth = jpegPreview ? 320 : 0;
    options.previewHeight = 213;
    return options;
}

void WriterFixture::SetUp()
{
    // The program's settings requestor may hold edits that earlier tests
    // made in catalogs that are gone: with writers installed they would be
    // written (and fail) while a test waits. Its timer stays off here; these
    // tests drive requestors of their own.
    tasktest::drainNotifications();
    QCoreApplication::processEvents();
    SettingsRequestor::instance()->timer()->stop();
    VersionFixture::SetUp();
    m_root = m_dir.path();
    m_homes = programpipes::prepare(m_root);
}

void WriterFixture::TearDown()
{
    tasktest::drainNotifications();
    SettingsRequestor::instance()->timer()->stop();
    // Later tests' leftover edits find no writers, as before these tests.
    VersionAsset::installChild(VersionAsset::SettingsWriterSlot, {});
    VersionAsset::installChild(VersionAsset::VersionWriterSlot, {});
    programpipes::restore(m_homes);
    VersionFixture::TearDown();
}

QByteArray WriterFixture::storedThumb(const Version& v)
{
    const DbID thumb = v->versionRow().thumbID;
    if (!thumb.isComplete())
        return QByteArray();
    return CatalogTables::instance().thumbTable().getThumb(thumb).bytes;
}

QString WriterFixture::previewFile(const Version& v)
{
    QString uuid = v->versionRow().uuid.toQString();
    uuid = uuid.mid(uuid.lastIndexOf(QLatin1Char('/')) + 1);
    return m_images + QStringLiteral("/.cache.noindex/") + uuid + QStringLiteral(".prv.noindex");
}

int WriterFixture::write(const Version& v)
{
    v->setModified(true);
    return wait(v->versionWriterAsset());
}

} // namespace writertest
