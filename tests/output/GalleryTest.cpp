// The web gallery writer: how the index and the pages grow image by image,
// what every value becomes in each place it goes, the tail, the support
// files, damaged and hostile galleries, re-written entries and concurrent
// writers.
#include "GalleryTestSupport.h"
#include "common/TestSupport.h"

#include "library/output/Rename.h"
#include "library/versions/VersionAsset.h"
#include "output/Gallery.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString kIndex = QStringLiteral("index.html");
const QString kMarker = QStringLiteral("//endofgalleryarray");

QString page(const QString& file)
{
    return QStringLiteral("htmls/") + file;
}

QString division(const QString& pageText, const QString& id)
{
    const QString open = QStringLiteral("<div id=\"%1\">").arg(id);
    const int start = pageText.indexOf(open);
    if (start < 0)
        return QStringLiteral("<none>");
    const int end = pageText.indexOf(QLatin1String("</div>"), start);
    return pageText.mid(start + open.size(), end - start - open.size());
}

QString link(const QString& target, const QString& text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text);
}

using GalleryTest = GalleryFixture;

TEST_F(GalleryTest, GrowsImageByImageWithLinksBothWays)
{
    m_engine->counters[QStringLiteral("seq")] = 7;
    GalleryOutputFormat first = output(QStringLiteral("a.jpg"));
    first.galleryTitle = QStringLiteral("Album [3seq] <&>");
    first.galleryHeading = QStringLiteral("Heading [3seq]");
    {
        GalleryLog log;
        ASSERT_TRUE(add(first));
        EXPECT_TRUE(log.has(QStringLiteral("Gallery: Previous file <!--no previous--> doesn't exist, quitting...")));
        EXPECT_TRUE(log.has(QStringLiteral("Gallery: 1 existing images")));
        EXPECT_TRUE(log.has(QStringLiteral("Gallery: caption will be a.jpg")));
    }
    EXPECT_EQ(m_engine->counters.value(QStringLiteral("seq")), 7) << "a preview session advances nothing";
    EXPECT_EQ(entries(), QStringList{QStringLiteral("galleryarray.push([\"thumbs/thumb_a.jpg\",\"a.jpg\",\"a.jpg\","
                                                    "\"previews/preview_a.jpg\",\"htmls/a.html\"]);//endofgalleryarray")});
    const QString a1 = text(page(QStringLiteral("a.html")));
    EXPECT_EQ(division(a1, QStringLiteral("prev")), QStringLiteral("&nbsp;"));
    EXPECT_EQ(division(a1, QStringLiteral("next")), QStringLiteral("<!--no next-->"));
    EXPECT_TRUE(a1.contains(QLatin1String("<a href=\"../index.html?image=1\">back to gallery index</a>")));
    EXPECT_TRUE(a1.endsWith(QLatin1String("image=1;</script>\n</body>\n</html>")));

    ASSERT_TRUE(add(QStringLiteral("b.jpg"), QStringLiteral("Bee"), QStringLiteral("Buzz")));
    ASSERT_TRUE(add(QStringLiteral("c.jpg")));

    const QString index = text(kIndex);
    EXPECT_TRUE(index.startsWith(QLatin1String("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                                               "\"http://www.w3.org/TR/html4/loose.dtd\">\n")));
    EXPECT_TRUE(index.contains(QLatin1String("<title>Album 007 &lt;&amp;&gt;</title>")));
    EXPECT_TRUE(index.contains(QLatin1String("<h1>Heading 007</h1>")));
    EXPECT_TRUE(index.contains(QLatin1String("var galleryarray=new Array()\n\ngalleryarray.push([\"thumbs/thumb_a.jpg\"")));
    const QStringList lines = entries();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_FALSE(lines[0].contains(kMarker));
    EXPECT_FALSE(lines[1].contains(kMarker));
    EXPECT_TRUE(lines[2].endsWith(kMarker));
    EXPECT_EQ(decodeEntry(lines[1]), (QStringList{"thumbs/thumb_b.jpg", "Bee", "Buzz", "previews/preview_b.jpg", "htmls/b.html"}));
    EXPECT_EQ(index.count(QLatin1String("initiate();")), 1);

    const QString a = text(page(QStringLiteral("a.html")));
    const QString b = text(page(QStringLiteral("b.html")));
    const QString c = text(page(QStringLiteral("c.html")));
    EXPECT_EQ(division(a, QStringLiteral("next")), link(QStringLiteral("b.html"), QStringLiteral("b.html")));
    EXPECT_EQ(division(b, QStringLiteral("prev")), link(QStringLiteral("a.html"), QStringLiteral("a.html")));
    EXPECT_EQ(division(b, QStringLiteral("next")), link(QStringLiteral("c.html"), QStringLiteral("c.html")));
    EXPECT_EQ(division(c, QStringLiteral("prev")), link(QStringLiteral("b.html"), QStringLiteral("b.html")));
    EXPECT_EQ(division(c, QStringLiteral("next")), QStringLiteral("<!--no next-->"));
    EXPECT_TRUE(b.contains(QLatin1String("../index.html?image=2\"")));
    EXPECT_TRUE(c.contains(QLatin1String("listenKey();\nimage=3;")));
    EXPECT_TRUE(b.contains(QLatin1String("<title>Bee</title>")));
    EXPECT_TRUE(b.contains(QLatin1String("<div id=\"comment\">Buzz</div>")));
    EXPECT_TRUE(b.contains(QLatin1String("<img src=\"../b.jpg\" alt=\"Bee\">")));
    for (const char* name : {"zandrel-gallery.js", "zandrel-image.js", "style.css"})
        EXPECT_TRUE(QFileInfo::exists(galleryPath(QLatin1String(name)))) << name;
}

