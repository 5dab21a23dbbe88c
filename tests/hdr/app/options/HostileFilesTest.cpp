// Files users exchange, or that the program's folders may hold, made hostile:
// each reader refuses them quickly, within little memory, without a crash,
// and leaves what it held (and the file) as it was.
#include "app/options/ExternalOptimizationParams.h"
#include "app/base/SettingArchive.h"
#include "app/base/XMLArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Key = ExternalOptimizationParams::OptParamType;

// Peak resident memory of the process in KiB, counted from the last reset.
long hostilePeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool hostileResetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// What makes one hostile file at a path.
struct HostileFile
{
    const char* name;
    std::function<bool(QString const&)> make;
};

bool hostileWrite(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

HostileFile hostileBytes(const char* name, QByteArray bytes)
{
    return {name, [bytes](QString const& path) { return hostileWrite(path, bytes); }};
}

QByteArray hostileNested(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

QByteArray hostileSiblings(int count)
{
    return "<MoxletHDRPro><COptParamDatas>" + QByteArray("<b/>").repeated(count) + "</COptParamDatas></MoxletHDRPro>";
}

// The kinds of file no reader must take in, whatever it reads: a pipe that
// never delivers, a device that never ends, a sparse file of 300 MB.
std::vector<HostileFile> hostileNotFiles()
{
    return {
        {"FIFO", [](QString const& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"symlink to /dev/zero", [](QString const& path) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
        {"300 MB sparse file",
         [](QString const& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(300LL * 1024 * 1024);
         }},
    };
}

// Runs `read` on every hostile file at `path`: within 1 s and 64 MB.
void hostileExpectRefusedInBounds(QString const& path, std::vector<HostileFile> const& files,
    std::function<void(const char*)> const& read)
{
    for (HostileFile const& file : files) {
        QFile::remove(path);
        ASSERT_TRUE(file.make(path)) << file.name;
        const bool peakReset = hostileResetPeak();
        const long before = hostilePeakKiB();
        QElapsedTimer clock;
        clock.start();
        read(file.name);
        EXPECT_LT(clock.elapsed(), 1000) << file.name;
        if (peakReset) {
            EXPECT_LT(hostilePeakKiB() - before, 64 * 1024) << file.name;
        }
    }
    QFile::remove(path);
}

const char* const hostileGoodPreset = "<MoxletHDRPro>\n<COptParamDatas>\n<COptParamData>\n"
                                      "<Vibrance>12</Vibrance>\n<LocalToneBlock>16</LocalToneBlock>\n"
                                      "</COptParamData>\n</COptParamDatas>\n</MoxletHDRPro>\n";

std::vector<HostileFile> hostilePresets()
{
    const QByteArray good(hostileGoodPreset);
    std::vector<HostileFile> files = hostileNotFiles();
    const std::vector<HostileFile> contents = {
        hostileBytes("50000 nested elements", hostileNested(50000)),
        hostileBytes("nested past the depth cap, under the size cap", hostileNested(9)),
        hostileBytes("a million elements", hostileSiblings(1000000)),
        hostileBytes("elements past the cap, under the size cap", hostileSiblings(300)),
        hostileBytes("entity expansion",
            "<!DOCTYPE MoxletHDRPro [<!ENTITY a \"1234567890\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
            "<MoxletHDRPro><COptParamDatas><COptParamData><Vibrance>&c;</Vibrance></COptParamData>"
            "</COptParamDatas></MoxletHDRPro>"),
        hostileBytes("external entity",
            "<!DOCTYPE MoxletHDRPro [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><MoxletHDRPro><COptParamDatas>"
            "<COptParamData><Vibrance>&x;</Vibrance></COptParamData></COptParamDatas></MoxletHDRPro>"),
        hostileBytes("truncated", good.left(good.indexOf("</LocalToneBlock>") + 4)),
        hostileBytes("not UTF-8 though declared so", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                                     + QByteArray(good).replace("Vibrance>12", "Vibrance>1\xff\xfe")),
        hostileBytes("an encoding the reader lacks",
            "<?xml version=\"1.0\" encoding=\"x-no-such-coding\"?>" + good),
        hostileBytes("over 64 KiB", QByteArray(good).replace("<Vibrance>", QByteArray(70000, ' ') + "<Vibrance>")),
    };
    files.insert(files.end(), contents.begin(), contents.end());
    return files;
}

} // namespace

// A refused preset reads as an unreadable one: all eighteen values 0. The
// well-formed preset beside it reads, and the refused file is not touched.
TEST(HostileFiles, PresetFilesAreRefusedWithinBounds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath("Good.hdrParams");
    ASSERT_TRUE(hostileWrite(good, hostileGoodPreset));
    const ExternalOptimizationParams read = ExternalOptimizationParams::readFrom(good);
    EXPECT_EQ(read.value(ExternalOptimizationParams::Vibrance), 12);
    EXPECT_EQ(read.value(ExternalOptimizationParams::LocalToneBlock), 16);

    const QString path = dir.filePath("Hostile.hdrParams");
    hostileExpectRefusedInBounds(path, hostilePresets(), [&](const char* name) {
        const qint64 sizeBefore = QFileInfo(path).size();
        const ExternalOptimizationParams params = ExternalOptimizationParams::readFrom(path);
        for (int key = 0; key < 18; ++key)
            EXPECT_EQ(params.value(Key(key)), 0) << name << " key " << key;
        EXPECT_EQ(QFileInfo(path).size(), sizeBefore) << name;
    });
}

// The archive framework's own reader, with its general bounds and with a
// locator's own: within them a document loads, past them it is empty.
TEST(HostileFiles, ArchiveDocumentsAreRefusedWithinBounds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("archive.xml");
    XMLArchiveLocator general;
    bounded::XmlLimits tight;
    tight.maxBytes = 4096;
    tight.maxDepth = 3;
    tight.maxElements = 10;
    XMLArchiveLocator small(tight);
    struct Case
    {
        const char* name;
        QByteArray text;
        bool generalLoads;
        bool smallLoads;
    };
    const Case cases[] = {
        {"a small record", "<r><a>1</a><b>2</b></r>", true, true},
        {"a bare document type", "<!DOCTYPE r><r><a>1</a></r>", true, true},
        {"depth 4", hostileNested(4), true, false},
        {"11 elements", "<r>" + QByteArray("<b/>").repeated(10) + "</r>", true, false},
        {"depth 33", hostileNested(33), false, false},
        {"16385 elements", "<r>" + QByteArray("<b/>").repeated(16384) + "</r>", false, false},
        {"over 1 MiB", "<r>" + QByteArray(1100000, ' ') + "</r>", false, false},
        {"entity", "<!DOCTYPE r [<!ENTITY a \"x\">]><r>&a;</r>", false, false},
    };
    for (Case const& c : cases) {
        ASSERT_TRUE(hostileWrite(path, c.text)) << c.name;
        EXPECT_EQ(!general.loadDocument(path).documentElement().isNull(), c.generalLoads) << c.name;
        EXPECT_EQ(!small.loadDocument(path).documentElement().isNull(), c.smallLoads) << c.name;
    }
    std::vector<HostileFile> files = hostileNotFiles();
    files.push_back(hostileBytes("a million elements", hostileSiblings(1000000)));
    files.push_back(hostileBytes("50000 nested elements", hostileNested(50000)));
    hostileExpectRefusedInBounds(path, files, [&](const char* name) {
        const XMLArchive archive = general.locate(path);
        EXPECT_TRUE(archive.document().isNull() || archive.document().documentElement().isNull()) << name;
        EXPECT_FALSE(archive.isValid() && !archive.currentNode().firstChild().isNull()) << name;
    });
}

namespace {

class HostileSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath("user"));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_dir.filePath("system"));
        m_org = QCoreApplication::organizationName();
        m_app = QCoreApplication::applicationName();
    }
    void TearDown() override
    {
        QCoreApplication::setOrganizationName(m_org);
        QCoreApplication::setApplicationName(m_app);
        QSettings::setDefaultFormat(QSettings::NativeFormat);
    }

    QTemporaryDir m_dir;
    QString m_org;
    QString m_app;
};

} // namespace

