#include "output/Gallery.h"

#include "core/files/ConfinedPath.h"
#include "core/scribe/IptcDataSetSnapshot.h"
#include "core/state/Globals.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/output/Rename.h"
#include "library/versions/VersionAsset.h"
#include "library/versions/IptcDataDisplay.h"
#include "library/output/OutputFormat.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <QUrl>

std::mutex g_gallerylock;

namespace {

const QString kMarker = QStringLiteral("//endofgalleryarray");
const QByteArray kMarkerBytes = QByteArrayLiteral("//endofgalleryarray");
const QByteArray kPushBytes = QByteArrayLiteral("galleryarray.push");
const QString kPush = QStringLiteral("galleryarray.push");
const QString kNoPrevious = QStringLiteral("<!--no previous-->");
const QString kNoNext = QStringLiteral("<!--no next-->");
const QString kDocType = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                                        "\"http://www.w3.org/TR/html4/loose.dtd\">\n");
const QString kContentType =
    QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n");

void log(const QString& text)
{
    qDebug().noquote() << text;
}

QString html(const QString& text)
{
    return text.toHtmlEscaped();
}

QString urlPart(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// A string literal inside the index's script element. Beyond what keeps the
// literal valid, "</" and "<!" are broken up so that no caption can end the
// script element or switch the HTML parser into the state in which the
// element's own end tag no longer ends it; a carriage return is escaped
// because it ends a script line as well as a text line.
QString jsString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\r");
        } else {
            out += c;
            const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
            if (c == QLatin1Char('<') && (next == QLatin1Char('/') || next == QLatin1Char('!')))
                out += QLatin1Char('\\');
        }
    }
    out += QLatin1Char('"');
    return out;
}

// The strings of one array entry line, unescaped; fewer than five when the
// line is not an entry.
QStringList entryStrings(const QString& line)
{
    QStringList strings;
    int i = line.indexOf(kPush);
    if (i < 0)
        return strings;
    i = line.indexOf(QLatin1Char('['), i);
    if (i < 0)
        return strings;
    ++i;
    while (i < line.size() && strings.size() < 5) {
        if (line.at(i) != QLatin1Char('"'))
            return strings;
        QString value;
        ++i;
        while (i < line.size() && line.at(i) != QLatin1Char('"')) {
            QChar c = line.at(i);
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                c = line.at(++i);
                if (c == QLatin1Char('n'))
                    c = QLatin1Char('\n');
                else if (c == QLatin1Char('r'))
                    c = QLatin1Char('\r');
            }
            value += c;
            ++i;
        }
        if (i >= line.size())
            return strings; // unterminated
        strings << value;
        ++i;
        if (i < line.size() && line.at(i) == QLatin1Char(','))
            ++i;
    }
    return strings;
}

// The line holds the end marker only when it ends with it: a caption that
// contains the marker's text sits inside a string, which an entry line
// follows with "]);".
bool isMarkerLine(const QString& line)
{
    int end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return end >= kMarker.size() && line.midRef(end - kMarker.size(), kMarker.size()) == kMarker;
}

int markerIndex(const QByteArray& line)
{
    int end = line.size();
    while (end > 0 && (line.at(end - 1) == '\n' || line.at(end - 1) == '\r' || line.at(end - 1) == ' '
                       || line.at(end - 1) == '\t'))
        --end;
    const int start = end - kMarkerBytes.size();
    return start >= 0 && line.mid(start, kMarkerBytes.size()) == kMarkerBytes ? start : -1;
}

// What one pass over the index, up to its end marker, learns.
struct IndexScan
{
    int entries = 0;          // entry lines up to and with the marker's
    qint64 markerOffset = -1; // byte offset of the marker; -1 without one
    QByteArray markerLine;
    // The position of the line holding the wanted entry (0: none) and the
    // entry lines around it.
    int found = 0;
    QByteArray beforeFound;
    QByteArray afterFound;
};