// Every value is escaped once for where it goes; the next image still finds
// its previous page whatever the one before was called.
TEST_F(GalleryTest, HostileTextsStayTextInTheArrayAndThePages)
{
    struct Case
    {
        const char* title;
        const char* caption;
        const char* htmlCaption; // as the page holds it
    };
    const Case cases[] = {
        {"</script><script>alert(1)</script>", "</SCRIPT>x", "&lt;/SCRIPT&gt;x"},
        {"say \"cheese\"", "it's \\ a \"quote\"", "it's \\ a &quot;quote&quot;"},
        {"Fish & Chips", "<b>bold</b> & more", "&lt;b&gt;bold&lt;/b&gt; &amp; more"},
        {"Café Zürich – 東京", "naïve façade ©", "naïve façade ©"},
        {"two\nlines", "carriage\rreturn", "carriage\rreturn"},
        {"<!--<script>", "<!-- x", "&lt;!-- x"},
        {"//endofgalleryarray", "galleryarray.push([\"x\"]);//endofgalleryarray",
         "galleryarray.push([&quot;x&quot;]);//endofgalleryarray"},
        {"<!--no next-->", "<!--no previous-->", "&lt;!--no previous--&gt;"},
    };
    QList<QStringList> written;
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        SCOPED_TRACE(c.title);
        const QString file = QStringLiteral("img%1.jpg").arg(n);
        const QString title = QString::fromUtf8(c.title);
        const QString caption = QString::fromUtf8(c.caption);
        ASSERT_TRUE(add(file, title, caption));

        written << (QStringList{QStringLiteral("thumbs/thumb_") + file, title, caption,
                                QStringLiteral("previews/preview_") + file, QStringLiteral("htmls/img%1.html").arg(n)});
        const QStringList lines = entries();
        ASSERT_EQ(lines.size(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(decodeEntry(lines[i]), written[i]) << "entry " << i + 1 << " is intact";
        EXPECT_FALSE(lines.last().contains(QLatin1String("</"))) << "no end tag inside the script";
        EXPECT_FALSE(lines.last().contains(QLatin1String("<!"))) << "no comment opener inside the script";
        const QString index = text(kIndex);
        EXPECT_EQ(index.count(QLatin1String("</script>")), 3) << "the head's two and the array's own end tags only";

        const QString pageText = text(page(QStringLiteral("img%1.html").arg(n)));
        EXPECT_EQ(division(pageText, QStringLiteral("comment")), QString::fromUtf8(c.htmlCaption));
        EXPECT_TRUE(pageText.contains(QStringLiteral("<h1>%1</h1>").arg(title.toHtmlEscaped())));
        EXPECT_TRUE(pageText.contains(QStringLiteral("<title>%1</title>").arg(title.toHtmlEscaped())));
        EXPECT_TRUE(pageText.contains(QStringLiteral("alt=\"%1\"").arg(title.toHtmlEscaped())));
        EXPECT_EQ(division(pageText, QStringLiteral("next")), QStringLiteral("<!--no next-->"));
        if (n > 1) {
            const QString previous = QStringLiteral("img%1.html").arg(n - 1);
            EXPECT_EQ(division(pageText, QStringLiteral("prev")), link(previous, previous));
            const QString current = QStringLiteral("img%1.html").arg(n);
            EXPECT_EQ(division(text(page(previous)), QStringLiteral("next")), link(current, current));
        }
    }
}

TEST_F(GalleryTest, WithoutMetadataTitleAndCaptionAreTheFileName)
{
    GalleryOutputFormat gallery = output(QStringLiteral("IMG_7.jpg"));
    gallery.galleryOutputMetaData = false;
    ASSERT_TRUE(add(gallery, QStringLiteral("Title"), QStringLiteral("Caption")));
    EXPECT_EQ(decodeEntry(entries().value(0)).mid(1, 2), (QStringList{"IMG_7.jpg", "IMG_7.jpg"}));
    const QString pageText = text(page(QStringLiteral("IMG_7.html")));
    EXPECT_EQ(division(pageText, QStringLiteral("comment")), QStringLiteral("IMG_7.jpg"));
    EXPECT_FALSE(pageText.contains(QLatin1String("Title")) || pageText.contains(QLatin1String("Caption")));
    EXPECT_FALSE(pageText.contains(QLatin1String("<table")));

    // With metadata but none given, the file name stands in as well.
    ASSERT_TRUE(add(QStringLiteral("IMG_8.jpg"), QString(), QStringLiteral("Only a caption")));
    EXPECT_EQ(decodeEntry(entries().value(1)).mid(1, 2), (QStringList{"IMG_8.jpg", "Only a caption"}));
}

// The latest image's tail replaces the old one completely.
TEST_F(GalleryTest, TailFollowsTheLatestSettings)
{
    struct Case
    {
        int galleryStyle;
        int style;
        bool logged;
    };
    const Case cases[] = {{2, 3, true}, {0, 1, true}, {1, 2, true}, {7, 1, false}, {-1, 1, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.galleryStyle);
        GalleryOutputFormat gallery = output(QStringLiteral("s%1.jpg").arg(++n));
        gallery.galleryStyle = c.galleryStyle;
        // Sizes shrink from long to short, so a longer old tail would show.
        const int digits = 6 - n;
        gallery.thumbSize = QSize(QString(digits, QLatin1Char('4')).toInt(), 3);
        gallery.previewSize = QSize(800, QString(digits, QLatin1Char('6')).toInt());
        gallery.showThumbnailName = n % 2 == 1;
        GalleryLog log;
        ASSERT_TRUE(add(gallery));
        EXPECT_EQ(log.has(QStringLiteral("Gallery: Style = %1").arg(c.style)), c.logged);
        const QString expected = kMarker
            + QStringLiteral("\nstyle=%1;\ncur=1;\nth=3;\ntw=%2;\nph=%3;\npw=800;\nshowThumbName=%4;\ninitiate();\n"
                             "</script>\n<p>Click a thumbnail, or use the <strong>arrow keys</strong> to switch "
                             "images.  <strong>Home</strong> selects the first image, <strong>End</strong> selects "
                             "the last image.</p>\n</body>\n</html>\n")
                  .arg(c.style)
                  .arg(QString(digits, QLatin1Char('4')), QString(digits, QLatin1Char('6')))
                  .arg(n % 2);
        const QString index = text(kIndex);
        EXPECT_TRUE(index.endsWith(QStringLiteral("htmls/s%1.html\"]);").arg(n) + expected));
        EXPECT_EQ(index.count(kMarker), 1);
    }
}

TEST_F(GalleryTest, SupportFilesAreCopiedOnceAndNeverReplaced)
{
    testsupport::writeFile(galleryPath(QStringLiteral("style.css")), "/* mine */");
    ASSERT_TRUE(add(QStringLiteral("a.jpg")));
    EXPECT_EQ(testsupport::readFile(galleryPath(QStringLiteral("style.css"))), QByteArray("/* mine */"));
    EXPECT_EQ(testsupport::readFile(galleryPath(QStringLiteral("zandrel-image.js"))),
              testsupport::readFile(m_user + QStringLiteral("/Gallery/zandrel-image.js")));

    // A support file missing from the user folder: all three are tried,
    // neither the index nor the page is written.
    QTemporaryDir other;
    const QString folder = other.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("htmls"));
    ASSERT_TRUE(QFile::remove(m_user + QStringLiteral("/Gallery/zandrel-gallery.js")));
    GalleryOutputFormat gallery = output(QStringLiteral("a.jpg"));
    gallery.subfolder = folder;
    GalleryLog log;
    EXPECT_FALSE(add(gallery));
    EXPECT_TRUE(log.has(QStringLiteral("Gallery: failed to copy \"%1/Gallery/zandrel-gallery.js\" to \"%2zandrel-gallery.js\"")
                            .arg(m_user, folder)));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("zandrel-image.js")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("style.css")));
    EXPECT_FALSE(QFileInfo::exists(folder + kIndex));
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("htmls/a.html")).size(), 0);

    EXPECT_TRUE(copyGalleryFiles(QStringLiteral("zandrel-image.js"), folder)) << "present: left alone";
    EXPECT_FALSE(copyGalleryFiles(QStringLiteral("zandrel-gallery.js"), folder));
}

