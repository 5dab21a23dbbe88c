// The rename engine: templates expanded for a file, its metadata and its
// capture date; counters that advance once per session and survive in their
// file; names from hostile metadata that stay inside their destination.
#include "SettingsTestSupport.h"
#include "common/TestSupport.h"
#include "TaskTestSupport.h"
#include "VersionFixture.h"

#include "core/files/ConfinedPath.h"
#include "core/files/FileUtils.h"
#include "exif/ExifList.h"
#include "library/output/Rename.h"
#include "library/versions/IptcDataDisplay.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

namespace {

constexpr int kTitle = 128;
constexpr int kCaption = 136;
constexpr int kCity = 138;
constexpr int kRating = 171;
constexpr int kLabel = 226;
constexpr int kPick = 2;
constexpr int kDate = 126;

// A batch item as the engine sees it through the installed reader.
struct FakeItem
{
    Rename::ItemFields fields;
};

bool readFakeItem(const BatchItem* item, int outputIndex, Rename::ItemFields& fields)
{
    if (outputIndex != 0)
        return false;
    fields = reinterpret_cast<const FakeItem*>(item)->fields;
    return true;
}

const BatchItem* asItem(const FakeItem& item)
{
    return reinterpret_cast<const BatchItem*>(&item);
}

class RenameTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        settingstest::ensureEnvironment();
        ExifList::buildFactoryDefaults();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Rename::installItemReader(&readFakeItem);
    }
    void TearDown() override { Rename::installItemReader(nullptr); }

    QString counterFile() const { return m_dir.filePath(QStringLiteral("sequences.txt")); }
    OptionList& base() { return *m_settings.layerByID(0)->options; }

    // Expands one template in a session of its own.
    QString name(Rename& engine, const QString& format, bool preview = false, const char* ext = nullptr,
                 const QString* version = nullptr, bool folder = false)
    {
        engine.sessionStart(false, preview);
        const QString result = engine.expand(m_subject, folder, nullptr, 0, ext, &format, version);
        engine.sessionEnd();
        return result;
    }

    QTemporaryDir m_dir;
    Settings m_settings{true};
    ExifList m_exif;
    Rename::Subject m_subject;
};

