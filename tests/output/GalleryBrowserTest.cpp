// A written gallery opened in a real browser (headless Chromium, file://
// only): the support scripts build the index from the array, the query
// selects an image, pages link both ways and hostile captions stay text.
#include "GalleryTestSupport.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <jpeglib.h>

#include <vector>

namespace {

const QString kFirst = QStringLiteral("Shot #1 50%.jpg");
const QString kSecond = QStringLiteral("Zwei & drei.jpg");
const QString kThird = QStringLiteral("third.jpg");
const QString kHostile = QStringLiteral("</script><b>bold</b> \"quoted\" & café <!--<script>");

QByteArray jpeg(int width, int height, quint8 shade)
{
    std::vector<quint8> pixels(size_t(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = shade;
        pixels[i + 1] = quint8(i / 3 % width * 255 / width);
        pixels[i + 2] = quint8(255 - shade);
    }
    return testsupport::encodeJpeg(width, height, 3, JCS_RGB, pixels);
}

class GalleryBrowserTest : public GalleryFixture
{
protected:
    void SetUp() override
    {
        GalleryFixture::SetUp();
        m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        ASSERT_FALSE(m_chromium.isEmpty()) << "chromium is installed by scripts/setup-deps";
        const QString images[] = {kFirst, kSecond, kThird};
        quint8 shade = 40;
        for (const QString& image : images) {
            testsupport::writeFile(galleryPath(image), jpeg(480, 320, shade));
            testsupport::writeFile(galleryPath(QStringLiteral("previews/preview_") + image), jpeg(480, 320, shade));
            testsupport::writeFile(galleryPath(QStringLiteral("thumbs/thumb_") + image), jpeg(120, 80, shade));
            shade += 90;
        }
        GalleryOutputFormat gallery = output(kFirst);
        gallery.galleryStyle = GalleryOutputFormat::eGrid;
        gallery.showThumbnailName = true;
        gallery.thumbSize = QSize(120, 80);
        gallery.previewSize = QSize(480, 320);
        // Long enough to push the charset declaration far from the start.
        gallery.galleryTitle = QStringLiteral("Ærøskøbing – 東京 ").repeated(150);
        ASSERT_TRUE(add(gallery, QStringLiteral("First"), QStringLiteral("A plain caption")));
        gallery.currentImageFileName = kSecond;
        ASSERT_TRUE(add(gallery, QStringLiteral("Second <i>title</i>"), kHostile));
        gallery.currentImageFileName = kThird;
        ASSERT_TRUE(add(gallery, QStringLiteral("Third"), QStringLiteral("Ende")));
    }

    // Runs the browser on a file of the gallery with `mode` ("--dump-dom" or
    // "--screenshot=<path>"); its standard output.
    QString browse(const QString& relative, const QString& query, const QString& mode)
    {
        QTemporaryDir profile;
        QUrl url = QUrl::fromLocalFile(galleryPath(relative));
        url.setQuery(query);
        QProcess process;
        process.start(m_chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                   QStringLiteral("--disable-gpu"), QStringLiteral("--user-data-dir=") + profile.path(),
                                   QStringLiteral("--virtual-time-budget=3000"),
                                   QStringLiteral("--window-size=1000,800"), mode, url.toString(QUrl::FullyEncoded)});
        EXPECT_TRUE(process.waitForFinished(180000)) << "browser did not finish";
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    static QString screenshotPath(const QString& name)
    {
        const QString folder = qEnvironmentVariable("ZANDREL_SCREENSHOT_DIR");
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') + name;
    }

    QString m_chromium;
};

// The serialised document without the text of its script elements, which
// holds the array's strings as written.
QString markupOf(QString dom)
{
    return dom.remove(QRegularExpression(QStringLiteral("<script[^>]*>.*?</script>"),
                                         QRegularExpression::DotMatchesEverythingOption));
}

int countOf(const QString& text, const QString& pattern)
{
    return int(text.count(QRegularExpression(pattern)));
}

TEST_F(GalleryBrowserTest, IndexShowsEveryImageAndSelectsByQuery)
{
    const QString dom = browse(QStringLiteral("index.html"), QString(), QStringLiteral("--dump-dom"));
    EXPECT_EQ(countOf(dom, QStringLiteral("<a class=\"thumb( current)?\"")), 3) << dom.toStdString();
    EXPECT_TRUE(dom.contains(QLatin1String("<span id=\"total\">3</span>")));
    EXPECT_TRUE(dom.contains(QLatin1String("<span id=\"cur\">1</span>")));
    EXPECT_EQ(countOf(dom, QStringLiteral("<span class=\"thumbname\">")), 3);
    EXPECT_TRUE(dom.contains(QLatin1String("<div id=\"gallery\" class=\"style3\">")));
    EXPECT_TRUE(dom.contains(QLatin1String("src=\"thumbs/thumb_Shot%20%231%2050%25.jpg\"")));
    EXPECT_FALSE(markupOf(dom).contains(QLatin1String("<b>"))) << "no caption became markup";
    EXPECT_TRUE(dom.contains(QStringLiteral("<title>") + QStringLiteral("Ærøskøbing – 東京 ").repeated(150)));

    const QString second = browse(QStringLiteral("index.html"), QStringLiteral("image=2"), QStringLiteral("--dump-dom"));
    EXPECT_TRUE(second.contains(QLatin1String("<span id=\"cur\">2</span>"))) << second.toStdString();
    EXPECT_TRUE(second.contains(QLatin1String("<span id=\"total\">3</span>")));
    const QRegularExpression current(QStringLiteral("<a class=\"thumb current\" href=\"([^\"]*)\""));
    const QRegularExpressionMatch match = current.match(second);
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(QUrl::fromPercentEncoding(match.captured(1).toUtf8()), QStringLiteral("htmls/Zwei & drei.html"));
    EXPECT_EQ(countOf(second, QStringLiteral("class=\"thumb current\"")), 1);
    EXPECT_TRUE(second.contains(QLatin1String("id=\"previewimage\" src=\"previews/preview_Zwei%20%26%20drei.jpg\"")));
    // The hostile caption is shown as the text it is.
    EXPECT_TRUE(second.contains(QStringLiteral(
        "<div id=\"previewcaption\">&lt;/script&gt;&lt;b&gt;bold&lt;/b&gt; \"quoted\" &amp; café &lt;!--&lt;script&gt;</div>")))
        << second.toStdString();
    EXPECT_FALSE(markupOf(second).contains(QLatin1String("<b>")));
    EXPECT_FALSE(markupOf(second).contains(QLatin1String("<i>")));

    browse(QStringLiteral("index.html"), QStringLiteral("image=2"),
           QStringLiteral("--screenshot=") + screenshotPath(QStringLiteral("gallery-index.png")));
    EXPECT_GT(QFileInfo(screenshotPath(QStringLiteral("gallery-index.png"))).size(), 0);
}

TEST_F(GalleryBrowserTest, PagesLinkBothWaysAndShowCaptionsAsText)
{
    const QString dom = browse(QStringLiteral("htmls/Zwei & drei.html"), QString(), QStringLiteral("--dump-dom"));
    const QRegularExpression links(QStringLiteral("<div id=\"(prev|next|home)\"><a href=\"([^\"]*)\">"));
    auto it = links.globalMatch(dom);
    QMap<QString, QString> hrefs;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        hrefs[m.captured(1)] = m.captured(2);
    }
    ASSERT_EQ(hrefs.size(), 3) << dom.toStdString();
    EXPECT_EQ(hrefs[QStringLiteral("home")], QStringLiteral("../index.html?image=2"));
    const QString previous = QUrl::fromPercentEncoding(hrefs[QStringLiteral("prev")].toUtf8());
    const QString next = QUrl::fromPercentEncoding(hrefs[QStringLiteral("next")].toUtf8());
    EXPECT_EQ(previous, QStringLiteral("Shot #1 50%.html"));
    EXPECT_EQ(next, QStringLiteral("third.html"));
    EXPECT_TRUE(QFileInfo::exists(galleryPath(QStringLiteral("htmls/") + previous)));
    EXPECT_TRUE(QFileInfo::exists(galleryPath(QStringLiteral("htmls/") + next)));
    EXPECT_TRUE(dom.contains(QStringLiteral(
        "<div id=\"comment\">&lt;/script&gt;&lt;b&gt;bold&lt;/b&gt; \"quoted\" &amp; café &lt;!--&lt;script&gt;</div>")))
        << dom.toStdString();
    EXPECT_TRUE(dom.contains(QLatin1String("<h1>Second &lt;i&gt;title&lt;/i&gt;</h1>")));
    EXPECT_TRUE(dom.contains(QLatin1String("src=\"../Zwei%20%26%20drei.jpg\"")));
    EXPECT_FALSE(markupOf(dom).contains(QLatin1String("<b>")) || markupOf(dom).contains(QLatin1String("<i>")));

    // And back: the first page's forward link leads here.
    const QString first = browse(QStringLiteral("htmls/") + previous, QString(), QStringLiteral("--dump-dom"));
    EXPECT_TRUE(first.contains(QLatin1String("<div id=\"next\"><a href=\"Zwei%20%26%20drei.html\">Zwei &amp; drei.html</a>")))
        << first.toStdString();

    browse(QStringLiteral("htmls/Zwei & drei.html"), QString(),
           QStringLiteral("--screenshot=") + screenshotPath(QStringLiteral("gallery-page.png")));
    EXPECT_GT(QFileInfo(screenshotPath(QStringLiteral("gallery-page.png"))).size(), 0);
}

} // namespace