IndexScan scanIndex(QIODevice* device, const QByteArray& wanted = QByteArray())
{
    IndexScan scan;
    device->seek(0);
    qint64 offset = 0;
    QByteArray lastEntry;
    while (!device->atEnd()) {
        const QByteArray line = device->readLine();
        if (line.isEmpty())
            break;
        if (!wanted.isEmpty() && !scan.found && line.contains(wanted)) {
            scan.found = scan.entries + 1;
            scan.beforeFound = lastEntry;
        }
        if (line.contains(kPushBytes)) {
            ++scan.entries;
            if (scan.found && scan.entries == scan.found + 1)
                scan.afterFound = line;
            lastEntry = line;
        }
        const int marker = markerIndex(line);
        if (marker >= 0) {
            scan.markerOffset = offset + marker;
            scan.markerLine = line;
            return scan;
        }
        offset += line.size();
    }
    return scan;
}

// The page of an image file: its last extension replaced by ".html".
QString pageFileOf(const QString& imageFile)
{
    const int dot = imageFile.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? imageFile : imageFile.left(dot)) + QStringLiteral(".html");
}

bool isOneComponent(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The page file named by an entry line, when it is one component ending
// ".html"; empty otherwise (a hand-edited or hostile index).
QString pageOfEntry(const QByteArray& line)
{
    const QStringList strings = entryStrings(QString::fromUtf8(line));
    if (strings.size() < 5 || !strings.at(4).startsWith(QLatin1String("htmls/")))
        return QString();
    const QString page = strings.at(4).mid(6);
    if (isOneComponent(page) && page.endsWith(QLatin1String(".html")))
        return page;
    log(QStringLiteral("Gallery: ignored page \"%1\" named in the index: not a page file").arg(page));
    return QString();
}

int styleNumber(int galleryStyle)
{
    switch (galleryStyle) {
    case GalleryOutputFormat::eColumns:
        return 1;
    case GalleryOutputFormat::eRow:
        return 2;
    case GalleryOutputFormat::eGrid:
        return 3;
    default:
        return 1;
    }
}

QString tailText(int style, const GalleryOutputFormat& gallery)
{
    QString tail = kMarker + QLatin1Char('\n');
    tail += QStringLiteral("style=%1;\n").arg(style);
    tail += QStringLiteral("cur=1;\n");
    tail += QStringLiteral("th=%1;\n").arg(gallery.thumbSize.height());
    tail += QStringLiteral("tw=%1;\n").arg(gallery.thumbSize.width());
    tail += QStringLiteral("ph=%1;\n").arg(gallery.previewSize.height());
    tail += QStringLiteral("pw=%1;\n").arg(gallery.previewSize.width());
    tail += QStringLiteral("showThumbName=%1;\n").arg(gallery.showThumbnailName ? 1 : 0);
    tail += QStringLiteral("initiate();\n</script>\n");
    tail += QStringLiteral("<p>Click a thumbnail, or use the <strong>arrow keys</strong> to switch images.  "
                           "<strong>Home</strong> selects the first image, <strong>End</strong> selects the last "
                           "image.</p>\n</body>\n</html>\n");
    return tail;
}

QString indexHead(const QString& title, const QString& heading)
{
    QString text = kDocType;
    text += QStringLiteral("<html>\n<head>\n<title>") + html(title) + QStringLiteral("</title>\n");
    text += kContentType;
    text += QStringLiteral("<link rel=\"stylesheet\" href=\"style.css\" type=\"text/css\">\n");
    text += QStringLiteral("<script type=\"text/javascript\" src=\"zandrel-gallery.js\"></script>\n");
    text += QStringLiteral("<script type=\"text/javascript\">window.onresize=checkSize;</script>\n");
    text += QStringLiteral("</head>\n<body>\n");
    text += QStringLiteral("<div id=\"counter\"><span id=\"cur\">1</span> of <span id=\"total\">1</span> "
                           "images</div>\n");
    text += QStringLiteral("<h1>") + html(heading) + QStringLiteral("</h1>\n");
    text += QStringLiteral("<script type=\"text/javascript\">\nvar galleryarray=new Array()\n");
    return text;
}

// The page's metadata table: the fields of the set the gallery names, else
// of the first set, with a row for each field whose value is not empty. The
// sets are read from the copy the GUI thread published last, so an edit
// made while the gallery renders never reaches a page half-done.
QString metadataTable(const GalleryOutputFormat& gallery, const AssetPtr<VersionAsset>& version)
{
    const std::shared_ptr<const IptcDataSetSnapshot> sets = IptcDataSetSnapshot::current();
    const IptcDataSetSnapshot::Set* set = sets->findSetOrFirst(gallery.galleryMetaDataSet.toQString());
    if (!set || set->paths.isEmpty())
        return QString();
    const IptcDataDisplay display;
    QString table = QStringLiteral("<table summary=\"image properties\" border=\"0\">\n");
    for (const QString& path : set->paths) {
        const QString id = IptcDataSetSnapshot::fieldId(path);
        const QString value = display.getDisplayValue(id, version);
        if (value.isEmpty())
            continue;
        table += QStringLiteral("<tr><td class=\"property\">") + html(display.getDisplayName(id))
            + QStringLiteral("</td><td class=\"property_value\">") + html(value) + QStringLiteral("</td></tr>\n");
    }
    table += QStringLiteral("</table>\n");
    return table;
}

QString pageText(int n, const QString& previousLink, const QString& nextLink, const QString& title,
                 const QString& caption, const QString& imageFile, const QString& table)
{
    QString text = kDocType;
    text += QStringLiteral("<html>\n<head>\n<title>") + html(title) + QStringLiteral("</title>\n");
    text += kContentType;
    text += QStringLiteral("<link rel=\"stylesheet\" href=\"../style.css\" type=\"text/css\">\n");
    text += QStringLiteral("<script type=\"text/javascript\" src=\"../zandrel-image.js\"></script>\n");
    text += QStringLiteral("</head>\n<body>\n");
    text += QStringLiteral("<div id=\"prev\">") + previousLink + QStringLiteral("</div>\n");
    text += QStringLiteral("<div id=\"home\"><a href=\"../index.html?image=%1\">back to gallery index</a></div>\n")
                .arg(n);
    text += QStringLiteral("<div id=\"next\">") + nextLink + QStringLiteral("</div>\n");
    text += QStringLiteral("<h1>") + html(title) + QStringLiteral("</h1>\n");
    text += QStringLiteral("<div id=\"mainimage\"><img src=\"../") + urlPart(imageFile) + QStringLiteral("\" alt=\"")
        + html(title) + QStringLiteral("\"></div>\n");
    text += QStringLiteral("<div class=\"properties\">\n<div id=\"comment\">") + html(caption)
        + QStringLiteral("</div>\n") + table + QStringLiteral("</div>\n");
    text += QStringLiteral("<script type=\"text/javascript\">listenKey();\nimage=%1;</script>\n").arg(n);
    text += QStringLiteral("</body>\n</html>");
    return text;
}

QString userGalleryFolder()
{
    return (globals ? globals->userHome.toQString() : QString()) + QStringLiteral("/Gallery/");
}

// Expands the index's title and heading once, in a preview session that
// advances no counter. Without the engine, or when this thread is inside a
// session already, the templates stand as written.
void expandTitles(const GalleryOutputFormat& gallery, const AssetPtr<VersionAsset>& version, QString& title,
                  QString& heading)
{
    title = gallery.galleryTitle.toQString();
    heading = gallery.galleryHeading.toQString();
    Rename* engine = globals ? globals->renamer : nullptr;
    if (!engine || !engine->sessionStart(false, true)) {
        log(QStringLiteral("Gallery: title and heading left unexpanded"));
        return;
    }
    AssetPtr<ImageMasterAsset> master;
    if (version)
        master = version->imageMaster();
    title = engine->generateFilename(master, version, &title, nullptr, false);
    heading = engine->generateFilename(master, version, &heading, nullptr, false);
    engine->sessionEnd();
}

bool writeAll(QIODevice& device, const QByteArray& bytes)
{
    return device.write(bytes) == bytes.size();
}

} // namespace