TEST_F(RenameTest, TokensExpandForTheFileTheVersionAndTheDate)
{
    struct Case
    {
        const char* format;
        const char* file;
        const char* version; // null: none given
        const char* date;    // null: no capture date
        bool preview;
        const char* expected;
        int seqAfter; // the counter starts at 7
    };
    const Case cases[] = {
        {"[vname][ext]", "/p/IMG_1234.CR2", nullptr, nullptr, false, "IMG_1234.jpg", 7},
        {"vname_[vname]", "/p/IMG_1234.CR2", "  ", nullptr, false, "oname_IMG_1234", 7},
        {"[vname]", "/p/IMG_1234.CR2", "Shoot/IMG_1234 edit", nullptr, false, "IMG_1234 edit", 7},
        {"[oname]|[onum]|[oext]|[<oext]|[ofullname]", "/p/IMG_1234.CR2", nullptr, nullptr, false,
         "IMG_1234|1234|.CR2|.cr2|IMG_1234.CR2", 7},
        {"[onum]", "/p/photo.tif", nullptr, nullptr, false, "photo", 7},
        {"[oext]", "/p/noext", nullptr, nullptr, false, ".", 7},
        {"[opath]", "/Volumes/Disk/2011/Shoot/a.CR2", nullptr, nullptr, false, "/Volumes/Disk/2011/Shoot", 7},
        {"[opath-1]|[opath-2]|[opath-9]", "/Volumes/Disk/2011/Shoot/a.CR2", nullptr, nullptr, false, "Shoot|2011|",
         7},
        {"[opath]", "/c:/x:y/a.CR2", nullptr, nullptr, false, "/c/xy", 7},
        {"[3seq]-[3seq]", "/p/a.CR2", nullptr, nullptr, false, "007-007", 8},
        {"[3seq]", "/p/a.CR2", nullptr, nullptr, true, "007", 7},
        {"[seq3]|[3seq3]|[>3seq]", "/p/a.CR2", nullptr, nullptr, false, "700|00700|007", 8},
        {"[2oname]|[oname3]|[2oname3]|[10oname]|[>oname]|[<>oname]", "/p/IMG_1234.CR2", nullptr, nullptr, false,
         "IM|234|IM234|IMG_1234|IMG_1234|img_1234", 7},
        {"[0seq][00oname][oname0][123][<][]", "/p/a.CR2", nullptr, nullptr, false, "", 7},
        {"[foo]|[2foo]", "/p/a.CR2", nullptr, nullptr, false, "[foo]|[f", 7},
        {"[foo]|[a/b]", "/p/a.CR2", nullptr, "2011-05-07 14:03:09.123", false, "foo|a-b", 7},
        {"[date]", "/p/a.CR2", nullptr, nullptr, false, "[date]", 7},
        {"abc[seq", "/p/a.CR2", nullptr, nullptr, false, "abc7", 8},
        {"a]b[x[y]", "/p/a.CR2", nullptr, nullptr, false, "ab[x[y]", 7},
        {"[datetime]|[date]|[time]|[hour][minute][second]|[subsec]|[5SUBSEC]", "/p/a.CR2", nullptr,
         "2011-05-07 14:03:09.123", false, "2011-05-07 14-03-09.123|2011-05-07|14-03-09|140309|123|00123", 7},
        {"[SUBSEC5]|[subsec5]", "/p/a.CR2", nullptr, "2011-05-07 14:03:09.123", false, "12300|123", 7},
        {"[year][month][day]|[dayname]|[dayshort]|[monthname]|[monthshort]|[timeap]|[<dayshort]", "/p/a.CR2",
         nullptr, "2011-05-07 14:03:09", false, "20110507|Saturday|Sat|May|May|pm|sat", 7},
        {"[dateiso]", "/p/a.CR2", nullptr, "2011-05-07 14:03:09", false, "2011-05-07T14:03:09Z", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Rename engine(counterFile());
        engine.counters[QStringLiteral("seq")] = 7;
        m_subject = Rename::Subject();
        m_subject.filePath = QLatin1String(c.file);
        Settings settings(true);
        if (c.date) {
            settings.layerByID(0)->options->setString(kDate, 0, QLatin1String(c.date), false);
            m_subject.settings = &settings;
        }
        const QString version = c.version ? QString::fromUtf8(c.version) : QString();
        EXPECT_EQ(name(engine, QLatin1String(c.format), c.preview, ".jpg", c.version ? &version : nullptr),
                  QString::fromUtf8(c.expected));
        EXPECT_EQ(engine.counters.value(QStringLiteral("seq")), c.seqAfter);
    }
}

TEST_F(RenameTest, MetadataAndExifValuesAndTheirQuoting)
{
    base().setString(kCaption, 0, QStringLiteral("a/b"), false);
    base().setString(kTitle, 0, QStringLiteral("x-default|Evening"), false);
    base().setInt(kRating, 0, 4, false);
    base().setInt(kLabel, 0, 3, false);
    base().setInt(kPick, 0, 1, false);
    base().setString(kCity, 0, QStringLiteral("Zürich"), false);
    base().setString(kDate, 0, QStringLiteral("2011-05-07 14:03:09"), false);
    m_exif.setString(ExifList::kTIFFTAG_MODEL, 0, QStringLiteral("X/Y"), false);
    m_exif.setDouble(ExifList::kTIFFTAG_FNUMBER, 0, 5.6, false);
    m_exif.setDouble(ExifList::kTIFFTAG_EXPOSEURETIME, 0, 0.004, false);
    m_subject.filePath = QStringLiteral("/p/IMG_1.CR2");
    m_subject.settings = &m_settings;
    m_subject.exif = &m_exif;
    Rename engine(counterFile());

    const struct
    {
        const char* format;
        const char* expected;
    } cases[] = {
        {"[caption]", "a-b"},               // metadata: "/" only made "-"
        {"[model]", "X_Y"},                 // EXIF: quoted for a file name when read
        {"[title]|[imagename]", "Evening|Evening"},
        {"[rating]|[label]|[tag]|[flag]", "4|Green|Tagged as Pick|Tagged as Pick"},
        {"[fnumber]|[exposure]", "f_5.6|1_250 sec"},
        {"[>city]|[3city]", "ZÜRICH|Zür"},
        {"[SUBSEC]", "000"}, // the EXIF sub-seconds are the date's milliseconds
        {"[copyright]", ""}, // a known option without a value
    };
    for (const auto& c : cases)
        EXPECT_EQ(name(engine, QString::fromUtf8(c.format)), QString::fromUtf8(c.expected)) << c.format;

    // Without EXIF data the camera tokens fall through to the date's rule.
    m_subject.exif = nullptr;
    EXPECT_EQ(name(engine, QStringLiteral("[model]")), QStringLiteral("model"));
    m_subject.settings = nullptr;
    EXPECT_EQ(name(engine, QStringLiteral("[model]|[caption]")), QStringLiteral("[model]|[caption]"));

    // The same date template as a folder nests, as a file name it does not.
    m_subject.settings = &m_settings;
    const QString expanded = name(engine, QStringLiteral("Shoot\\[date]"), false, nullptr, nullptr, true);
    EXPECT_EQ(Rename::asFolderName(expanded), QStringLiteral("Shoot/2011-05-07"));
    EXPECT_EQ(Rename::asFileName(expanded), QStringLiteral("Shoot_2011-05-07"));
    engine.sessionStart(false, false);
    EXPECT_EQ(engine.expand(m_subject, false, nullptr, 0, nullptr, nullptr, nullptr), QString())
        << "no template, no name";
    engine.sessionEnd();
}

TEST_F(RenameTest, ItemTokensAndJobAndQueueCounters)
{
    m_subject.filePath = QStringLiteral("/p/IMG_7.CR2");
    Rename engine(counterFile());
    FakeItem item;
    item.fields = {QStringLiteral("Wedding"), QStringLiteral("Web"), QStringLiteral("[jobname]-[queuename]-[queueseq][ext]"),
                   QStringLiteral("[queuename]/[jobseq]"), 3};
    const auto itemName = [&](bool folder, const char* ext = nullptr) {
        engine.sessionStart(false, false);
        const QString result = engine.expand(m_subject, folder, asItem(item), 0, ext, nullptr, nullptr);
        engine.sessionEnd();
        return result;
    };
    EXPECT_EQ(itemName(false), QStringLiteral("Wedding-Web-1.png"));
    EXPECT_EQ(engine.counters.value(QStringLiteral("queue:Web")), 2);
    EXPECT_EQ(itemName(true), QStringLiteral("Web/1"));
    EXPECT_EQ(engine.counters.value(QStringLiteral("job:Wedding")), 2);
    const struct
    {
        int fileFormat;
        const char* ext;
        const char* expected;
    } extensions[] = {{0, ".x", ".jpg"}, {2, nullptr, ".tif"}, {4, nullptr, ".png"}, {9, ".dng", ".dng"}, {9, nullptr, ""}};
    item.fields.nameTemplate = QStringLiteral("[ext]");
    for (const auto& e : extensions) {
        item.fields.fileFormat = e.fileFormat;
        EXPECT_EQ(itemName(false, e.ext), QLatin1String(e.expected)) << e.fileFormat;
    }

    // Without an item: the job is the engine's, queue tokens stay unresolved.
    engine.sessionStart(false, true);
    engine.jobName = QStringLiteral("Party");
    const QString format = QStringLiteral("[jobname]-[jobseq]-[queuename]-[ext]");
    EXPECT_EQ(engine.expand(m_subject, false, nullptr, 0, nullptr, &format, nullptr),
              QStringLiteral("Party-1-[queuename]-[ext]"));
    engine.sessionEnd();
    EXPECT_FALSE(engine.counters.contains(QStringLiteral("job:Party"))) << "a preview leaves no job counter";

    // A preview never moves an existing job counter, even after it created
    // another counter.
    item.fields.nameTemplate = QStringLiteral("[queueseq]-[jobseq]");
    item.fields.queueName = QStringLiteral("New");
    engine.sessionStart(false, true);
    EXPECT_EQ(engine.expand(m_subject, false, asItem(item), 0, nullptr, nullptr, nullptr), QStringLiteral("1-2"));
    EXPECT_EQ(engine.expand(m_subject, false, asItem(item), 0, nullptr, nullptr, nullptr), QStringLiteral("1-2"));
    engine.sessionEnd();
    EXPECT_EQ(engine.counters.value(QStringLiteral("job:Wedding")), 2);
    EXPECT_EQ(engine.counters.value(QStringLiteral("queue:New")), 1) << "a queue counter a preview made stays";

    engine.sessionStart(false, false);
    engine.jobName = QStringLiteral("Party");
    EXPECT_EQ(engine.expand(m_subject, false, nullptr, 0, nullptr, &format, nullptr),
              QStringLiteral("Party-1-[queuename]-[ext]"));
    engine.sessionEnd();
    EXPECT_EQ(engine.counters.value(QStringLiteral("job:Party")), 2);
}

TEST_F(RenameTest, HostileMetadataNeverLeavesTheDestination)
{
    const QString destination = m_dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(destination));
    const QString canonicalDestination = QFileInfo(destination).canonicalFilePath() + QLatin1Char('/');
    const QStringList hostile{QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../../x"),
                              QStringLiteral("/abs"), QStringLiteral("a/../../b"), QStringLiteral("a\nb"),
                              QString::fromUtf8("a\0b", 3), QStringLiteral("\\..\\..")};
    m_subject.filePath = QStringLiteral("/Volumes/Disk/2011/Shoot/a.CR2");
    m_subject.settings = &m_settings;
    m_subject.exif = &m_exif;
    Rename engine(counterFile());
    int cases = 0;
    for (const QString& value : hostile) {
        base().setString(kCity, 0, value, false);
        base().setString(kCaption, 0, value, false);
        m_exif.setString(ExifList::kTIFFTAG_MODEL, 0, value, false);
        for (const char* format : {"[city]", "[caption]/[model]", "[opath]/[city]/[city]", "[jobname]/x",
                                   "/[city]//[opath-1]"}) {
            SCOPED_TRACE(QString(QLatin1String(format) + QLatin1String(" with ") + value).toStdString());
            engine.sessionStart(false, false);
            engine.jobName = value;
            const QString pattern = QLatin1String(format);
            const QString folder = Rename::asFolderName(engine.expand(m_subject, true, nullptr, 0, nullptr, &pattern, nullptr));
            const QString file = Rename::asFileName(engine.expand(m_subject, false, nullptr, 0, nullptr, &pattern, nullptr));
            engine.sessionEnd();

            EXPECT_FALSE(file.contains(QLatin1Char('/')) || file.startsWith(QLatin1Char('.')));
            for (const QString& name : {file, folder}) {
                for (const QChar c : name)
                    EXPECT_NE(c.category(), QChar::Other_Control);
            }
            // Each case writes into a folder of its own inside the destination.
            const QString own = destination + QLatin1Char('/') + QString::number(++cases);
            ASSERT_TRUE(QDir().mkpath(own));
            const QString made = tarvel::joinInside(own, folder);
            ASSERT_FALSE(made.isEmpty()) << folder.toStdString();
            ASSERT_TRUE(QDir().mkpath(made));
            const QString canonical = QFileInfo(made).canonicalFilePath() + QLatin1Char('/');
            EXPECT_TRUE(canonical.startsWith(canonicalDestination)) << canonical.toStdString();
            QFile output(made + QLatin1Char('/') + (file.isEmpty() ? QStringLiteral("_") : file));
            ASSERT_TRUE(output.open(QIODevice::WriteOnly));
            EXPECT_TRUE(QFileInfo(output.fileName()).canonicalFilePath().startsWith(canonicalDestination));
        }
    }
    // [opath] nests its whole folder below the destination.
    const QString opath = QStringLiteral("[opath]");
    engine.sessionStart(false, false);
    EXPECT_EQ(Rename::asFolderName(engine.expand(m_subject, true, nullptr, 0, nullptr, &opath, nullptr)),
              QStringLiteral("Volumes/Disk/2011/Shoot"));
    engine.sessionEnd();
}

