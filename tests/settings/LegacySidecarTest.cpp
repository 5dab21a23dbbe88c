// The old ".tqx" sidecar and the settings files of presets, read as outside
// input: odd, broken and hostile files.
#include "SettingsTestSupport.h"

#include "settings/LegacySidecar.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace settingstest;

namespace {

class LegacySidecar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureEnvironment();
        ASSERT_TRUE(m_dir.isValid());
    }

    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("IMG_0001.CR2.tqx"))
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The options a sidecar sets on an empty list, as "name=value" in table
    // order.
    QStringList load(const QByteArray& bytes, bool* result = nullptr)
    {
        OptionList list(true);
        const bool ok = tarvel::loadTqxFile(write(bytes), &list);
        if (result)
            *result = ok;
        QStringList set;
        const OptionTable* table = list.constTable();
        for (int slot = 0; slot < table->count(); ++slot) {
            const OptionTable::BaseNode* node = table->node(slot);
            if (!list.contains(slot))
                continue;
            bool valid = false;
            const QString value = node->type == OptionTable::eInt
                ? QString::number(list.getInt(node->id, node->owner, valid))
                : list.getString(node->id, node->owner, valid).toQString();
            set.append(node->name + QLatin1Char('=') + value);
        }
        return set;
    }

    QTemporaryDir m_dir;
};

TEST_F(LegacySidecar, EntriesSetTheirOptions)
{
    struct Case
    {
        const char* text;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"[nogroup]\nRating=5\n", {"rating=5"}},
        {"[nogroup]\nRating=6\n", {}},
        {"[nogroup]\nRating=-1\n", {}},
        {"[nogroup]\nRating=five\n", {}},
        {"[nogroup]\ntag=TRUE\n", {"tag=1"}},
        {"[nogroup]\ntag=false\n", {"tag=0"}},
        {"[nogroup]\ntag=yes\n", {}},
        {"[iptc]\nCAPTION=Sunset\n", {"description=x-default|Sunset"}},
        {"[iptc]\nCAPTION=\\0\n", {}},
        {"[iptc]\nKEYWORDS=sun; sea;sand\n", {"keywordlist=sun,sea,sand"}},
        {"[iptc]\nBYLINE =Ann\n", {}},
        {"[iptc]\nBYLINE= Ann = Bo \n", {"creator= Ann = Bo"}},
        {"[iptc]\nCOPYRIGHT=Ann\nIMAGENAME=Dune\nCITY=Oslo\nSUPCAT=Birds\nPRIORITY=2\n",
         {"City=Oslo", "Priority=2", "SupplementalCategory=Birds", "rights=x-default|Ann",
          "title=x-default|Dune"}},
        // Entries before any header and unknown sections do nothing.
        {"Rating=4\n[other]\nRating=3\n[iptc\nCITY=Rome\n", {}},
        // A section may come twice; a later key replaces an earlier one.
        {"[ nogroup ] trailing\nRating=2\n[iptc]\nCITY=Rome\n[nogroup]\nRating=3\n", {"rating=3", "City=Rome"}},
        {"[iptc]\n", {}},
        {"\n\n   \n", {}},
        // Line ends of every kind, and blanks around lines.
        {"[nogroup]\r\n  Rating=4  \r\n[iptc]\r\nCITY=Lund\r\n", {"rating=4", "City=Lund"}},
        {"[iptc]\nCITY=Malm\xc3\xb6\n", {QStringLiteral("City=Malm\u00f6")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = false;
        QStringList set = load(c.text, &ok);
        EXPECT_TRUE(ok);
        QStringList expected = c.expected;
        set.sort();
        expected.sort();
        EXPECT_EQ(set, expected);
    }
}

TEST_F(LegacySidecar, ByteOrderMarksSelectTheirEncoding)
{
    const QString text = QStringLiteral("[iptc]\r\nCITY=Malm\u00f6\r\n");
    QByteArray utf8 = "\xef\xbb\xbf" + text.toUtf8();
    QByteArray utf16("\xff\xfe");
    for (QChar c : text)
        utf16.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    for (const QByteArray& bytes : {utf8, utf16})
        EXPECT_EQ(load(bytes), QStringList{QStringLiteral("City=Malm\u00f6")}) << bytes.toHex().toStdString();
}

TEST_F(LegacySidecar, KeepsWhatTheSidecarDoesNotName)
{
    OptionList list(true);
    list.setInt(QStringLiteral("rating"), 0, 2);
    list.setString(QStringLiteral("City"), 0, QStringLiteral("Bergen"));
    ASSERT_TRUE(tarvel::loadTqxFile(write("[nogroup]\nRating=4\n"), &list));
    EXPECT_EQ(list.getInt(QStringLiteral("rating")), 4);
    EXPECT_EQ(list.getString(QStringLiteral("City")).toQString(), "Bergen");
}

TEST_F(LegacySidecar, UnreadableSidecarsLeaveTheListAlone)
{
    OptionList list(true);
    EXPECT_FALSE(tarvel::loadTqxFile(m_dir.filePath("missing.tqx"), &list));
    // A folder, a device, a null list, and a file far too large to be a
    // sidecar.
    EXPECT_FALSE(tarvel::loadTqxFile(m_dir.path(), &list));
    EXPECT_FALSE(tarvel::loadTqxFile(QStringLiteral("/dev/zero"), &list));
    MessageCapture log;
    EXPECT_FALSE(tarvel::loadTqxFile(write("[nogroup]\nRating=1\n"), nullptr));
    EXPECT_TRUE(log.lines().contains("No optionlist passed into loadTqxFile"));
    QByteArray huge = "[nogroup]\nRating=3\n";
    huge.append(QByteArray(2 << 20, 'x'));
    EXPECT_FALSE(tarvel::loadTqxFile(write(huge, "huge.tqx"), &list));
    EXPECT_EQ(list.count(), 0);
}

// Random bytes and damaged sidecars never crash and set only valid values.
TEST_F(LegacySidecar, DamagedSidecarsAreHarmless)
{
    const QByteArray good = "[nogroup]\nRating=5\ntag=true\n[iptc]\nCAPTION=Sunset\nKEYWORDS=a;b\n";
    std::srand(1123);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes = good;
        const int edits = 1 + std::rand() % 8;
        for (int e = 0; e < edits; ++e)
            bytes[std::rand() % bytes.size()] = char(std::rand() % 256);
        bytes.truncate(std::rand() % (bytes.size() + 1));
        bool ok = false;
        for (const QString& entry : load(bytes, &ok)) {
            if (entry.startsWith("rating=")) {
                EXPECT_TRUE(entry.mid(7).toInt() >= 0 && entry.mid(7).toInt() <= 5) << entry.toStdString();
            }
            if (entry.startsWith("tag=")) {
                EXPECT_TRUE(entry == "tag=0" || entry == "tag=1");
            }
        }
        EXPECT_TRUE(ok);
    }
}

