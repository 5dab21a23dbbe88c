// Runs the real program in a private environment (its own home, settings,
// data and runtime folders), so nothing touches the user's own.
#include "core/scribe/CIptcDataSet.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "core/state/SingleInstance.h"

#include "../PrivateProgramHome.h"
#include "common/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kProgram = QStringLiteral(ZANDREL_PRO_EXECUTABLE);

class ZandrelProRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(kProgram).isExecutable())
            GTEST_SKIP() << "ZandrelPro is not built: " << kProgram.toStdString();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(privatehome::prepare(m_dir.path()));
    }
    void TearDown() override
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    QSettings& settings()
    {
        if (!m_settings)
            m_settings = std::make_unique<QSettings>(privatehome::settingsFile(m_dir.path()), QSettings::IniFormat);
        return *m_settings;
    }
    // What the program wrote to its settings, read afresh.
    QVariant storedValue(const QString& key)
    {
        QSettings fresh(privatehome::settingsFile(m_dir.path()), QSettings::IniFormat);
        return fresh.value(key);
    }

    void start(const QStringList& arguments)
    {
        m_output.clear();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(privatehome::environment(m_dir.path(), QStringLiteral("offscreen")));
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(kProgram, arguments);
        ASSERT_TRUE(m_process->waitForStarted(10000));
    }

    // Reads the program's output until a line ends with `text`; the event
    // loop runs meanwhile, so this process can answer the program.
    bool waitForLine(const QString& text, int timeoutMs = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!hasLine(text)) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_process->waitForReadyRead(20);
            m_output += QString::fromLocal8Bit(m_process->readAll());
            if (m_process->state() == QProcess::NotRunning && !hasLine(text)) {
                m_output += QString::fromLocal8Bit(m_process->readAll());
                return hasLine(text);
            }
        }
        return true;
    }
    bool hasLine(const QString& text) const { return !lines(text).isEmpty(); }
    // The output lines ending with `text`.
    QStringList lines(const QString& text) const
    {
        QStringList found;
        for (const QString& line : m_output.split(QLatin1Char('\n'))) {
            if (line.endsWith(text))
                found.append(line);
        }
        return found;
    }
    // The names of the steps of one list, in the order they ran.
    QStringList steps(const QString& caption) const
    {
        QStringList names;
        const QRegularExpression step(QStringLiteral("^(?:\\d+\\.\\d+: )?") + QRegularExpression::escape(caption)
                                      + QStringLiteral(": (.*)$"));
        for (const QString& line : m_output.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = step.match(line);
            if (match.hasMatch())
                names.append(match.captured(1));
        }
        return names;
    }
    // Seconds since the program's first log line, of the first line ending
    // with `text` (lines start "<seconds>.<milliseconds>: ").
    double secondsAt(const QString& text) const
    {
        const QStringList found = lines(text);
        if (found.isEmpty())
            return -1.0;
        const QString stamp = found.first().section(QLatin1Char(':'), 0, 0);
        return stamp.section(QLatin1Char('.'), 0, 0).toInt() + stamp.section(QLatin1Char('.'), 1, 1).toInt() / 1000.0;
    }
    int finish(int timeoutMs = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_process->state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_process->waitForFinished(20);
        }
        m_output += QString::fromLocal8Bit(m_process->readAll());
        return m_process->state() == QProcess::NotRunning && m_process->exitStatus() == QProcess::NormalExit
            ? m_process->exitCode()
            : -999;
    }
    // Quits the program as the session does (SIGTERM) and waits for it.
    int quit()
    {
        m_process->terminate();
        return finish();
    }

    // The running instance as another process would see it.
    std::unique_ptr<SingleInstance> holdInstance()
    {
        auto instance = std::make_unique<SingleInstance>(QStringLiteral("Zandrel Pro"), path(QStringLiteral("run")));
        EXPECT_FALSE(instance->isRunning());
        return instance;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QProcess> m_process;
    QString m_output;
};

const QStringList kStartupSteps{
    "Message log",
    "Application object",
    "Application font",
    "Processor check",
    "Library set-up and names",
    "Camera readers",
    "Global state",
    "Loading plugins",
    "One instance",
    "Crash-recovery flags",
    "Start-up overrides",
    "Plug-in search path",
    "All translators",
    "Splash screen",
    "Application style",
    "Library error handlers",
    "Environment",
    "OpenCL messages",
    "Late initialisation",
    "Log markers",
    "XMP toolkit",
    "Cache cleaning count",
    "Task slots",
    "Asset and memory managers",
    "Catalog manager",
    "Metadata-set manager",
    "Main window",
    "Keyword manager",
    "Copy-set controller",
    "Workspace",
    "Soft-proofing controller",
    "Pipes",
    "Previews",
    "Batch queues",
    "Imports",
    "Commands",
    "Sidecar queues",
    "Instance messages",
    "Window placement",
    "Window state",
    "Ready",
    "Show main window",
    "Update check",
    "Background work",
};