// An index whose marker was lost: the entry and the tail go to its end.
TEST_F(GalleryTest, IndexWithoutMarkerGetsTheEntryAppended)
{
    const QByteArray old = "<html><body><script>\ngalleryarray.push([\"thumbs/thumb_x.jpg\",\"x\",\"x\","
                           "\"previews/preview_x.jpg\",\"htmls/x.html\"]);\n";
    testsupport::writeFile(galleryPath(kIndex), old);
    GalleryLog log;
    ASSERT_TRUE(add(QStringLiteral("y.jpg")));
    EXPECT_TRUE(log.has(QStringLiteral("Gallery: %1index.html already exists.  Reusing it.").arg(m_gallery)));
    const QByteArray index = testsupport::readFile(galleryPath(kIndex));
    EXPECT_TRUE(index.startsWith(old + "\ngalleryarray.push([\"thumbs/thumb_y.jpg\""));
    EXPECT_TRUE(index.endsWith("</html>\n"));
    const QString pageText = text(page(QStringLiteral("y.html")));
    EXPECT_EQ(division(pageText, QStringLiteral("prev")), QStringLiteral("<!--no previous-->"));
    EXPECT_TRUE(pageText.contains(QLatin1String("index.html?image=2\"")));
}

TEST_F(GalleryTest, PageFileReplacesTheLastExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"IMG_1234.jpg", "IMG_1234.html"},
        {"noextension", "noextension.html"},
        {"a.b.tif", "a.b.html"},
        {"Día de campo.JPG", "Día de campo.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(add(QString::fromUtf8(c.first)));
        const QString pageFile = QString::fromUtf8(c.second);
        EXPECT_TRUE(QFileInfo::exists(galleryPath(page(pageFile))));
        EXPECT_EQ(decodeEntry(entries().last()).value(4), page(pageFile));
    }
}