bool copyGalleryFiles(QString name, QString folder)
{
    const QString target = folder + name;
    if (QFileInfo::exists(target))
        return true;
    const QString source = userGalleryFolder() + name;
    if (QFile::copy(source, target))
        return true;
    log(QStringLiteral("Gallery: failed to copy \"%1\" to \"%2\"").arg(source, target));
    return false;
}

QString linkFromFile(QString page)
{
    if (page.contains(kNoPrevious))
        return page;
    return QStringLiteral("<a href=\"") + urlPart(page) + QStringLiteral("\">") + html(page)
        + QStringLiteral("</a>");
}

bool findExistingGalleryArray(QTextStream* stream, QString& entry)
{
    while (!stream->atEnd()) {
        const QString line = stream->readLine();
        if (line.contains(entry))
            return true;
        if (isMarkerLine(line))
            return false;
    }
    return false;
}

int findWritePosOfFile(QTextStream* stream, int& count)
{
    QIODevice* device = stream->device();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!device) {
        bytes = stream->string() ? stream->string()->toUtf8() : QByteArray();
        buffer.open(QIODevice::ReadOnly);
        device = &buffer;
    }
    stream->seek(0);
    const IndexScan scan = scanIndex(device);
    count += scan.entries;
    return int(scan.markerOffset >= 0 ? scan.markerOffset : device->size());
}