const QStringList kLateInitSteps{
    "Preferences",   "Task resources", "Tile size",        "Memory manager",
    "Image block pool", "Asset hub",   "Settings requestor", "Option table",
    "EXIF table",    "Default settings", "Folders and plug-ins report", "Default files", "View modes", "Rename engine", "Lens database",
    "Noise library", "Region kinds",
};

const QStringList kShutdownSteps{"Keyword files",  "Metadata-set file", "Imports",       "Windows",       "Batch queues",
                                  "Print queue",    "OpenCL markers", "Early cleanup", "Catalog locks",
                                  "Plug-in host",   "Global state",   "XMP toolkit",   "Application object"};

} // namespace

TEST_F(ZandrelProRunTest, StartsInOrderAndShutsDownCleanly)
{
    start({});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    EXPECT_FALSE(storedValue(QStringLiteral("CleanExit")).toBool()) << "false while the program runs";
    ASSERT_EQ(quit(), 0) << m_output.toStdString();

    EXPECT_EQ(steps(QStringLiteral("Start-up")), kStartupSteps);
    EXPECT_EQ(steps(QStringLiteral("Late initialisation")), kLateInitSteps);
    EXPECT_EQ(steps(QStringLiteral("Shut-down")), kShutdownSteps);
    EXPECT_TRUE(hasLine(QStringLiteral("tileSize: 512")));
    EXPECT_TRUE(hasLine(QStringLiteral("Ready")));

    EXPECT_TRUE(storedValue(QStringLiteral("CleanExit")).toBool());
    EXPECT_EQ(storedValue(QStringLiteral("/Preferences/Cache/runsSinceClean")).toInt(), 0);
    EXPECT_EQ(storedValue(QStringLiteral("/Preferences/lastSelectedPrefRow")).toInt(), 0);
    const QByteArray log = testsupport::readFile(path(QStringLiteral("user/ZandrelPro.log")));
    EXPECT_TRUE(log.contains("Start-up done"));
    EXPECT_TRUE(log.contains("Early Cleanup"));
    // The root database and the cache catalog live in the user folder.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("user/rootdb"))).isFile());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("user/cache/base"))).isFile());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("user/cache/zandrel.lock"))));
    // The rename engine saves its counters at shut-down.
    EXPECT_TRUE(testsupport::readFile(path(QStringLiteral("user/sequences.txt"))).contains("seq|||1\n"));

    // The next start counts one more run and clears the old log.
    start({});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done")));
    ASSERT_EQ(quit(), 0);
    EXPECT_EQ(storedValue(QStringLiteral("/Preferences/Cache/runsSinceClean")).toInt(), 1);
    EXPECT_EQ(testsupport::readFile(path(QStringLiteral("user/ZandrelPro.log"))).count("Start-up done"), 1);
}

