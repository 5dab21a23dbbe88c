#include "GalleryTestSupport.h"

#include "common/TestSupport.h"

#include "core/state/Globals.h"
#include "library/output/Rename.h"
#include "library/versions/VersionAsset.h"
#include "output/Gallery.h"

#include <QDir>
#include <QFile>

void GalleryFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_gallery = m_dir.filePath(QStringLiteral("gallery")) + QLatin1Char('/');
    m_user = m_dir.filePath(QStringLiteral("user"));
    QDir root(m_dir.path());
    for (const char* folder : {"gallery/thumbs", "gallery/previews", "gallery/htmls", "user/Gallery"})
        ASSERT_TRUE(root.mkpath(QLatin1String(folder)));
    const QString shipped = testsupport::sourceDir() + QStringLiteral("/resources/defaults/Gallery/");
    for (const char* name : {"zandrel-gallery.js", "zandrel-image.js", "style.css"})
        ASSERT_TRUE(QFile::copy(shipped + QLatin1String(name), m_user + QStringLiteral("/Gallery/") + name)) << name;

    m_state = std::make_unique<Globals>();
    m_state->userHome = m_user;
    m_engine = std::make_unique<Rename>(m_dir.filePath(QStringLiteral("sequences.txt")));
    m_state->renamer = m_engine.get();
    globals = m_state.get();
}

void GalleryFixture::TearDown()
{
    globals = nullptr;
    m_state->renamer = nullptr;
    m_state.reset();
    m_engine.reset();
}

GalleryOutputFormat GalleryFixture::output(const QString& imageFile) const
{
    GalleryOutputFormat gallery;
    gallery.subfolder = m_gallery;
    gallery.currentImageFileName = imageFile;
    gallery.thumbSize = QSize(120, 90);
    gallery.previewSize = QSize(640, 480);
    gallery.galleryTitle = QStringLiteral("Album");
    gallery.galleryHeading = QStringLiteral("Heading");
    return gallery;
}

bool GalleryFixture::add(const QString& imageFile, const QString& title, const QString& caption)
{
    GalleryOutputFormat gallery = output(imageFile);
    return add(gallery, title, caption);
}

bool GalleryFixture::add(GalleryOutputFormat& gallery, const QString& title, const QString& caption)
{
    m_title = title;
    m_caption = caption;
    return createGallery(&gallery, AssetPtr<VersionAsset>(), m_title, m_caption);
}

QString GalleryFixture::text(const QString& relative) const
{
    return QString::fromUtf8(testsupport::readFile(galleryPath(relative)));
}

QStringList GalleryFixture::entries() const
{
    QStringList lines;
    for (const QString& line : text(QStringLiteral("index.html")).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("galleryarray.push(")))
            lines << line;
    }
    return lines;
}

QStringList decodeEntry(const QString& line)
{
    QStringList strings;
    const int open = line.indexOf(QLatin1String("(["));
    const int close = line.lastIndexOf(QLatin1String("]);"));
    if (open < 0 || close < open)
        return strings;
    QString current;
    bool inString = false;
    for (int i = open + 2; i < close; ++i) {
        const QChar c = line.at(i);
        if (!inString) {
            if (c == QLatin1Char('"'))
                inString = true;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            const QChar e = line.at(++i);
            current += e == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : e == QLatin1Char('r') ? QChar(QLatin1Char('\r')) : e;
        } else if (c == QLatin1Char('"')) {
            strings << current;
            current.clear();
            inString = false;
        } else {
            current += c;
        }
    }
    return strings;
}
