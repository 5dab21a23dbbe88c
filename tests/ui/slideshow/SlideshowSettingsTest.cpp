// The slideshow's settings and their file: the defaults, the file the first
// change writes (read back property by property with exiftool), what is
// not written, and files that are empty, partial, unparseable or too large.
#include "SlideshowTestSupport.h"
#include "UiTestSupport.h"

#include "OwnSidecarSupport.h"
#include "common/TestSupport.h"

#include "ui/slideshow/CSlideshowController.h"
#include "ui/slideshow/CSlideshowSettings.h"
#include "ui/slideshow/CBasicImageView.h"

#include <QFile>
#include <QMetaProperty>
#include <QRegularExpression>

#include <sys/stat.h>

#include <memory>

namespace {

class SlideshowSettingsTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        slideshowtest::prepareProgramState();
        globals->userHome = m_dir.path();
        m_path = m_dir.filePath(QStringLiteral("slideshow.xmp"));
    }
    void TearDown() override
    {
        m_views.clear();
        m_controllers.clear();
        UiFixture::TearDown();
    }
    // A controller with its docked view, as the workspace makes it: only
    // then do changes reach the file.
    CSlideshowController* controller()
    {
        m_controllers.push_back(std::make_unique<CSlideshowController>());
        m_views.push_back(std::unique_ptr<CBasicImageView>(m_controllers.back()->createImageView(nullptr)));
        return m_controllers.back().get();
    }
    // The file's properties as exiftool reads them, in file order; list
    // items joined by "|".
    QList<QPair<QString, QString>> withExiftool()
    {
        const sidecartest::ToolRun run = sidecartest::runExiftool(
            {QStringLiteral("-G1"), QStringLiteral("-s"), QStringLiteral("-sep"), QStringLiteral("|"),
             QStringLiteral("-charset"), QStringLiteral("utf8"), m_path});
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        QList<QPair<QString, QString>> properties;
        const QRegularExpression line(QStringLiteral("^\\[XMP-Slideshow\\]\\s+(\\S+)\\s+: ?(.*)$"));
        for (const QString& text : run.output.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = line.match(text);
            if (match.hasMatch())
                properties.append({match.captured(1), match.captured(2)});
        }
        return properties;
    }
    QByteArray fileBytes()
    {
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    void writeFile(const QByteArray& bytes)
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString m_path;
    std::vector<std::unique_ptr<CSlideshowController>> m_controllers;
    std::vector<std::unique_ptr<CBasicImageView>> m_views;
};

// Each stored property, its default and the text the file holds for it.
struct StoredDefault
{
    const char* name;
    QVariant value;
    const char* text;
};

QList<StoredDefault> storedDefaults()
{
    return {{"objectName", QString(), ""},
            {"transitionEffect", int(CSlideshowSettings::kNone), "kNone"},
            {"doTransitions", false, "false"},
            {"transitionTime", 0.5, "0.5"},
            {"autoAdvance", true, "true"},
            {"slideTime", 1.0, "1"},
            {"backgroundColor", QColor(95, 95, 95), "#5f5f5f"},
            {"topPad", 50, "50"},
            {"bottomPad", 50, "50"},
            {"leftPad", 50, "50"},
            {"rightPad", 50, "50"},
            {"screen", -1, "-1"},
            {"frameWidth", 10, "10"},
            {"frameHeight", 10, "10"},
            {"frameColor", QColor(240, 240, 240), "#f0f0f0"},
            {"frameVisible", true, "true"},
            {"guidesVisible", true, "true"},
            {"title", QStringLiteral("Slideshow"), "Slideshow"},
            {"titleFont", QFont(QStringLiteral("Optima"), 20), nullptr},
            {"titleColor", QColor(255, 255, 255), "#ffffff"},
            {"titleInset", false, "false"},
            {"titlePosition", int(CSlideshowSettings::kTopLeft), "kTopLeft"},
            {"titleVisible", true, "true"},
            {"exifFont", QFont(QStringLiteral("Optima"), 14), nullptr},
            {"exifColor", QColor(255, 255, 255), "#ffffff"},
            {"exifInset", true, "true"},
            {"exifPosition", int(CSlideshowSettings::kBottomRight), "kBottomRight"},
            {"exifVisible", true, "true"},
            {"exifProperties",
             QStringList{QStringLiteral("TIFFTAG_ISO"), QStringLiteral("TIFFTAG_EXPOSEURETIME"),
                         QStringLiteral("TIFFTAG_FNUMBER"), QStringLiteral("TIFFTAG_FOCALLENGTH")},
             nullptr}};
}

QVariant comparable(const QVariant& value)
{
    // Enumerations compare by number.
    if (value.userType() >= QMetaType::User && value.canConvert<int>())
        return value.toInt();
    return value;
}