// The keyword files of the user's language folder through real runs: an
// unreadable set file loads as no sets and is kept aside before the
// shut-down writes the sets anew, the tree stays; a readable set file that
// nothing changed is not written again.
TEST_F(ZandrelProRunTest, KeywordFilesSurviveARunAndAnUnreadableSetFileIsKeptAside)
{
    const QString folder = path(QStringLiteral("user/locale/en"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString treeFile = folder + QStringLiteral("/keywords.xml");
    const QString setsFile = folder + QStringLiteral("/keywordSets.xml");
    {
        CKeyword root(QString(), nullptr, true);
        auto* people = new CKeyword(QStringLiteral("People"));
        root.addChild(people, -1);
        people->addChild(new CKeyword(QStringLiteral("Alice")), -1);
        CXMLVurivodiDiziru scribe;
        ASSERT_TRUE(scribe.exportXML(&root));
        ASSERT_TRUE(scribe.saveDocument(treeFile));
    }
    const QByteArray broken = "<!DOCTYPE VurivodiDiziru>\n<VurivodiDiziru version=\"1\"><CKeywordSet name=\"Fam";
    testsupport::writeFile(setsFile, broken);
    start({});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    ASSERT_EQ(quit(), 0) << m_output.toStdString();
    EXPECT_TRUE(hasLine(QStringLiteral("CKeywordSetsController::loadSets - Error loading sets"))) << m_output.toStdString();
    EXPECT_EQ(testsupport::readFile(setsFile + QStringLiteral(".bak")), broken);
    CXMLVurivodiDiziru written;
    ASSERT_TRUE(written.loadDocument(setsFile));
    QList<QObject*> read;
    EXPECT_TRUE(written.importXML(read, &CKeywordSet::createKeywordSet));
    EXPECT_TRUE(read.isEmpty());
    qDeleteAll(read);
    EXPECT_TRUE(testsupport::readFile(treeFile).contains("name=\"Alice\""));

    // A readable set file goes through a run untouched.
    {
        CKeywordSet family(QStringLiteral("Family"));
        family.setKeywordList({QStringLiteral(";People;Alice")});
        CXMLVurivodiDiziru scribe;
        ASSERT_TRUE(scribe.exportXML(QList<QObject*>{&family}));
        ASSERT_TRUE(scribe.saveDocument(setsFile));
    }
    const QByteArray before = testsupport::readFile(setsFile);
    const QDateTime old = QDateTime::fromSecsSinceEpoch(946684800);
    {
        QFile stamp(setsFile);
        ASSERT_TRUE(stamp.open(QIODevice::ReadWrite));
        ASSERT_TRUE(stamp.setFileTime(old, QFileDevice::FileModificationTime));
    }
    start({});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    ASSERT_EQ(quit(), 0) << m_output.toStdString();
    EXPECT_EQ(QFileInfo(setsFile).lastModified(), old);
    EXPECT_EQ(testsupport::readFile(setsFile).toStdString(), before.toStdString());
}

// A first start installs the shipped metadata sets ("Default" and "Small");
// an unreadable set file is logged, loads no sets and is kept aside by the
// shut-down step's save, which writes a readable file in its place.
TEST_F(ZandrelProRunTest, MetadataSetsAreShippedAndAnUnreadableSetFileIsKeptAside)
{
    start({});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    ASSERT_EQ(quit(), 0) << m_output.toStdString();
    const QString setsFile = path(QStringLiteral("user/locale/en/metaDataSets.xml"));
    const QByteArray shipped = testsupport::readFile(setsFile);
    EXPECT_TRUE(shipped.contains("name=\"Default\"")) << shipped.left(400).toStdString();
    EXPECT_TRUE(shipped.contains("name=\"Small\""));
    EXPECT_FALSE(hasLine(QStringLiteral("CIptcDataSetController::loadSets - Error loading sets")));

    const QByteArray broken = "<!DOCTYPE VurivodiDiziru>\n<VurivodiDiziru version=\"1\"><CIptcDataSet name=\"Def";
    testsupport::writeFile(setsFile, broken);
    start({});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    ASSERT_EQ(quit(), 0) << m_output.toStdString();
    EXPECT_TRUE(hasLine(QStringLiteral("CIptcDataSetController::loadSets - Error loading sets"))) << m_output.toStdString();
    EXPECT_EQ(testsupport::readFile(setsFile + QStringLiteral(".bak")), broken);
    CXMLVurivodiDiziru written;
    ASSERT_TRUE(written.loadDocument(setsFile));
    QList<QObject*> read;
    EXPECT_TRUE(written.importXML(read, &CIptcDataSet::createIptcDataSet));
    EXPECT_TRUE(read.isEmpty());
    qDeleteAll(read);
}

// A bundle in the user's plug-in folder loads at start-up: it is listed in
// the system information, adds its stages when the main pipe is built, and,
// being outside the white list, makes the tiles small.
TEST_F(ZandrelProRunTest, PluginBundlesLoadAtStartUp)
{
    if (!QFileInfo::exists(QStringLiteral(ZANDREL_TEST_PLUGIN_ALPHA)))
        GTEST_SKIP() << "The test plug-in is not built";
    const QString bundle = path(QStringLiteral("user/Plugins (64-bit)/Alpha.qmplugin"));
    ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/lib")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZANDREL_TEST_PLUGIN_ALPHA), bundle + QStringLiteral("/lib/alpha.so")));
    testsupport::writeFile(bundle + QStringLiteral("/Info.qmpxml"), privatehome::alphaManifest());
    start({});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    ASSERT_EQ(quit(), 0) << m_output.toStdString();
    EXPECT_TRUE(hasLine(QStringLiteral("Loading plugins")));
    EXPECT_TRUE(hasLine(QStringLiteral("white listed:  \"Alpha\""))) << m_output.toStdString();
    EXPECT_TRUE(hasLine(QStringLiteral("tileSize: 256")));
    EXPECT_TRUE(hasLine(QStringLiteral("Registering Zandrel plugin...  \"Alpha\"")));
    EXPECT_TRUE(hasLine(QStringLiteral("      Name: Alpha")));
    EXPECT_TRUE(hasLine(QStringLiteral("   Version: 2.0.0")));
    EXPECT_TRUE(hasLine(QStringLiteral("      Path: <User Home>/Plugins (64-bit)/Alpha.qmplugin")));
}

// The session ends while the first run asks for its folders: the question
// is answered as Cancel, and the program ends with 0 without a user folder.
TEST_F(ZandrelProRunTest, SigtermDuringTheFirstRunQuestionEndsCleanly)
{
    settings().remove(QStringLiteral("/Preferences/General/UserFolder"));
    settings().sync();
    start({});
    ASSERT_TRUE(waitForLine(QStringLiteral("first run - setting up folders"))) << m_output.toStdString();
    QThread::msleep(300); // the dialog's own loop is running
    EXPECT_EQ(quit(), 0) << m_output.toStdString();
    EXPECT_FALSE(hasLine(QStringLiteral("Start-up done")));
    EXPECT_FALSE(storedValue(QStringLiteral("/Preferences/General/UserFolder")).isValid());
}

TEST_F(ZandrelProRunTest, RecoveryFlagsAfterACrashWithNuke)
{
    settings().setValue(QStringLiteral("CleanExit"), false);
    settings().setValue(QStringLiteral("LastSelection/active"), QStringLiteral("FileSystem"));
    settings().sync();
    start({QStringLiteral("-nuke")});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    EXPECT_TRUE(hasLine(QStringLiteral("Recovery: crashed 1, nuke 1, rebuild cache 1, resume selection 1")))
        << m_output.toStdString();
    ASSERT_EQ(quit(), 0);

    start({});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done")));
    EXPECT_TRUE(hasLine(QStringLiteral("Recovery: crashed 0, nuke 0, rebuild cache 0, resume selection 0")));
    ASSERT_EQ(quit(), 0);
}

TEST_F(ZandrelProRunTest, SecondStartHandsItsFilesToTheRunningInstance)
{
    const QString first = path(QStringLiteral("files/one.work"));
    const QString second = path(QStringLiteral("files/two two.work"));
    testsupport::writeFile(first);
    testsupport::writeFile(second);
    auto running = holdInstance();
    QSignalSpy received(running.get(), &SingleInstance::messageReceived);

    start({first, second});
    EXPECT_EQ(finish(), 0) << m_output.toStdString();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().first().toString(), first + QStringLiteral("||") + second);
    EXPECT_TRUE(hasLine(QStringLiteral("Zandrel is already Running? true")));
    // The second start leaves the first one's state alone.
    EXPECT_FALSE(hasLine(QStringLiteral("Start-up: Crash-recovery flags")));
    EXPECT_FALSE(storedValue(QStringLiteral("CleanExit")).isValid());
}

TEST_F(ZandrelProRunTest, SecondStartWithOnlyAnUnsupportedFileEndsSilently)
{
    const QString notes = path(QStringLiteral("files/notes.txt"));
    testsupport::writeFile(notes);
    auto running = holdInstance();
    QSignalSpy received(running.get(), &SingleInstance::messageReceived);

    start({notes});
    EXPECT_EQ(finish(), 0) << m_output.toStdString();
    EXPECT_TRUE(received.isEmpty());
    EXPECT_FALSE(hasLine(QStringLiteral("Only one instance allowed at a time")));
}

TEST_F(ZandrelProRunTest, RestartWaitsForThePreviousInstanceToQuit)
{
    auto previous = holdInstance();
    start({QStringLiteral("-restart")});
    ASSERT_TRUE(waitForLine(QStringLiteral("sleep..."))) << m_output.toStdString();
    previous.reset();

    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    // Checked once a second; started 2 s after the check that found it gone.
    const double firstCheck = secondsAt(QStringLiteral("sleep..."));
    const double restarting = secondsAt(QStringLiteral("Zandrel restarting."));
    EXPECT_GE(firstCheck - secondsAt(QStringLiteral("Zandrel beginning restart...")), 0.9);
    EXPECT_GE(restarting - secondsAt(QStringLiteral("Start-up: One instance")), 2.9);
    EXPECT_LE(lines(QStringLiteral("sleep...")).size(), 3);
    ASSERT_EQ(quit(), 0);
    EXPECT_TRUE(storedValue(QStringLiteral("CleanExit")).toBool());
}