// A long multi-byte title ahead of the marker: the marker's byte offset is
// found, so entries land right after it and nothing before is touched.
TEST_F(GalleryTest, MultiByteTextBeforeTheMarkerKeepsOffsetsRight)
{
    QString longTitle;
    for (int i = 0; i < 700; ++i)
        longTitle += QStringLiteral("Ærøskøbing – 東京 ");
    GalleryOutputFormat first = output(QStringLiteral("one.jpg"));
    first.galleryTitle = longTitle;
    ASSERT_TRUE(add(first, QStringLiteral("Été à Noël"), QStringLiteral("ü€𝄞")));
    const QByteArray head = testsupport::readFile(galleryPath(kIndex));
    const QByteArray before = head.left(head.indexOf("//endofgalleryarray"));
    ASSERT_TRUE(add(QStringLiteral("two.jpg"), QStringLiteral("Ça va"), QStringLiteral("naïve")));
    ASSERT_TRUE(add(QStringLiteral("three.jpg")));
    const QByteArray index = testsupport::readFile(galleryPath(kIndex));
    EXPECT_TRUE(index.startsWith(before));
    EXPECT_TRUE(QString::fromUtf8(index).contains(QStringLiteral("<title>") + longTitle.toHtmlEscaped() + QStringLiteral("</title>")));
    const QStringList lines = entries();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(decodeEntry(lines[0]).mid(1, 2), (QStringList{QStringLiteral("Été à Noël"), QStringLiteral("ü€𝄞")}));
    EXPECT_EQ(decodeEntry(lines[1]).mid(1, 2), (QStringList{QStringLiteral("Ça va"), QStringLiteral("naïve")}));
    EXPECT_TRUE(text(page(QStringLiteral("two.html"))).contains(QStringLiteral("<h1>Ça va</h1>")));
    EXPECT_TRUE(text(page(QStringLiteral("one.html"))).contains(QStringLiteral("<h1>Été à Noël</h1>")));

    // The interface function gives the same byte offset and counts entries.
    QFile file(galleryPath(kIndex));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTextStream stream(&file);
    int count = 1;
    EXPECT_EQ(findWritePosOfFile(&stream, count), index.indexOf("//endofgalleryarray"));
    EXPECT_EQ(count, 4);
}

