// The image pages' metadata table: the fields of the set the gallery names,
// else of the first set, rows only for values that are not empty, no table
// without sets or without metadata output, values that look like markup
// written as text, and pages written on a worker while the GUI thread
// publishes new sets, each page holding one published state whole.
#include "BulkFixture.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/undo/BUndoStack.h"
#include "common/TestSupport.h"
#include "core/scribe/IptcDataSetSnapshot.h"
#include "library/output/OutputFormat.h"
#include "output/Gallery.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

namespace {

class GalleryMetadataTableTest : public commandstest::BulkFixture
{
protected:
    void SetUp() override
    {
        commandstest::BulkFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_gallery = m_dir.filePath(QStringLiteral("gallery")) + QLatin1Char('/');
        for (const char* folder : {"gallery/thumbs", "gallery/previews", "gallery/htmls", "user/Gallery"})
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QLatin1String(folder)));
        // The page writer copies the shipped scripts from the user folder.
        m_oldHome = globals->userHome;
        globals->userHome = BString(m_dir.filePath(QStringLiteral("user")));
        const QString shipped = testsupport::sourceDir() + QStringLiteral("/resources/defaults/Gallery/");
        for (const char* name : {"zandrel-gallery.js", "zandrel-image.js", "style.css"})
            ASSERT_TRUE(QFile::copy(shipped + QLatin1String(name), m_dir.filePath(QStringLiteral("user/Gallery/")) + name));
        m_version = liveVersion(QStringLiteral("harbour.jpg"));
        ASSERT_TRUE(m_version);
        const std::unique_ptr<Settings> change = commandstest::baseChange(
            {{QStringLiteral("City"), QStringLiteral("Zürich <script>alert(1)</script>")},
             {QStringLiteral("Headline"), QStringLiteral("Tom & Jerry")}});
        QList<DbID> versions{m_version->id()};
        BUndoStack stack;
        ASSERT_TRUE(stack.push(new BulkSettingsChangedCmd(versions, change.get(), QStringLiteral("Tag"), QString())));
    }
    void TearDown() override
    {
        IptcDataSetSnapshot::publish(nullptr);
        m_version = Version();
        globals->userHome = m_oldHome;
        commandstest::BulkFixture::TearDown();
    }
    static void publish(const QList<IptcDataSetSnapshot::Set>& sets)
    {
        IptcDataSetSnapshot::publish(std::make_shared<const IptcDataSetSnapshot>(sets));
    }
    GalleryOutputFormat output(const QString& image, const QString& setName, bool metadata = true) const
    {
        GalleryOutputFormat gallery;
        gallery.subfolder = m_gallery;
        gallery.currentImageFileName = image;
        gallery.galleryOutputMetaData = metadata;
        gallery.galleryMetaDataSet = setName;
        gallery.allowOverwrite = true;
        return gallery;
    }
    // The page's table, or "none".
    QString table(const QString& image) const
    {
        QFile page(m_gallery + QStringLiteral("htmls/") + QString(image).replace(QStringLiteral(".jpg"), QStringLiteral(".html")));
        if (!page.open(QIODevice::ReadOnly))
            return QStringLiteral("no page");
        const QString text = QString::fromUtf8(page.readAll());
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("<table[^>]*>\\n(.*)</table>"), QRegularExpression::DotMatchesEverythingOption)
                .match(text);
        return match.hasMatch() ? match.captured(1) : QStringLiteral("none");
    }

    QTemporaryDir m_dir;
    QString m_gallery;
    Version m_version;
    BString m_oldHome;
};