// A file name template that climbs names one visible file of the
// destination, what is left of it once its "." and ".." parts are dropped.
TEST_F(RenameTest, AClimbingFileTemplateNamesOneVisibleFile)
{
    const struct
    {
        const char* pattern;
        const char* name;
    } cases[] = {
        {"../../climb_[city].jpg", "climb_Paris.jpg"},
        {"..\\..\\climb_[city]", "climb_Paris"},
        {"web/../[city]", "web_Paris"},
        {"./.hidden_[city]", "_.hidden_Paris"},
        {" .[city]", "_.Paris"},
        {"../..", "_"},
        {"[city]/..", "Paris"},
    };
    base().setString(kCity, 0, QStringLiteral("Paris"), false);
    m_subject.settings = &m_settings;
    Rename engine(counterFile());
    for (const auto& c : cases) {
        const QString pattern = QLatin1String(c.pattern);
        engine.sessionStart(false, false);
        const QString file = Rename::asFileName(engine.expand(m_subject, false, nullptr, 0, nullptr, &pattern, nullptr));
        engine.sessionEnd();
        EXPECT_EQ(file, QLatin1String(c.name)) << c.pattern;
    }
}

namespace {

int utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

// Whether a name survives the trip through UTF-8 unchanged: a cut inside a
// character would not.
bool wholeCharacters(const QString& text)
{
    return QString::fromUtf8(text.toUtf8()) == text && !text.contains(QChar::ReplacementCharacter);
}

} // namespace