TEST_F(LegacySidecar, SettingsFiles)
{
    auto settings = std::make_unique<Settings>(false);
    settings->addLayer(newLayer(0, 0));
    optionsOf(settings->layerByID(0)).setDouble(QStringLiteral("exposureval"), 0, 1.25);
    settings->layerByID(0)->curRegion = 0; // not stored
    XQString text;
    ASSERT_TRUE(settings->writeToString(text));

    Settings read(false);
    EXPECT_TRUE(tarvel::loadSettings(write(text.toUtf8(), "preset.xmp"), &read));
    EXPECT_EQ(describe(read), describe(*settings));

    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* logged;
    };
    const QList<Case> cases = {
        {"empty", QByteArray(), "Error reading Settings file: "},
        {"not xml", "<x:xmpmeta><rdf:RDF", "XMP Error: "},
        {"no settings", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>",
         nullptr},
        {"cut short", text.toUtf8().left(text.toUtf8().size() / 2), "XMP Error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture log;
        Settings broken(false);
        EXPECT_FALSE(tarvel::loadSettings(write(c.bytes, "broken.xmp"), &broken));
        bool found = false;
        for (const QString& line : log.lines())
            found = found || (c.logged && line.startsWith(QLatin1String(c.logged)));
        EXPECT_EQ(found, c.logged != nullptr) << log.lines().join('\n').toStdString();
    }
    MessageCapture log;
    EXPECT_FALSE(tarvel::loadSettings(m_dir.filePath("none.xmp"), &read));
    EXPECT_FALSE(tarvel::loadSettings(QStringLiteral("/dev/zero"), &read));
    EXPECT_FALSE(tarvel::loadSettings(write(text.toUtf8(), "preset.xmp"), nullptr));
    EXPECT_TRUE(log.lines().contains("No settings passed into loadSettings"));
}

} // namespace