TEST_F(GalleryMetadataTableTest, TheTableShowsTheNamedSetElseTheFirstWithRowsForValuesOnly)
{
    const QString city = QStringLiteral("<tr><td class=\"property\">City</td><td class=\"property_value\">"
                                        "Zürich &lt;script&gt;alert(1)&lt;/script&gt;</td></tr>\n");
    const QString headline = QStringLiteral("<tr><td class=\"property\">Headline</td><td class=\"property_value\">"
                                            "Tom &amp; Jerry</td></tr>\n");
    const struct
    {
        const char* what;
        QList<IptcDataSetSnapshot::Set> sets;
        const char* named;
        bool metadata;
        QString expected;
    } cases[] = {
        {"the named set, in its order, an empty value left out",
         {{QStringLiteral("First"), {QStringLiteral(";Headline")}},
          {QStringLiteral("Travel"), {QStringLiteral(";City"), QStringLiteral(";Country"), QStringLiteral("a;b;Headline")}}},
         "Travel", true, city + headline},
        {"a missing name takes the first set",
         {{QStringLiteral("First"), {QStringLiteral(";Headline")}}, {QStringLiteral("Travel"), {QStringLiteral(";City")}}},
         "Gone", true, headline},
        {"all values empty: an empty table", {{QStringLiteral("Empty"), {QStringLiteral(";Country")}}}, "Empty", true, QString()},
        {"a set without fields: no table", {{QStringLiteral("Bare"), {}}}, "Bare", true, QStringLiteral("none")},
        {"no sets: no table", {}, "Default", true, QStringLiteral("none")},
        {"no metadata output: no table", {{QStringLiteral("Travel"), {QStringLiteral(";City")}}}, "Travel", false,
         QStringLiteral("none")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        publish(c.sets);
        const QString image = QStringLiteral("image%1.jpg").arg(++n);
        GalleryOutputFormat gallery = output(image, QString::fromLatin1(c.named), c.metadata);
        ASSERT_TRUE(createGallery(&gallery, m_version));
        EXPECT_EQ(table(image), c.expected);
    }
}

// A value that looks like markup stays text in a real browser's document:
// the page has no script element of it, and the cell reads as written.
TEST_F(GalleryMetadataTableTest, AValueThatLooksLikeMarkupStaysTextInTheBrowser)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is installed by scripts/setup-deps";
    publish({{QStringLiteral("Travel"), {QStringLiteral(";City"), QStringLiteral(";Headline")}}});
    GalleryOutputFormat gallery = output(QStringLiteral("hostile.jpg"), QStringLiteral("Travel"));
    ASSERT_TRUE(createGallery(&gallery, m_version));
    QTemporaryDir profile;
    QProcess browser;
    browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                             QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--virtual-time-budget=2000"),
                             QStringLiteral("--dump-dom"),
                             QUrl::fromLocalFile(m_gallery + QStringLiteral("htmls/hostile.html")).toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(browser.waitForFinished(180000));
    ASSERT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    EXPECT_TRUE(dom.contains(QStringLiteral("<td class=\"property_value\">Zürich &lt;script&gt;alert(1)&lt;/script&gt;</td>")))
        << dom.toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral("<td class=\"property_value\">Tom &amp; Jerry</td>"))) << dom.toStdString();
    EXPECT_FALSE(dom.contains(QStringLiteral("<script>alert"))) << dom.toStdString();
}

// 200 pages written on a worker while this thread publishes renamed and
// edited sets: every page's table is one of the two states whole.
TEST_F(GalleryMetadataTableTest, PagesWrittenWhileTheSetsChangeHoldOneStateWhole)
{
    const QList<IptcDataSetSnapshot::Set> one{{QStringLiteral("Travel"), {QStringLiteral(";City"), QStringLiteral(";Headline")}}};
    const QList<IptcDataSetSnapshot::Set> two{{QStringLiteral("Trips"), {QStringLiteral(";Headline")}},
                                              {QStringLiteral("Travel"), {QStringLiteral(";Headline"), QStringLiteral(";City")}}};
    publish(one);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            GalleryOutputFormat gallery = output(QStringLiteral("p%1.jpg").arg(i), QStringLiteral("Travel"));
            if (!createGallery(&gallery, m_version))
                ++failures;
        }
        done = true;
    });
    int flips = 0;
    while (!done) {
        publish(++flips % 2 ? two : one);
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(flips, 1);
    QMap<QString, int> seen;
    for (int i = 0; i < 200; ++i)
        ++seen[table(QStringLiteral("p%1.jpg").arg(i))];
    ASSERT_LE(seen.size(), 2) << seen.keys().join(QStringLiteral("\n----\n")).toStdString();
    for (const QString& text : seen.keys()) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("<tr><td class=\"property\">City")) ||
                    text.startsWith(QStringLiteral("<tr><td class=\"property\">Headline")))
            << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("<tr>")), 2) << text.toStdString();
    }
}

} // namespace