TEST_F(RenameTest, WidthsBeyondANameComponentAreRefused)
{
    // A width is padding built in full: one past what a name component
    // holds is refused as an invalid width is, and uses no counter.
    m_subject.filePath = QStringLiteral("/p/IMG_1234.CR2");
    const struct
    {
        const char* format;
        QString expected;
        int seqAfter;
    } cases[] = {
        {"[99999999seq]", QString(), 7},
        {"[2147483647seq]", QString(), 7},
        {"[99999999999999999999seq]", QString(), 7},
        {"[seq256]|[256oname]|[<256>oname1]", QStringLiteral("||"), 7},
        {"[255seq]", QString(254, QLatin1Char('0')) + QLatin1Char('7'), 8},
        {"[seq0255]", QLatin1Char('7') + QString(254, QLatin1Char('0')), 8},
        {"[255oname]", QStringLiteral("IMG_1234"), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        Rename engine(counterFile());
        engine.counters[QStringLiteral("seq")] = 7;
        EXPECT_EQ(name(engine, QLatin1String(c.format)), c.expected);
        EXPECT_EQ(engine.counters.value(QStringLiteral("seq")), c.seqAfter);
    }
}

TEST_F(RenameTest, LongNamesAreCutPerComponentAndStillTakeNumbers)
{
    // Each name is written to disk, where a component past 255 bytes fails.
    const struct
    {
        const char* name;
        QString value; // the caption the template expands
        const char* extension;
    } cases[] = {
        {"ASCII", QString(400, QLatin1Char('a')), ".jpg"},
        {"two-byte characters", QString(300, QChar(0x00E9)), ".tif"},
        {"three-byte characters at an odd offset", QLatin1Char('x') + QString(200, QChar(0x65E5)), ".jpg"},
        {"surrogate pairs", QString::fromUtf8("\xF0\x9F\x93\xB7").repeated(100), ".png"},
        {"combining accents", QString::fromUtf8("e\xCC\x81").repeated(120), ".jpg"},
        {"an extension longer than a name", QStringLiteral("a"), ".x"},
    };
    const QString destination = m_dir.filePath(QStringLiteral("long"));
    ASSERT_TRUE(QDir().mkpath(destination));
    base().setString(kCity, 0, QStringLiteral("City"), false);
    m_subject.settings = &m_settings;
    m_subject.filePath = QStringLiteral("/p/a.CR2");
    Rename engine(counterFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString extension = QLatin1String(c.extension);
        if (extension == QLatin1String(".x"))
            extension += QString(300, QLatin1Char('x'));
        base().setString(kCaption, 0, c.value, false);
        const QString expanded = name(engine, QStringLiteral("[caption]") + extension);
        const QString file = Rename::asFileName(expanded);
        EXPECT_LE(utf8Size(file), kMaxNameBytes);
        EXPECT_GT(utf8Size(file), kMaxNameBytes - 4) << "cut no further than a character needs";
        EXPECT_TRUE(wholeCharacters(file));
        if (utf8Size(extension) < kMaxNameBytes) {
            EXPECT_TRUE(file.endsWith(extension));
            EXPECT_TRUE(c.value.startsWith(file.left(file.size() - extension.size())));
        } else {
            EXPECT_TRUE(expanded.startsWith(file));
        }
        if (QString(c.name) == QLatin1String("combining accents")) {
            EXPECT_FALSE(file.left(file.size() - extension.size()).endsWith(QLatin1Char('e')))
                << "an accent stays with its letter";
        }

        // The folder form cuts each component; short ones stay as they are.
        const QString nested = name(engine, QStringLiteral("[city]/[caption]/[caption]"), false, nullptr, nullptr, true);
        const QStringList parts = Rename::asFolderName(nested).split(QLatin1Char('/'));
        ASSERT_EQ(parts.size(), 3);
        EXPECT_EQ(parts.at(0), QStringLiteral("City"));
        for (const QString& part : parts) {
            EXPECT_LE(utf8Size(part), kMaxNameBytes);
            EXPECT_TRUE(wholeCharacters(part));
        }
        const QString folder = destination + QLatin1Char('/') + Rename::asFolderName(nested);
        EXPECT_TRUE(QDir().mkpath(folder));

        // Written, and written again: the second and third take numbers and
        // still fit.
        const QString wanted = folder + QLatin1Char('/') + file;
        for (int copy = 0; copy < 3; ++copy) {
            const QString path = uniqueName(wanted);
            EXPECT_EQ(path == wanted, copy == 0);
            EXPECT_LE(utf8Size(QFileInfo(path).fileName()), kMaxNameBytes);
            if (copy > 0) {
                EXPECT_TRUE(QFileInfo(path).fileName().contains(QStringLiteral("_%1").arg(copy)));
            }
            QFile output(path);
            ASSERT_TRUE(output.open(QIODevice::WriteOnly)) << output.errorString().toStdString();
        }
    }
}

TEST_F(RenameTest, RandomTemplatesGiveBoundedNamesQuickly)
{
    // Templates of random brackets, width digits, case marks, token names
    // and text over metadata of random length: every expansion ends
    // quickly, grows at most by a component per token, and its file and
    // folder forms keep every component within a folder entry's limit.
    std::mt19937 random(20261218);
    const QStringList pieces{QStringLiteral("["), QStringLiteral("]"), QStringLiteral("<"), QStringLiteral(">"),
                             QStringLiteral("/"), QStringLiteral("\\"), QStringLiteral("seq"), QStringLiteral("oname"),
                             QStringLiteral("caption"), QStringLiteral("opath-"), QStringLiteral("date"),
                             QStringLiteral("vname"), QStringLiteral("SUBSEC"), QStringLiteral("ext"),
                             QStringLiteral("onum"), QString::fromUtf8("\xE6\x97\xA5"), QStringLiteral("."),
                             QStringLiteral("0"), QStringLiteral("9"), QStringLiteral("255"),
                             QStringLiteral("4294967296"), QStringLiteral("99999999")};
    m_subject.settings = &m_settings;
    m_subject.exif = &m_exif;
    Rename engine(counterFile());
    const testsupport::CpuClock timer;
    for (int round = 0; round < 400; ++round) {
        const QString caption = QString::fromUtf8("\xC3\xA9" "a/").repeated(int(random() % 200));
        base().setString(kCaption, 0, caption, false);
        if (round % 2 == 0)
            base().setString(kDate, 0, QStringLiteral("2011-05-07 14:03:09.123"), false);
        else
            base().setString(kDate, 0, QString(), false);
        m_subject.filePath = QStringLiteral("/p/") + QString(int(random() % 300) + 1, QLatin1Char('n')) + QStringLiteral(".CR2");
        QString format;
        const int count = 1 + int(random() % 40);
        for (int i = 0; i < count; ++i)
            format += pieces.at(int(random() % quint32(pieces.size())));
        const QString version = QStringLiteral("v");
        SCOPED_TRACE(format.toStdString());
        engine.sessionStart(false, random() % 2 == 0);
        const QString expanded = engine.expand(m_subject, round % 3 == 0, nullptr, 0, ".jpg", &format,
                                               round % 5 == 0 ? &version : nullptr);
        engine.sessionEnd();
        // A token yields at most a component's width or a value it reads.
        const int longestValue = std::max({kMaxNameBytes, caption.size(), m_subject.filePath.size(), 64});
        EXPECT_LE(expanded.size(), format.size() * (longestValue + 2));
        const QString file = Rename::asFileName(expanded);
        EXPECT_LE(utf8Size(file), kMaxNameBytes);
        EXPECT_TRUE(wholeCharacters(file));
        for (const QString& part : Rename::asFolderName(expanded).split(QLatin1Char('/'))) {
            EXPECT_LE(utf8Size(part), kMaxNameBytes);
            EXPECT_TRUE(wholeCharacters(part));
        }
    }
    // The widths refused here once took seconds and a gigabyte each.
    EXPECT_LT(timer.elapsedMs(), 60000);
}

TEST_F(RenameTest, SessionsSerialiseNamingAndDoNotNest)
{
    Rename engine(counterFile());
    engine.counters[QStringLiteral("seq")] = 100;
    m_subject.filePath = QStringLiteral("/p/a.CR2");

    ASSERT_TRUE(engine.sessionStart(false, false));
    EXPECT_FALSE(engine.sessionStart(false, true)) << "a nested start is refused, not a hang";
    engine.sessionEnd();
    EXPECT_EQ(engine.counters.value(QStringLiteral("seq")), 100) << "the refused start changed nothing";

    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    const QString format = QStringLiteral("[seq]/[4seq]");
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const bool preview = round % 4 == 3;
                engine.sessionStart(false, preview);
                const QStringList parts =
                    engine.expand(m_subject, true, nullptr, 0, nullptr, &format, nullptr).split(QLatin1Char('/'));
                engine.sessionEnd();
                const int number = parts.value(0).toInt();
                EXPECT_EQ(parts.value(1).toInt(), number) << "one number per session";
                if (!preview)
                    seen[t].push_back(number);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<int> numbers;
    size_t total = 0;
    for (const auto& list : seen) {
        numbers.insert(list.begin(), list.end());
        total += list.size();
    }
    EXPECT_EQ(numbers.size(), total) << "no two real sessions share a number";
    EXPECT_EQ(*numbers.begin(), 100);
    EXPECT_EQ(*numbers.rbegin(), 100 + int(total) - 1);
    EXPECT_EQ(engine.counters.value(QStringLiteral("seq")), 100 + int(total));
}

TEST_F(RenameTest, CounterFileReadingWritingAndEditing)
{
    const struct
    {
        const char* text;
        QHash<QString, int> expected; // besides the three general counters
    } files[] = {
        {"job:Wedding|||12\n", {{QStringLiteral("job:Wedding"), 12}}},
        {"no separator\nx|||abc\n", {{QStringLiteral("x"), 0}}},
        {"a|||b|||3\n", {{QStringLiteral("a|||b"), 3}}},
        {"a||||3\n", {{QStringLiteral("a|"), 3}}},
        {"job:50%25 %0a%0D|||6\n", {{QStringLiteral("job:50% \n\r"), 6}}},
        {"job:%20%2|||7\n", {{QStringLiteral("job:%20%2"), 7}}},
        {"seq|||5\nseq|||9\n", {{QStringLiteral("seq"), 9}}},
        {"job:F\xc3\xbc:r|||4\n", {{QString::fromUtf8("job:Fü:r"), 4}}},
    };
    // UTF-8 whatever the locale says.
    QTextCodec* const localeCodec = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    for (const auto& f : files) {
        QFile file(counterFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.text);
        file.close();
        Rename engine(counterFile());
        QHash<QString, int> expected{{QStringLiteral("seq"), 1}, {QStringLiteral("cseq"), 1}, {QStringLiteral("rseq"), 1}};
        for (auto it = f.expected.cbegin(); it != f.expected.cend(); ++it)
            expected[it.key()] = it.value();
        EXPECT_EQ(engine.counters, expected) << f.text;
    }

    {
        Rename engine(counterFile());
        engine.counters = {{QString::fromUtf8("job:Fü:r"), 3}, {QStringLiteral("job:Zero"), 0},
                           {QStringLiteral("queue:Minus"), -2}, {QStringLiteral("seq"), 8}};
    }
    QFile file(counterFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("job:F\xc3\xbc:r|||3\n"));
    EXPECT_TRUE(saved.contains("seq|||8\n"));
    EXPECT_FALSE(saved.contains("Zero") || saved.contains("Minus")) << "counters below 1 are not saved";
    file.close();
    QTextCodec::setCodecForLocale(localeCodec);

    Rename engine(counterFile());
    EXPECT_EQ(engine.counters.size(), 4);
    engine.counterCreated = false;
    engine.initSequence(QStringLiteral("seq"));
    EXPECT_FALSE(engine.counterCreated);
    engine.initSequence(QStringLiteral("queue:Q"));
    EXPECT_TRUE(engine.counterCreated);
    EXPECT_EQ(engine.decreaseSequence(QStringLiteral("queue:Q")), 0);
    EXPECT_TRUE(engine.counters.contains(QStringLiteral("queue:Q"))) << "only job counters go below 1";
    engine.counters[QStringLiteral("job:J")] = 1;
    EXPECT_EQ(engine.decreaseSequence(QStringLiteral("job:J")), 0);
    EXPECT_FALSE(engine.counters.contains(QStringLiteral("job:J")));

    // A file that cannot be written or read changes nothing.
    Rename blocked(counterFile() + QStringLiteral("/below-a-file.txt"));
    EXPECT_EQ(blocked.counters.size(), 3);
    blocked.counters[QStringLiteral("seq")] = 50;
    blocked.saveHash();
    blocked.loadHash();
    EXPECT_EQ(blocked.counters.value(QStringLiteral("seq")), 50);
    engine.counters.clear();
    engine.loadHash();
    EXPECT_EQ(engine.counters.value(QStringLiteral("job:Fü:r")), 3) << "the good file is untouched";
}

// Job and queue names are typed by the user: whatever they hold, their
// counters come back from the file as saved, and no other counter appears.
TEST_F(RenameTest, CountersOfAnyJobOrQueueNameSurviveTheirFile)
{
    const QString names[] = {
        QStringLiteral("Wedding|||3"), QStringLiteral("two\nlines|||9"), QStringLiteral("dos\r\nline"),
        QStringLiteral("ends in|"), QStringLiteral("||"), QStringLiteral("%0A literal, 100%"), QStringLiteral("\r"),
        QStringLiteral(""),
    };
    QHash<QString, int> saved;
    {
        Rename engine(counterFile());
        int value = 2;
        for (const QString& name : names) {
            engine.counters[QStringLiteral("job:") + name] = value++;
            engine.counters[QStringLiteral("queue:") + name] = value++;
        }
        saved = engine.counters;
    }
    Rename reread(counterFile());
    EXPECT_EQ(reread.counters, saved);
}

// Sessions of every kind in random order: within a session each counter
// token yields one number, and afterwards the table is what a plain model of
// "advance once per real session, previews leave job and general counters
// alone" says; the file always reads back the same table.
TEST_F(RenameTest, RandomSessionsKeepCountersConsistent)
{
    std::mt19937 random(20261217);
    m_subject.filePath = QStringLiteral("/p/a.CR2");
    auto engine = std::make_unique<Rename>(counterFile());
    QHash<QString, int> model = engine->counters;
    const QStringList jobs{QStringLiteral("A"), QString::fromUtf8("ü:x"), QStringLiteral("C")};
    const QStringList queues{QStringLiteral("Web"), QStringLiteral("Print")};
    for (int session = 0; session < 300; ++session) {
        const bool preview = random() % 3 == 0;
        FakeItem item;
        item.fields.jobName = jobs.at(int(random() % jobs.size()));
        item.fields.queueName = queues.at(int(random() % queues.size()));
        const bool withItem = random() % 2 == 0;
        engine->sessionStart(false, preview);
        engine->jobName = item.fields.jobName;
        QSet<QString> used;
        const int expansions = 1 + int(random() % 3);
        for (int e = 0; e < expansions; ++e) {
            QStringList tokens;
            QStringList expected;
            const int count = 1 + int(random() % 3);
            for (int k = 0; k < count; ++k) {
                static const char* const kinds[] = {"seq", "cseq", "rseq", "jobseq", "queueseq"};
                const QString kind = QLatin1String(kinds[random() % (withItem ? 5 : 4)]);
                QString key = kind;
                if (kind == QLatin1String("jobseq"))
                    key = QStringLiteral("job:") + item.fields.jobName;
                else if (kind == QLatin1String("queueseq"))
                    key = QStringLiteral("queue:") + item.fields.queueName;
                tokens << QLatin1Char('[') + kind + QLatin1Char(']');
                expected << QString::number(model.value(key, 1));
                used.insert(key);
            }
            const QString format = tokens.join(QLatin1Char('_'));
            EXPECT_EQ(engine->expand(m_subject, false, withItem ? asItem(item) : nullptr, 0, nullptr, &format, nullptr),
                      expected.join(QLatin1Char('_')))
                << "session " << session << ": " << format.toStdString();
        }
        engine->sessionEnd();
        for (const QString& key : used) {
            if (!preview)
                model[key] = model.value(key, 1) + 1;
            else if (key.startsWith(QLatin1String("queue:")) && !model.contains(key))
                model[key] = 1;
        }
        ASSERT_EQ(engine->counters, model) << "after session " << session;
        if (random() % 50 == 0) {
            engine.reset(); // saves
            engine = std::make_unique<Rename>(counterFile());
            ASSERT_EQ(engine->counters, model) << "read back after session " << session;
        }
    }
}

// The asset forms read the master's file, the version's name and its
// settings, and the metadata catalogue reads the same settings.
class RenameVersionTest : public VersionFixture
{
protected:
    void TearDown() override
    {
        Rename::installItemReader(nullptr);
        VersionFixture::TearDown();
    }
};

TEST_F(RenameVersionTest, AssetFormsNameAVersionFromItsFileAndSettings)
{
    const Version v = jpegVersion(QStringLiteral("IMG_0042.jpg"));
    ASSERT_EQ(wait(v), 0);
    const Master m(v->imageMaster());
    ASSERT_EQ(wait(m->exifAsset()), 0);
    ASSERT_EQ(wait(v->settingsAsset()), 0);
    Settings change(true);
    change.layerByID(0)->options->setString(QStringLiteral("title"), 0, QStringLiteral("x-default|Dusk"));
    change.layerByID(0)->options->setString(QStringLiteral("Date"), 0, QStringLiteral("2011-05-07 14:03:09"));
    v->settingsAsset()->changeSettings(&change); // whether a re-render started does not matter here
    tasktest::drainNotifications();

    QTemporaryDir dir;
    Rename engine(dir.filePath(QStringLiteral("sequences.txt")));
    Rename::installItemReader(&readFakeItem);
    FakeItem item;
    item.fields.nameTemplate = QStringLiteral("[vname] [seq][ext]");
    item.fields.folderTemplate = QStringLiteral("[title]/../[vname]");
    item.fields.fileFormat = 0;
    const QString versionName = v->versionItem.name.toQString();
    ASSERT_FALSE(versionName.isEmpty());

    ASSERT_TRUE(engine.sessionStart(false, false));
    QString format = QStringLiteral("[oname]-[title]-[date]:[vname]");
    EXPECT_EQ(engine.generateFilename(m, v, &format, nullptr, true),
              Rename::asFileName(QStringLiteral("IMG_0042-Dusk-2011-05-07:") + versionName));
    EXPECT_EQ(engine.generateFilename(m, v, &format, nullptr, false),
              QStringLiteral("IMG_0042-Dusk-2011-05-07:") + versionName);
    BatchItem* batchItem = const_cast<BatchItem*>(asItem(item));
    EXPECT_EQ(engine.generateFilename(m, v, batchItem, 0, nullptr), versionName + QStringLiteral(" 1.jpg"));
    EXPECT_EQ(engine.generateDirname(m, v, batchItem, 0, nullptr), QStringLiteral("Dusk/_/IMG_0042"))
        << "no version name for folders, and no climbing out";
    engine.sessionEnd();
    EXPECT_EQ(engine.counters.value(QStringLiteral("seq")), 2);

    const IptcDataDisplay display;
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("title"), v), QStringLiteral("Dusk"));
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("description"), v), QString());
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("title"), Version()), QString());
    EXPECT_EQ(display.getDisplayName(QStringLiteral("description")), QStringLiteral("Caption"));
    EXPECT_EQ(display.getDisplayName(QStringLiteral("City")), QStringLiteral("City"));
    EXPECT_EQ(display.getDisplayName(QStringLiteral("city")), QString());
}

} // namespace
