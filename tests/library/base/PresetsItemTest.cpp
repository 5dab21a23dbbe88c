// The preset tree's nodes and files: names and paths from file names, the
// settings text written and read back whole (accented layer names, regions),
// files that hold no preset, and names translated through "locale.txt".
#include "SettingsTestSupport.h"
#include "common/TestSupport.h"

#include "core/base/XQString.h"
#include "core/state/Globals.h"
#include "library/base/CPresetsItem.h"
#include "library/base/LocaleMapper.h"
#include "options/OptionList.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace {

using testsupport::LogCapture;

class PresetsItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settingstest::ensureEnvironment();
        ASSERT_TRUE(m_dir.isValid());
        m_saved = globals;
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->userHome = BString(m_dir.path());
        m_presets = m_dir.path() + QStringLiteral("/Presets");
        ASSERT_TRUE(QDir().mkpath(m_presets + QStringLiteral("/Portraits")));
        m_root = std::make_unique<CPresetsItem>(QStringLiteral("Presets"), nullptr, nullptr);
        m_portraits = new CPresetsItem(QStringLiteral("Portraits"), m_root.get(), nullptr);
        m_root->addChild(m_portraits);
    }
    void TearDown() override
    {
        m_root.reset();
        globals = m_saved;
    }
    CPresetsItem* preset(CPresetsItem* folder, const QString& name, Settings* settings = nullptr)
    {
        auto* item = new CPresetsItem(name, folder, settings);
        folder->addChild(item);
        return item;
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A base layer with an exposure and a second, named layer holding a
    // region and a layered option.
    static std::unique_ptr<Settings> sample()
    {
        auto settings = std::make_unique<Settings>(true);
        settingstest::optionsOf(settings->layerByID(0)).setDouble(QStringLiteral("exposureval"), 0, 1.25);
        SettingsLayer* layer = settingstest::newLayer(1, 1);
        layer->name = BString(QStringLiteral("Éclat doré – ébène"));
        settingstest::optionsOf(layer).setDouble(QStringLiteral("exposureval"), 0, -0.5);
        layer->addRegion(new settingstest::TestRegion(SettingsRegion::eCircular, 1, 0, 0.25));
        settings->addLayer(layer);
        settings->curLayer = 1;
        // The selected region is no part of the stored form; a read selects
        // the first.
        for (SettingsLayer* each : qAsConst(settings->layers))
            each->curRegion = 0;
        return settings;
    }

    QTemporaryDir m_dir;
    Globals* m_saved = nullptr;
    std::unique_ptr<Globals> m_globals;
    QString m_presets;
    std::unique_ptr<CPresetsItem> m_root;
    CPresetsItem* m_portraits = nullptr;
};

TEST_F(PresetsItemTest, NamesAndPaths)
{
    CPresetsItem* dotted = preset(m_root.get(), QStringLiteral("Warm.2011"));
    CPresetsItem* warm = preset(m_portraits, QStringLiteral("Warm"));
    EXPECT_EQ(m_root->path(), m_presets);
    EXPECT_EQ(m_root->relativePath(), QStringLiteral("Presets"));
    EXPECT_EQ(m_root->row(), 0);
    EXPECT_EQ(dotted->fileName(), QStringLiteral("Warm.2011.xmp"));
    EXPECT_EQ(dotted->filePath(), m_presets + QStringLiteral("/Warm.2011.xmp"));
    EXPECT_EQ(dotted->row(), 1);
    EXPECT_EQ(m_portraits->fileName(), QStringLiteral("Portraits"));
    EXPECT_EQ(m_portraits->filePath(), m_presets + QStringLiteral("/Portraits"));
    EXPECT_EQ(warm->relativePath(), QStringLiteral("Presets/Portraits/Warm"));
    EXPECT_FALSE(warm->isFolder());
    EXPECT_EQ(warm->settings(), nullptr) << "no file yet";
    CPresetsItem orphan(QStringLiteral("x"), m_portraits, nullptr);
    EXPECT_EQ(orphan.row(), -1);
}