// Every file the store would read is looked at first: the application's and
// the organisation's, user and system wide. A refused one leaves the values
// the program holds as they were and is not written; a good store still
// reads and writes.
TEST_F(HostileSettingsTest, SettingsFilesAreRefusedWithinBounds)
{
    {
        SettingsArchiveBuilder builder("Moxlet", "Zandrel HDR");
        SettingArchive archive = builder.bulid("MergeOpt");
        archive << DataConstractHelper::create("BrushSize", 55);
    }
    const QString userFile = m_dir.filePath("user/Moxlet/Zandrel HDR.ini");
    ASSERT_TRUE(QFileInfo::exists(userFile));
    {
        SettingsArchiveBuilder builder("Moxlet", "Zandrel HDR");
        SettingArchive archive = builder.bulid("MergeOpt");
        int size = 0;
        archive >> DataContract<0, int&>(DataContractAttributes{0, "BrushSize", QString()}, size);
        EXPECT_EQ(size, 55);
    }

    std::vector<HostileFile> files = hostileNotFiles();
    QByteArray manyKeys = "[MergeOpt]\n";
    for (int i = 0; manyKeys.size() <= 1024 * 1024; ++i)
        manyKeys += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    files.push_back(hostileBytes("over 1 MiB of keys", manyKeys));
    const QString where[] = {
        userFile,
        m_dir.filePath("user/Moxlet.ini"),
        m_dir.filePath("system/Moxlet/Zandrel HDR.ini"),
        m_dir.filePath("system/Moxlet.ini"),
    };
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("system/Moxlet")));
    const QString keep = m_dir.filePath("kept.ini");
    ASSERT_TRUE(QFile::rename(userFile, keep));
    for (QString const& path : where) {
        hostileExpectRefusedInBounds(path, files, [&](const char* name) {
            const qint64 sizeBefore = QFileInfo(path).size();
            SettingsArchiveBuilder builder("Moxlet", "Zandrel HDR");
            SettingArchive archive = builder.bulid("MergeOpt");
            int size = 7;
            archive >> DataContract<0, int&>(DataContractAttributes{0, "BrushSize", QString()}, size);
            EXPECT_EQ(size, 7) << name << " at " << path.toStdString();
            archive << DataConstractHelper::create("BrushSize", 99);
            EXPECT_EQ(QFileInfo(path).size(), sizeBefore) << name;
        });
    }
    ASSERT_TRUE(QFile::rename(keep, userFile));
    SettingsArchiveBuilder builder("Moxlet", "Zandrel HDR");
    SettingArchive archive = builder.bulid("MergeOpt");
    int size = 0;
    archive >> DataContract<0, int&>(DataContractAttributes{0, "BrushSize", QString()}, size);
    EXPECT_EQ(size, 55);
}