namespace {

void fixNextLinkIn(const tarvel::ConfinedFolder& folder, const QString& previousPage, const QString& page)
{
    const QString path = folder.join(QStringLiteral("htmls/") + previousPage);
    if (path.isEmpty())
        return;
    // Patched in place from the placeholder on, as the index is from its
    // marker on: only the page's tail changes, and a generated page is not
    // worth a synced copy of itself per image.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        if (!QFileInfo::exists(path))
            log(QStringLiteral("Gallery: Previous file %1 doesn't exist, quitting...").arg(previousPage));
        else
            log(QStringLiteral("Gallery: Could not open %1 for writing").arg(previousPage));
        return;
    }
    const QByteArray text = file.readAll();
    const QByteArray placeholder = kNoNext.toUtf8();
    const int at = text.indexOf(placeholder);
    if (at < 0)
        return;
    QByteArray tail = text.mid(at);
    tail.replace(placeholder, linkFromFile(page).toUtf8());
    if (!file.seek(at) || !writeAll(file, tail) || !file.resize(at + tail.size()))
        log(QStringLiteral("Gallery: Could not open %1 for writing").arg(previousPage));
}

} // namespace

void fixNextLink(QString previousPage, QString page, QString folder)
{
    fixNextLinkIn(tarvel::ConfinedFolder(folder), previousPage, page);
}

bool createGallery(GalleryOutputFormat* gallery, const AssetPtr<VersionAsset>& version)
{
    QString title;
    QString caption;
    if (gallery->galleryOutputMetaData) {
        const IptcDataDisplay display;
        caption = display.getDisplayValue(QStringLiteral("description"), version);
        title = display.getDisplayValue(QStringLiteral("title"), version);
    }
    return createGallery(gallery, version, title, caption);
}