TEST_F(PresetsItemTest, SavedPresetReadsBackWhole)
{
    const std::unique_ptr<Settings> original = sample();
    XQString expected;
    ASSERT_TRUE(original->writeToString(expected));
    CPresetsItem* item = preset(m_portraits, QStringLiteral("Ébène"), new Settings(*original));
    ASSERT_TRUE(item->saveSettings());
    EXPECT_EQ(item->heldSettings(), nullptr) << "dropped after the save";

    QFile file(m_presets + QStringLiteral("/Portraits/Ébène.xmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected.toUtf8());

    Settings* read = item->settings();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(settingstest::describe(*read), settingstest::describe(*original));
    EXPECT_EQ(read->layerByID(1)->name.toQString(), QStringLiteral("Éclat doré – ébène"));

    // Settings without layers write nothing.
    CPresetsItem* empty = preset(m_portraits, QStringLiteral("Empty"), new Settings(false));
    EXPECT_FALSE(empty->saveSettings());
    EXPECT_FALSE(QFile::exists(m_presets + QStringLiteral("/Portraits/Empty.xmp")));
}

TEST_F(PresetsItemTest, FilesWithoutAPresetGiveNoSettings)
{
    XQString text;
    ASSERT_TRUE(sample()->writeToString(text));
    const QByteArray whole = text.toUtf8();
    enum Kind { Missing, File, Fifo, Huge };
    struct Case
    {
        const char* name;
        QByteArray bytes;
        Kind kind;
        const char* log;
    };
    const Case cases[] = {
        // The system's words for a missing file depend on its language.
        {"missing", {}, Missing, "File could not be read ("},
        // Neither blocks nor is read whole.
        {"fifo", {}, Fifo, "File could not be read (not a regular file): "},
        {"huge", {}, Huge, "File could not be read (larger than "},
        {"empty", {}, File, "Error reading Presets: "},
        {"not xmp", "plain text, no document", File, "XMP Error: "},
        {"no settings",
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"x\"/>"
         "</rdf:RDF></x:xmpmeta>",
         File, "Error no settings in preset: "},
        {"truncated", whole.left(whole.size() / 2), File, "XMP Error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_presets + QLatin1Char('/') + QString::fromLatin1(c.name);
        const QString file = path + QStringLiteral(".xmp");
        if (c.kind == File)
            write(file, c.bytes);
        if (c.kind == Fifo) {
            ASSERT_EQ(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        }
        if (c.kind == Huge) {
            // Sparse: its size is all the reader may look at.
            QFile huge(file);
            ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 32));
        }
        LogCapture log;
        std::unique_ptr<Settings> settings(CPresetsItem::loadSettings(path));
        EXPECT_EQ(settings, nullptr);
        EXPECT_EQ(log.count(QStringLiteral("CPresetsItem::loadSettings - ") + QString::fromLatin1(c.log)), 1)
            << log.lines().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(PresetsItemTest, LocaleFileTranslatesNames)
{
    {
        QSettings locale(m_presets + QStringLiteral("/Portraits/locale.txt"), QSettings::IniFormat);
        locale.setIniCodec("UTF-8");
        locale.setValue(QStringLiteral("Warm/de"), QStringLiteral("Wärme"));
        locale.setValue(QStringLiteral("Portraits/de"), QStringLiteral("Porträts"));
        locale.setValue(QStringLiteral("Portraits/ja"), QStringLiteral("ポートレート"));
    }
    // A group without keys says nothing.
    QFile raw(m_presets + QStringLiteral("/Portraits/locale.txt"));
    ASSERT_TRUE(raw.open(QIODevice::Append));
    raw.write("\n[Cold]\n");
    raw.close();

    // The folder reads its file when it becomes one.
    auto* folder = new CPresetsItem(QStringLiteral("Portraits"), m_root.get(), nullptr);
    m_root->addChild(folder);
    folder->setFolder(true);
    CPresetsItem* warm = preset(folder, QStringLiteral("Warm"));
    CPresetsItem* cold = preset(folder, QStringLiteral("Cold"));
    ASSERT_NE(folder->localeMapper(), nullptr);
    EXPECT_EQ(warm->localeMapper(), folder->localeMapper());
    EXPECT_FALSE(folder->localeMapper()->translations().contains(QStringLiteral("Cold")));

    struct Case
    {
        int language;
        const char* warm;
        const char* folder;
    };
    const Case cases[] = {{1, "Wärme", "Porträts"}, {2, "Warm", "Portraits"}, {5, "Warm", "ポートレート"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        globals->language = c.language;
        EXPECT_EQ(warm->displayName(), QString::fromUtf8(c.warm));
        EXPECT_EQ(folder->displayName(), QString::fromUtf8(c.folder));
        EXPECT_EQ(cold->displayName(), QStringLiteral("Cold"));
    }
}

TEST_F(PresetsItemTest, FolderIsMadeOnlyInsideAnExistingParent)
{
    auto* made = new CPresetsItem(QStringLiteral("Landscapes"), m_root.get(), nullptr);
    m_root->addChild(made);
    EXPECT_TRUE(made->createFolder());
    EXPECT_TRUE(made->isFolder());
    EXPECT_TRUE(QFileInfo(m_presets + QStringLiteral("/Landscapes")).isDir());

    CPresetsItem* ghost = new CPresetsItem(QStringLiteral("Gone"), m_root.get(), nullptr);
    m_root->addChild(ghost);
    CPresetsItem* inner = preset(ghost, QStringLiteral("Inner"));
    EXPECT_FALSE(inner->createFolder());
    EXPECT_FALSE(inner->isFolder());
    EXPECT_FALSE(QFileInfo::exists(m_presets + QStringLiteral("/Gone/Inner")));
}

} // namespace