TEST_F(SlideshowSettingsTest, AFreshStartHasTheDefaultsAndTheFirstChangeWritesTheWholeFile)
{
    testsupport::LogCapture log;
    CSlideshowController* show = controller();
    EXPECT_EQ(log.count(QStringLiteral("No custom slideshow settings found")), 1);
    CSlideshowSettings* settings = show->settings();
    const QList<StoredDefault> defaults = storedDefaults();
    // The stored properties are exactly the table's, in its order.
    const QMetaObject* meta = settings->metaObject();
    QStringList stored;
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (meta->property(i).isStored(settings))
            stored << QLatin1String(meta->property(i).name());
    QStringList expected;
    for (const StoredDefault& d : defaults)
        expected << QLatin1String(d.name);
    EXPECT_EQ(stored, expected);
    for (const StoredDefault& d : defaults)
        EXPECT_EQ(comparable(settings->property(d.name)), d.value) << d.name;
    // The members that are not stored.
    EXPECT_EQ(settings->zoomType(), CSlideshowSettings::kFullImage);
    EXPECT_FALSE(settings->isKeywordsVisible());
    EXPECT_EQ(settings->keywordsFont(), settings->exifFont());
    EXPECT_EQ(settings->exifValues(), (QStringList{"400", "1/200 s", "2.8"}));
    EXPECT_FALSE(QFile::exists(m_path));

    // The auto-advance flag alone writes nothing; the next change writes it
    // with everything else.
    settings->setDoAutoAdvance(false);
    EXPECT_FALSE(QFile::exists(m_path));
    settings->setTopPad(60);
    ASSERT_TRUE(QFile::exists(m_path));
    const QByteArray bytes = fileBytes();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes.back(), '\0') << "the packet ends in one zero byte";
    EXPECT_FALSE(bytes.contains("<?xpacket")) << "no packet wrapper";
    // The caption fields are a bag, items in list order.
    const QRegularExpression bag(QStringLiteral("<Slideshow:exifProperties>\\s*<rdf:Bag>\\s*<rdf:li>TIFFTAG_ISO</rdf:li>\\s*"
                                                "<rdf:li>TIFFTAG_EXPOSEURETIME</rdf:li>\\s*<rdf:li>TIFFTAG_FNUMBER</rdf:li>\\s*"
                                                "<rdf:li>TIFFTAG_FOCALLENGTH</rdf:li>\\s*</rdf:Bag>"));
    EXPECT_TRUE(bag.match(QString::fromUtf8(bytes)).hasMatch()) << bytes.constData();

    // exiftool reads every property, by name, in the order written.
    const QList<QPair<QString, QString>> read = withExiftool();
    QStringList names;
    for (const auto& property : read)
        names << property.first;
    QStringList expectedNames;
    for (const StoredDefault& d : defaults) {
        QString name = QLatin1String(d.name);
        name[0] = name[0].toUpper();
        expectedNames << name;
    }
    EXPECT_EQ(names, expectedNames);
    for (int i = 0; i < defaults.size() && i < read.size(); ++i) {
        const StoredDefault& d = defaults.at(i);
        const QString value = read.at(i).second;
        const QString name = QLatin1String(d.name);
        if (name == QLatin1String("topPad")) {
            EXPECT_EQ(value, QStringLiteral("60"));
        } else if (name == QLatin1String("autoAdvance")) {
            EXPECT_EQ(value, QStringLiteral("false"));
        } else if (name.endsWith(QLatin1String("Font"))) {
            EXPECT_EQ(value, d.value.value<QFont>().toString()) << d.name;
        } else if (name == QLatin1String("exifProperties")) {
            EXPECT_EQ(value, d.value.toStringList().join(QLatin1Char('|')));
        } else {
            EXPECT_EQ(value, QLatin1String(d.text)) << d.name;
        }
    }
}