TEST_F(GalleryTest, ScanHelpersAndLinks)
{
    struct Case
    {
        const char* text;
        int offset; // -1: the end
        int entries;
        bool found; // "galleryarray.push([\"k\"]);" before the marker
    };
    const Case cases[] = {
        {"var galleryarray=new Array()\n//endofgalleryarray\nstyle=1;\n", 29, 0, false},
        {"é\ngalleryarray.push([\"k\"]);\ngalleryarray.push([\"é\"]);//endofgalleryarray\n", 55, 2, true},
        {"galleryarray.push([\"//endofgalleryarray\"]);\ngalleryarray.push([\"k\"]);//endofgalleryarray  \r\n", 69, 2,
         true},
        {"galleryarray.push([\"a\"]);//endofgalleryarray\ngalleryarray.push([\"k\"]);\n", 25, 1, false},
        {"no marker\ngalleryarray.push([\"k\"]);\n", -1, 1, true},
        {"", -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QByteArray bytes(c.text);
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QTextStream stream(&buffer);
        stream.setCodec("UTF-8");
        int count = 1;
        EXPECT_EQ(findWritePosOfFile(&stream, count), c.offset < 0 ? bytes.size() : c.offset);
        EXPECT_EQ(count, 1 + c.entries);
        stream.seek(0);
        QString wanted = QStringLiteral("galleryarray.push([\"k\"]);");
        EXPECT_EQ(findExistingGalleryArray(&stream, wanted), c.found);

        // A stream over text counts bytes of its UTF-8 form alike.
        QString text = QString::fromUtf8(c.text);
        QTextStream textStream(&text);
        int textCount = 1;
        EXPECT_EQ(findWritePosOfFile(&textStream, textCount), c.offset < 0 ? bytes.size() : c.offset);
        EXPECT_EQ(textCount, 1 + c.entries);
    }

    EXPECT_EQ(linkFromFile(QStringLiteral("Día #1 100%.html")),
              QStringLiteral("<a href=\"D%C3%ADa%20%231%20100%25.html\">Día #1 100%.html</a>"));
    EXPECT_EQ(linkFromFile(QStringLiteral("a&\"<b>.html")),
              QStringLiteral("<a href=\"a%26%22%3Cb%3E.html\">a&amp;&quot;&lt;b&gt;.html</a>"));
    EXPECT_EQ(linkFromFile(QStringLiteral("<!--no previous-->")), QStringLiteral("<!--no previous-->"));
}

// Names with "#", "%" and blanks: the array keeps them, links and sources
// are percent-encoded and resolve to the files.
TEST_F(GalleryTest, FileNamesWithHashPercentAndBlanksStillLink)
{
    const QString first = QStringLiteral("Shot #1 at 50%.jpg");
    const QString second = QStringLiteral("Día 2 & más.jpg");
    ASSERT_TRUE(add(first));
    ASSERT_TRUE(add(second));
    EXPECT_EQ(decodeEntry(entries().value(0)),
              (QStringList{"thumbs/thumb_" + first, first, first, "previews/preview_" + first, "htmls/Shot #1 at 50%.html"}));
    const QString one = text(page(QStringLiteral("Shot #1 at 50%.html")));
    const QString two = text(page(QStringLiteral("Día 2 & más.html")));
    EXPECT_TRUE(one.contains(QLatin1String("<img src=\"../Shot%20%231%20at%2050%25.jpg\"")));
    const QRegularExpression href(QStringLiteral("<div id=\"(?:prev|next)\"><a href=\"([^\"]*)\">"));
    const QString toTwo = href.match(one).captured(1);
    const QString toOne = href.match(two).captured(1);
    ASSERT_FALSE(toTwo.isEmpty());
    ASSERT_FALSE(toOne.isEmpty());
    for (const QString& target : {toTwo, toOne}) {
        EXPECT_FALSE(target.contains(QLatin1Char('#')) || target.contains(QLatin1Char(' ')));
        const QString resolved = QUrl::fromPercentEncoding(target.toUtf8());
        EXPECT_TRUE(QFileInfo::exists(galleryPath(page(resolved)))) << resolved.toStdString();
    }
}

// Nothing is written outside the gallery folder, whatever the image file is
// called or the index says.
TEST_F(GalleryTest, WritesOnlyInsideItsFolder)
{
    const QString outside = m_dir.filePath(QStringLiteral("outside.html"));
    const QByteArray bait = "<div id=\"next\"><!--no next--></div>";
    testsupport::writeFile(outside, bait);
    for (const char* name : {"../outside.jpg", "htmls/../../x.jpg", "..", ".", "", "/tmp/abs.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(add(QString::fromUtf8(name)));
        EXPECT_FALSE(QFileInfo::exists(galleryPath(kIndex)));
    }

    // An index naming a page outside as the last entry.
    for (const char* hostile : {"htmls/../../outside.html", "htmls/../outside.html", "htmls/sub/x.html",
                                "htmls/outside.txt", "../outside.html"}) {
        SCOPED_TRACE(hostile);
        testsupport::writeFile(galleryPath(kIndex),
                               QByteArray("var galleryarray=new Array()\n\ngalleryarray.push([\"t\",\"t\",\"c\",\"p\",\"")
                                   + hostile + "\"]);//endofgalleryarray\n</script>\n");
        ASSERT_TRUE(add(QStringLiteral("next.jpg")));
        EXPECT_EQ(division(text(page(QStringLiteral("next.html"))), QStringLiteral("prev")), QStringLiteral("&nbsp;"));
        EXPECT_EQ(testsupport::readFile(outside), bait);
    }

    // A pages folder that leads elsewhere through a link is refused.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(galleryPath(QStringLiteral("htmls"))).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), galleryPath(QStringLiteral("htmls"))));
    EXPECT_FALSE(add(QStringLiteral("linked.jpg")));
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
}

// An entry already in the array, written again with overwriting allowed:
// its own position, links to its neighbours, no other page touched.
TEST_F(GalleryTest, RewrittenEntryKeepsItsPlace)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        ASSERT_TRUE(add(QLatin1String(name)));
    const QByteArray a = testsupport::readFile(galleryPath(page(QStringLiteral("a.html"))));
    const QByteArray c = testsupport::readFile(galleryPath(page(QStringLiteral("c.html"))));

    GalleryOutputFormat again = output(QStringLiteral("b.jpg"));
    again.allowOverwrite = true;
    again.previewSize = QSize(1, 2);
    ASSERT_TRUE(add(again));
    EXPECT_EQ(entries().size(), 3);
    const QString b = text(page(QStringLiteral("b.html")));
    EXPECT_TRUE(b.contains(QLatin1String("index.html?image=2\"")));
    EXPECT_EQ(division(b, QStringLiteral("prev")), link(QStringLiteral("a.html"), QStringLiteral("a.html")));
    EXPECT_EQ(division(b, QStringLiteral("next")), link(QStringLiteral("c.html"), QStringLiteral("c.html")));
    EXPECT_EQ(testsupport::readFile(galleryPath(page(QStringLiteral("a.html")))), a);
    EXPECT_EQ(testsupport::readFile(galleryPath(page(QStringLiteral("c.html")))), c);
    EXPECT_TRUE(text(kIndex).contains(QLatin1String("ph=2;\npw=1;")));

    // The first and last entries have a placeholder on their open side.
    again.currentImageFileName = QStringLiteral("a.jpg");
    ASSERT_TRUE(add(again));
    EXPECT_EQ(division(text(page(QStringLiteral("a.html"))), QStringLiteral("prev")), QStringLiteral("&nbsp;"));
    again.currentImageFileName = QStringLiteral("c.jpg");
    ASSERT_TRUE(add(again));
    EXPECT_EQ(division(text(page(QStringLiteral("c.html"))), QStringLiteral("next")), QStringLiteral("<!--no next-->"));
    EXPECT_EQ(entries().size(), 3);

    // Other metadata makes another entry; without overwriting, one is added.
    again.currentImageFileName = QStringLiteral("b.jpg");
    ASSERT_TRUE(add(again, QStringLiteral("New title")));
    EXPECT_EQ(entries().size(), 4);
    ASSERT_TRUE(add(QStringLiteral("b.jpg"), QStringLiteral("New title")));
    EXPECT_EQ(entries().size(), 5);
    EXPECT_TRUE(text(page(QStringLiteral("b.html"))).contains(QLatin1String("index.html?image=5\"")));
}

TEST_F(GalleryTest, FailuresAreLoggedAndReported)
{
    // The pages folder is a file: the page cannot be opened.
    ASSERT_TRUE(QDir(galleryPath(QStringLiteral("htmls"))).removeRecursively());
    testsupport::writeFile(galleryPath(QStringLiteral("htmls")));
    {
        GalleryLog log;
        EXPECT_FALSE(add(QStringLiteral("a.jpg")));
        EXPECT_TRUE(log.has(QStringLiteral("Gallery:Could not open %1htmls/a.html for writing").arg(m_gallery)));
        EXPECT_FALSE(QFileInfo::exists(galleryPath(kIndex)));
    }
    ASSERT_TRUE(QFile::remove(galleryPath(QStringLiteral("htmls"))));
    ASSERT_TRUE(QDir(m_gallery).mkdir(QStringLiteral("htmls")));

    // The index is a folder: it cannot be read.
    ASSERT_TRUE(QDir(m_gallery).mkdir(kIndex));
    {
        GalleryLog log;
        EXPECT_FALSE(add(QStringLiteral("a.jpg")));
        EXPECT_TRUE(log.has(QStringLiteral("Gallery: Could not open %1index.html for reading").arg(m_gallery)));
    }
    ASSERT_TRUE(QDir(m_gallery).rmdir(kIndex));

    // The previous page went missing: the new page is still complete.
    ASSERT_TRUE(add(QStringLiteral("a.jpg")));
    ASSERT_TRUE(QFile::remove(galleryPath(page(QStringLiteral("a.html")))));
    GalleryLog log;
    EXPECT_TRUE(add(QStringLiteral("b.jpg")));
    EXPECT_TRUE(log.has(QStringLiteral("Gallery: Previous file a.html")));
    EXPECT_TRUE(log.has(QStringLiteral("Gallery: Previous file a.html doesn't exist, quitting...")));
    EXPECT_TRUE(text(page(QStringLiteral("b.html"))).endsWith(QLatin1String("</html>")));
    EXPECT_FALSE(QFileInfo::exists(galleryPath(page(QStringLiteral("a.html")))));
}

// Threads adding images to two galleries at once: every gallery's array
// holds each image once, and its pages form one chain in array order.
TEST_F(GalleryTest, RandomConcurrentWritersKeepEachGalleryConsistent)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    const QString second = m_dir.filePath(QStringLiteral("second")) + QLatin1Char('/');
    QDir().mkpath(second + QStringLiteral("htmls"));
    const QString folders[] = {m_gallery, second};
    constexpr int kThreads = 4;
    constexpr int kPerThread = 12;
    std::vector<std::vector<std::pair<int, QString>>> plans(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i)
            plans[t].emplace_back(int(random.bounded(2)), QStringLiteral("t%1 #%2 %3%.jpg").arg(t).arg(i).arg(random.bounded(100)));
    }
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (const auto& step : plans[t]) {
                GalleryOutputFormat gallery = output(step.second);
                gallery.subfolder = folders[step.first];
                gallery.galleryOutputMetaData = false;
                if (!createGallery(&gallery, AssetPtr<VersionAsset>()))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);

    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        QStringList expected;
        for (const auto& plan : plans) {
            for (const auto& step : plan) {
                if (step.first == g)
                    expected << step.second;
            }
        }
        const QString index = QString::fromUtf8(testsupport::readFile(folders[g] + kIndex));
        QStringList pages;
        QStringList images;
        for (const QString& line : index.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("galleryarray.push("))) {
                const QStringList strings = decodeEntry(line);
                images << strings.value(1);
                pages << strings.value(4).mid(6);
            }
        }
        QStringList sortedImages = images;
        sortedImages.sort();
        expected.sort();
        EXPECT_EQ(sortedImages, expected);
        EXPECT_EQ(index.count(QLatin1String("initiate();")), 1);
        for (int i = 0; i < pages.size(); ++i) {
            const QString pageText = QString::fromUtf8(testsupport::readFile(folders[g] + QStringLiteral("htmls/") + pages[i]));
            EXPECT_TRUE(pageText.contains(QStringLiteral("image=%1;</script>").arg(i + 1))) << pages[i].toStdString();
            EXPECT_EQ(division(pageText, QStringLiteral("prev")), i ? linkFromFile(pages[i - 1]) : QStringLiteral("&nbsp;"));
            EXPECT_EQ(division(pageText, QStringLiteral("next")),
                      i + 1 < pages.size() ? linkFromFile(pages[i + 1]) : QStringLiteral("<!--no next-->"));
        }
    }
}

} // namespace