bool createGallery(GalleryOutputFormat* gallery, const AssetPtr<VersionAsset>& version, const QString& metadataTitle,
                   const QString& metadataCaption)
{
    std::lock_guard<std::mutex> locker(g_gallerylock);

    const QString imageFile = gallery->currentImageFileName.toQString();
    QString folder = gallery->subfolder.toQString();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const int style = styleNumber(gallery->galleryStyle);
    QString previousLink = QStringLiteral("&nbsp;");
    QString previousPage;
    int n = 1;

    if (!isOneComponent(imageFile)) {
        log(QStringLiteral("Gallery: refused image file \"%1\": not a file name").arg(imageFile));
        return false;
    }
    const QString pageFile = pageFileOf(imageFile);
    const tarvel::ConfinedFolder confined(folder);
    const QString indexPath = confined.join(QStringLiteral("index.html"));
    const QString pagePath = confined.join(QStringLiteral("htmls/") + pageFile);
    if (indexPath.isEmpty() || pagePath.isEmpty())
        return false;

    QString caption;
    QString title;
    if (gallery->galleryOutputMetaData) {
        caption = metadataCaption;
        title = metadataTitle;
    }
    if (caption.isEmpty())
        caption = imageFile;
    if (title.isEmpty())
        title = imageFile;
    log(QStringLiteral("Gallery: caption will be %1").arg(caption));
    log(QStringLiteral("Gallery: image name will be %1").arg(title));

    if (QFileInfo::exists(pagePath))
        QFile::remove(pagePath);
    QFile page(pagePath);
    if (!page.open(QIODevice::ReadWrite)) {
        log(QStringLiteral("Gallery:Could not open %1 for writing").arg(pagePath));
        return false;
    }

    if (gallery->galleryStyle >= GalleryOutputFormat::eColumns && gallery->galleryStyle <= GalleryOutputFormat::eGrid)
        log(QStringLiteral("Gallery: Style = %1").arg(style));

    bool supportFiles = true;
    for (const char* name : {"zandrel-gallery.js", "zandrel-image.js", "style.css"})
        supportFiles = copyGalleryFiles(QString::fromLatin1(name), folder) && supportFiles;
    if (!supportFiles)
        return false;

    const QString tail = tailText(style, *gallery);

    if (!QFileInfo::exists(indexPath)) {
        QFile index(indexPath);
        if (!index.open(QIODevice::ReadWrite)) {
            log(QStringLiteral("Gallery: Could not open %1index.html for writing").arg(folder));
            return false;
        }
        QString galleryTitle;
        QString galleryHeading;
        expandTitles(*gallery, version, galleryTitle, galleryHeading);
        if (!writeAll(index, (indexHead(galleryTitle, galleryHeading) + tail).toUtf8())) {
            log(QStringLiteral("Gallery: Could not open %1index.html for writing").arg(folder));
            return false;
        }
    } else {
        log(QStringLiteral("Gallery: %1index.html already exists.  Reusing it.").arg(folder));
    }

    // One pass up to the marker gives the previous page, the entry count and
    // where the new entry goes; the text before the marker stays untouched.
    QFile index(indexPath);
    if (!index.open(QIODevice::ReadWrite)) {
        log(QStringLiteral("Gallery: Could not open %1index.html for reading").arg(folder));
        return false;
    }
    const QString entry = kPush + QStringLiteral("([") + jsString(QStringLiteral("thumbs/thumb_") + imageFile)
        + QLatin1Char(',') + jsString(title) + QLatin1Char(',') + jsString(caption) + QLatin1Char(',')
        + jsString(QStringLiteral("previews/preview_") + imageFile) + QLatin1Char(',')
        + jsString(QStringLiteral("htmls/") + pageFile) + QStringLiteral("]);");
    // An entry already in the array (allowed to be overwritten) keeps its
    // place: the page is rewritten with its own position and links to its
    // array neighbours, and no other page changes.
    const IndexScan scan = scanIndex(&index, gallery->allowOverwrite ? entry.toUtf8() : QByteArray());
    const bool writeEntry = !scan.found;
    QString nextLink = kNoNext;
    if (scan.found) {
        n = scan.found;
        const QString before = pageOfEntry(scan.beforeFound);
        const QString after = pageOfEntry(scan.afterFound);
        if (!before.isEmpty())
            previousLink = linkFromFile(before);
        if (!after.isEmpty())
            nextLink = linkFromFile(after);
    } else {
        n += scan.entries;
        if (scan.markerOffset < 0) {
            previousLink = kNoPrevious;
        } else {
            previousPage = pageOfEntry(scan.markerLine);
            if (!previousPage.isEmpty()) {
                log(QStringLiteral("Gallery: Previous file %1").arg(previousPage));
                previousLink = linkFromFile(previousPage);
            }
        }
    }
    log(QStringLiteral("Gallery: %1 existing images").arg(n));

    const qint64 writePos = scan.markerOffset >= 0 ? scan.markerOffset : index.size();
    const QByteArray update =
        ((writeEntry ? QStringLiteral("\n") + entry : QString()) + tail).toUtf8();
    if (!index.seek(writePos) || !writeAll(index, update) || !index.resize(writePos + update.size())) {
        log(QStringLiteral("Gallery: Could not write %1index.html").arg(folder));
        return false;
    }
    index.close();

    const QString table = gallery->galleryOutputMetaData ? metadataTable(*gallery, version) : QString();
    if (!writeAll(page, pageText(n, previousLink, nextLink, title, caption, imageFile, table).toUtf8())) {
        log(QStringLiteral("Gallery:Could not open %1 for writing").arg(pagePath));
        return false;
    }
    page.close();

    if (writeEntry)
        fixNextLinkIn(confined, previousPage.isEmpty() ? kNoPrevious : previousPage, pageFile);
    return true;
}