TEST_F(SlideshowSettingsTest, WhatIsWrittenReadsBackAndLoadingNeverSaves)
{
    const QString title = QStringLiteral("Dia-Schau \u2013 Z\u00FCrich \u6771\u4EAC");
    {
        CSlideshowSettings* settings = controller()->settings();
        settings->setTitle(title);
        settings->setExifPosition(CSlideshowSettings::kMidCenter);
        settings->setFrameColor(QColor(10, 20, 30));
        settings->setSlideTime(2.5);
        settings->setExifProperties({QStringLiteral("Headline"), QStringLiteral("TIFFTAG_ISO")});
        settings->setDoAutoAdvance(false);
        settings->setTitleFont(QFont(QStringLiteral("Serif Test"), 31, QFont::Bold, true));
    }
    bool titleFound = false;
    for (const auto& property : withExiftool())
        if (property.first == QLatin1String("Title"))
            titleFound = property.second == title;
    EXPECT_TRUE(titleFound) << "the title as exiftool reads it";

    struct stat before {};
    ASSERT_EQ(stat(QFile::encodeName(m_path).constData(), &before), 0);
    const QByteArray bytesBefore = fileBytes();
    testsupport::LogCapture log;
    CSlideshowController* again = controller();
    EXPECT_EQ(log.count(QStringLiteral("No custom slideshow settings found")), 0) << log.lines().join('\n').toStdString();
    CSlideshowSettings* settings = again->settings();
    EXPECT_EQ(settings->title(), title);
    EXPECT_EQ(settings->exifPosition(), CSlideshowSettings::kMidCenter);
    EXPECT_EQ(settings->frameColor(), QColor(10, 20, 30));
    EXPECT_EQ(settings->slideTime(), 2.5);
    EXPECT_EQ(settings->exifProperties(), (QStringList{"Headline", "TIFFTAG_ISO"}));
    EXPECT_FALSE(settings->doesAutoAdvance());
    EXPECT_EQ(settings->titleFont(), QFont(QStringLiteral("Serif Test"), 31, QFont::Bold, true));
    EXPECT_TRUE(again->loadSettings(m_path));
    // Neither construction nor a second load wrote the file: a save would
    // have replaced it (a new inode) even with the same bytes.
    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(m_path).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(fileBytes(), bytesBefore);
    // And the connection is back: the next change saves.
    settings->setTopPad(7);
    struct stat changed {};
    ASSERT_EQ(stat(QFile::encodeName(m_path).constData(), &changed), 0);
    EXPECT_NE(changed.st_ino, before.st_ino);
}

TEST_F(SlideshowSettingsTest, FilesThatAreNotWholeKeepWhatTheyCannotSay)
{
    // A complete file to cut from.
    controller()->settings()->setLeftPad(77);
    const QByteArray complete = fileBytes();
    ASSERT_TRUE(complete.contains("Slideshow:leftPad=\"77\"")) << complete.constData();

    const struct
    {
        const char* name;
        QByteArray bytes;
        bool loads;
        const char* logged;
        int leftPad;
        int captionLines;
    } cases[] = {
        {"the file as written", complete, true, nullptr, 77, 4},
        {"without the trailing zero", complete.left(complete.size() - 1), true, nullptr, 77, 4},
        // An empty packet still imports: its missing bag empties the caption.
        {"empty", QByteArray(), false, "Error reading Slideshow settings (no data read).", 50, 0},
        {"a property missing", QByteArray(complete).replace("Slideshow:topPad=\"50\"", ""), false,
         "Error getting property", 77, 4},
        {"the bag missing",
         QByteArray(complete).replace(QRegularExpression(QStringLiteral("<Slideshow:exifProperties>.*</Slideshow:exifProperties>"),
                                                         QRegularExpression::DotMatchesEverythingOption)
                                          .match(QString::fromUtf8(complete))
                                          .captured(0)
                                          .toUtf8(),
                                      ""),
         true, nullptr, 77, 0},
        {"unparseable", QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF"), false, "XMP Error: ", 50, 4},
        {"too large", QByteArray(2 << 20, ' '), false, "more than", 50, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.bytes);
        testsupport::LogCapture log;
        CSlideshowController* show = controller();
        EXPECT_EQ(log.count(QStringLiteral("No custom slideshow settings found")), c.loads ? 0 : 1)
            << log.lines().join('\n').toStdString();
        if (c.logged) {
            EXPECT_GE(log.count(QLatin1String(c.logged)), 1) << log.lines().join('\n').toStdString();
        }
        EXPECT_EQ(show->settings()->leftPad(), c.leftPad);
        EXPECT_EQ(show->settings()->exifProperties().size(), c.captionLines);
        // What could be read was; the rest stays at its defaults.
        EXPECT_EQ(show->settings()->topPad(), 50);
    }
}

TEST_F(SlideshowSettingsTest, AFailedSaveIsLoggedAndKeepsTheSettings)
{
    CSlideshowController* show = controller();
    // A path whose parent is a file cannot be written, even as root.
    writeFile("not a folder");
    testsupport::LogCapture log;
    EXPECT_FALSE(show->saveSettings(m_path + QStringLiteral("/slideshow.xmp")));
    EXPECT_EQ(log.count(QStringLiteral("Could not open file: ")), 1);
    globals->userHome = m_path;
    show->settings()->setRightPad(12);
    EXPECT_EQ(log.count(QStringLiteral("Error saving slideshow settings.")), 1);
    EXPECT_EQ(show->settings()->rightPad(), 12);
}

} // namespace
