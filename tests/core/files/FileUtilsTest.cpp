#include "core/files/FileUtils.h"
#include "core/files/ReplaceFilePrompt.h"

#include "../FakeCameraExtensions.h"

#include <gtest/gtest.h>

#include "common/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

void makeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// Sets an environment variable for one test and restores it.
class EnvGuard
{
public:
    EnvGuard(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

class FileUtilsFakePrompt : public ReplaceFilePrompt
{
public:
    explicit FileUtilsFakePrompt(CopyState answer) : m_answer(answer) { install(this); }
    ~FileUtilsFakePrompt() override { install(nullptr); }
    CopyState ask(const QString& label, QWidget*) override
    {
        labels.append(label);
        return m_answer;
    }
    QStringList labels;

private:
    CopyState m_answer;
};

} // namespace

TEST(FileUtilsTest, UniqueNameFindsTheFirstFreeVariant)
{
    FakeCameraExtensions cameras;
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    for (const char* taken : {"x.jpg", "y.jpg", "y_1.jpg", "IMG_0001.CR2.xmp", "IMG_2.cr2.XMP", "notes.txt.xmp",
                              "README"})
        writeFile(d + QLatin1String(taken));
    ASSERT_TRUE(QDir(d).mkdir(QStringLiteral("album")));
    makeLink(d + QStringLiteral("nowhere"), d + QStringLiteral("dangling.jpg"));

    struct Case { const char* path; const char* expected; };
    const Case cases[] = {
        {"free.jpg", "free.jpg"},
        {"x.jpg", "x_1.jpg"},
        {"y.jpg", "y_2.jpg"},
        // A raw file's sidecar stays paired with the numbered raw file.
        {"IMG_0001.CR2.xmp", "IMG_0001_1.CR2.xmp"},
        {"IMG_2.cr2.XMP", "IMG_2_1.cr2.XMP"},
        {"notes.txt.xmp", "notes.txt_1.xmp"},
        {"README", "README_1."},
        {"album", "album_1."},
        {"dangling.jpg", "dangling_1.jpg"}, // a dangling link still holds the name
    };
    for (const Case& c : cases)
        EXPECT_EQ(uniqueName(d + QLatin1String(c.path)), d + QLatin1String(c.expected)) << c.path;
}

TEST(FileUtilsTest, RenameNoReplaceNeverOverwrites)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    writeFile(a, "A");
    writeFile(b, "B");
    errno = 0;
    EXPECT_FALSE(tarvel::renameNoReplace(a, b));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFile(a), QByteArray("A"));
    EXPECT_EQ(readFile(b), QByteArray("B"));

    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_FALSE(tarvel::renameNoReplace(folder, b));
    EXPECT_TRUE(tarvel::renameNoReplace(a, dir.filePath(QStringLiteral("c"))));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("c"))), QByteArray("A"));
    EXPECT_FALSE(QFileInfo::exists(a));
}

TEST(FileUtilsTest, CopyAndRenameKeepsEveryFile)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.jpg"));
    writeFile(source, "new");
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(out));
    writeFile(out + QStringLiteral("/photo.jpg"), "old");

    QString finalPath;
    ASSERT_TRUE(tarvel::copyAndRename(source, out + QStringLiteral("/photo.jpg"), finalPath));
    EXPECT_EQ(finalPath, out + QStringLiteral("/photo_1.jpg"));
    EXPECT_EQ(readFile(out + QStringLiteral("/photo.jpg")), QByteArray("old"));
    EXPECT_EQ(readFile(finalPath), QByteArray("new"));
    EXPECT_EQ(readFile(source), QByteArray("new"));

    ASSERT_TRUE(tarvel::copyAndRename(source, out + QStringLiteral("/fresh.jpg"), finalPath));
    EXPECT_EQ(finalPath, out + QStringLiteral("/fresh.jpg"));

    finalPath = QStringLiteral("unchanged");
    EXPECT_FALSE(tarvel::copyAndRename(dir.filePath(QStringLiteral("missing")), out + QStringLiteral("/m.jpg"),
                                       finalPath));
    // A destination folder that cannot exist: its parent is a file.
    EXPECT_FALSE(tarvel::copyAndRename(source, source + QStringLiteral("/sub/x.jpg"), finalPath));
    EXPECT_EQ(finalPath, QStringLiteral("unchanged"));
    // No temporary copies are left behind.
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("fresh.jpg"), QStringLiteral("photo.jpg"), QStringLiteral("photo_1.jpg")}));
}

TEST(FileUtilsTest, SimultaneousCopiesToOneNameEndAsDistinctFiles)
{
    QTemporaryDir dir;
    constexpr int writers = 8;
    std::vector<QString> sources;
    for (int i = 0; i < writers; ++i) {
        sources.push_back(dir.filePath(QStringLiteral("source%1").arg(i)));
        writeFile(sources.back(), QByteArray::number(i));
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(out));

    std::vector<QString> finals(writers);
    std::vector<char> results(writers, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
        threads.emplace_back([&, i] {
            results[size_t(i)] = tarvel::copyAndRename(sources[size_t(i)], out + QStringLiteral("/same.jpg"),
                                                       finals[size_t(i)]);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    QStringList seen;
    for (int i = 0; i < writers; ++i) {
        EXPECT_TRUE(results[size_t(i)]);
        EXPECT_EQ(readFile(finals[size_t(i)]), QByteArray::number(i));
        seen.append(finals[size_t(i)]);
    }
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), writers);
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), writers);
}

TEST(FileUtilsTest, CopyFilesNeverOverwritesOrMerges)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from"));
    const QString to = dir.filePath(QStringLiteral("to"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    for (const QString& folder : {from, to, outside, from + QStringLiteral("/sub"), from + QStringLiteral("/kept"),
                                  to + QStringLiteral("/kept")})
        ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(from + QStringLiteral("/a.txt"), "from a");
    writeFile(from + QStringLiteral("/b.txt"), "from b");
    writeFile(from + QStringLiteral("/.hidden"), "hidden");
    writeFile(from + QStringLiteral("/sub/c.txt"), "from c");
    writeFile(from + QStringLiteral("/kept/d.txt"), "from d");
    writeFile(to + QStringLiteral("/b.txt"), "to b");
    writeFile(outside + QStringLiteral("/secret"), "outside");
    makeLink(outside, from + QStringLiteral("/link"));

    tarvel::copyFiles(from, to);

    EXPECT_EQ(readFile(to + QStringLiteral("/a.txt")), QByteArray("from a"));
    EXPECT_EQ(readFile(to + QStringLiteral("/b.txt")), QByteArray("to b"));
    EXPECT_EQ(readFile(to + QStringLiteral("/sub/c.txt")), QByteArray("from c"));
    EXPECT_FALSE(QFileInfo::exists(to + QStringLiteral("/kept/d.txt")));
    EXPECT_FALSE(QFileInfo::exists(to + QStringLiteral("/.hidden")));
    // The link is copied as a link, not as the folder it points to.
    EXPECT_TRUE(QFileInfo(to + QStringLiteral("/link")).isSymLink());
    EXPECT_EQ(QFileInfo(to + QStringLiteral("/link")).symLinkTarget(), outside);

    // Nothing happens unless both folders exist.
    tarvel::copyFiles(from, dir.filePath(QStringLiteral("missing")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(FileUtilsTest, FolderRemovalNeverFollowsLinks)
{
    using Remove = bool (*)(const QString&);
    const std::pair<const char*, Remove> removers[] = {
        {"tarvel::rmdir", [](const QString& path) { return tarvel::rmdir(path); }},
        {"rmdirRecursive", [](const QString& path) { return rmdirRecursive(path, true); }},
    };
    for (const auto& remover : removers) {
        SCOPED_TRACE(remover.first);
        QTemporaryDir dir;
        const QString tree = dir.filePath(QStringLiteral("tree"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/a/b")));
        ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/inner")));
        writeFile(tree + QStringLiteral("/a/b/deep.txt"));
        writeFile(tree + QStringLiteral("/.hidden"));
        writeFile(outside + QStringLiteral("/keep.txt"), "keep");
        writeFile(outside + QStringLiteral("/inner/keep2.txt"), "keep2");
        makeLink(outside, tree + QStringLiteral("/linkToFolder"));
        makeLink(outside + QStringLiteral("/keep.txt"), tree + QStringLiteral("/a/linkToFile"));
        makeLink(dir.filePath(QStringLiteral("nowhere")), tree + QStringLiteral("/dangling"));

        // A link given as the folder itself is refused: its target stays whole.
        const QString linkToOutside = dir.filePath(QStringLiteral("linkToOutside"));
        makeLink(outside, linkToOutside);
        EXPECT_FALSE(remover.second(linkToOutside));
        EXPECT_EQ(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));

        EXPECT_TRUE(remover.second(tree));
        EXPECT_FALSE(tarvel::entryExists(tree));
        EXPECT_EQ(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
        EXPECT_EQ(readFile(outside + QStringLiteral("/inner/keep2.txt")), QByteArray("keep2"));

        EXPECT_FALSE(remover.second(tree)); // gone already
        EXPECT_FALSE(remover.second(QString()));
    }
}

TEST(FileUtilsTest, RemovalGoesOnPastAFileThatCannotBeDeleted)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/sub")));
    const QString stuck = tree + QStringLiteral("/stuck.txt");
    writeFile(stuck);
    writeFile(tree + QStringLiteral("/other.txt"));
    writeFile(tree + QStringLiteral("/sub/x.txt"));

    // Root deletes anything it may write, so the file is made immutable.
    const int fd = ::open(QFile::encodeName(stuck).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
        ::close(fd);
        GTEST_SKIP() << "this file system cannot make a file immutable";
    }
    struct Release
    {
        int fd;
        int flags;
        ~Release()
        {
            int cleared = flags & ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &cleared);
            ::close(fd);
        }
    } release{fd, flags};

    EXPECT_FALSE(rmdirRecursive(tree, true));
    EXPECT_TRUE(QFileInfo::exists(stuck));
    EXPECT_EQ(QDir(tree).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList(QStringLiteral("stuck.txt")));
}

TEST(FileUtilsTest, MkdirRecursiveCreatesEveryPart)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    EXPECT_TRUE(mkdirRecursive(root + QStringLiteral("/a/b//c/")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/a/b/c")).isDir());
    EXPECT_TRUE(mkdirRecursive(root + QStringLiteral("/a/b/c"))); // already there
    EXPECT_TRUE(mkdirRecursive(QString()));

    // Through a file: stops there.
    writeFile(root + QStringLiteral("/file"));
    EXPECT_FALSE(mkdirRecursive(root + QStringLiteral("/file/x/y")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/file/x")));

    // checkAndCreate accepts anything that exists, creating nothing.
    EXPECT_TRUE(checkAndCreate(root + QStringLiteral("/file")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/file")).isFile());
    EXPECT_TRUE(checkAndCreate(root + QStringLiteral("/new/folder")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/new/folder")).isDir());

    // Relative paths start at the current folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root));
    const bool made = mkdirRecursive(QStringLiteral("rel/one"));
    QDir::setCurrent(previous);
    EXPECT_TRUE(made);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/rel/one")).isDir());
}

TEST(FileUtilsTest, CheckDestination)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("x.jpg"));
    const QString missing = dir.filePath(QStringLiteral("y.jpg"));
    writeFile(existing);

    struct Case {
        const char* name;
        QString path;
        CopyMode mode;
        CopyState state;
        bool hasPrompt;
        CopyState answer;
        bool expected;
        CopyState expectedState;
        QString expectedPath;
        int expectedQuestions;
    };
    const QString renamed = dir.filePath(QStringLiteral("x_1.jpg"));
    const Case cases[] = {
        {"rename taken", existing, CopyRename, CopyNo, true, CopyYes, true, CopyYes, renamed, 0},
        {"rename free", missing, CopyRename, CopyYes, true, CopyYes, true, CopyYes, missing, 0},
        {"ask, nothing there", missing, CopyAsk, CopyNo, true, CopyNo, true, CopyYes, missing, 0},
        {"ask, answered no", existing, CopyAsk, CopyYes, true, CopyNo, false, CopyNo, existing, 1},
        {"ask, answered yes to all", existing, CopyAsk, CopyYes, true, CopyYesToAll, true, CopyYesToAll, existing, 1},
        {"ask, no to all stands", existing, CopyAsk, CopyNoToAll, true, CopyYes, false, CopyNoToAll, existing, 0},
        {"ask, yes to all stands", existing, CopyAsk, CopyYesToAll, true, CopyNo, true, CopyYesToAll, existing, 0},
        {"ask without a prompt keeps the file", existing, CopyAsk, CopyYes, false, CopyYes, false, CopyNo, existing, 0},
        {"overwrite", existing, CopyOverwrite, CopyYes, true, CopyNo, true, CopyYes, existing, 0},
        {"overwrite only reads the state", existing, CopyOverwrite, CopyNo, true, CopyYes, false, CopyNo, existing, 0},
        {"cancelled run", missing, CopyRename, CopyCancel, true, CopyYes, false, CopyCancel, missing, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FileUtilsFakePrompt> prompt(c.hasPrompt ? new FileUtilsFakePrompt(c.answer) : nullptr);
        QString path = c.path;
        CopyState state = c.state;
        EXPECT_EQ(checkDestination(path, c.mode, state, nullptr), c.expected) << c.name;
        EXPECT_EQ(state, c.expectedState) << c.name;
        EXPECT_EQ(path, c.expectedPath) << c.name;
        if (prompt) {
            EXPECT_EQ(prompt->labels.size(), c.expectedQuestions) << c.name;
            if (!prompt->labels.isEmpty()) {
                EXPECT_EQ(prompt->labels.first(),
                          QStringLiteral("The folder already contains a file named:\n ") + existing);
            }
        }
    }

    // A Cancel answer ends the run for every later call.
    FileUtilsFakePrompt cancel(CopyCancel);
    QString path = existing;
    CopyState state = CopyYes;
    EXPECT_FALSE(checkDestination(path, CopyAsk, state, nullptr));
    EXPECT_EQ(state, CopyCancel);
    path = missing;
    EXPECT_FALSE(checkDestination(path, CopyAsk, state, nullptr));
    EXPECT_FALSE(checkDestination(path, CopyOverwrite, state, nullptr));
}

TEST(FileUtilsTest, MakeTmpDBPath)
{
    struct Case { const char* path; const char* expected; };
    const Case cases[] = {
        {"Volumes/x", "/Volumes/x"},
        {"/Volumes/x", "/Volumes/x"},
        {"//server/share", "//server/share"},
        {"", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeTmpDBPath(QLatin1String(c.path)), QLatin1String(c.expected)) << c.path;
}

TEST(FileUtilsTest, LaunchProcessPassesArgumentsUnchanged)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    // Words a shell or a splitter at blanks and quotes would change.
    const QStringList words = {QStringLiteral("two words"), QStringLiteral("it's \"quoted\""),
                               QStringLiteral("$HOME;echo injected"), QStringLiteral("*"), QString(),
                               QStringLiteral("--flag=a b")};
    // The script writes each argument on its own line, then renames the file
    // into place so the test never reads it half written.
    const QString script = QStringLiteral("printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"");
    ASSERT_TRUE(tarvel::launchProcess(QStringLiteral("/bin/sh"),
                                      QStringList{QStringLiteral("-c"), script, out} + words, dir.path()));

    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(out) && timer.elapsed() < 20000)
        QThread::msleep(10);
    QByteArray expected;
    for (const QString& word : words)
        expected += word.toUtf8() + '\n';
    EXPECT_EQ(readFile(out), expected);

    EXPECT_FALSE(tarvel::launchProcess(dir.filePath(QStringLiteral("no-such-program")), {}));
    EXPECT_FALSE(tarvel::launchProcess(QString(), {}));
}

TEST(FileUtilsTest, ApplicationSupportFolders)
{
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("user"));
    const QString shared = dir.filePath(QStringLiteral("shared"));
    EnvGuard dataHome("XDG_DATA_HOME", QFile::encodeName(user));
    EnvGuard dataDirs("XDG_DATA_DIRS", QFile::encodeName(shared + QStringLiteral(":/usr/share")));

    // Nothing is created; a missing folder gives an empty text.
    EXPECT_EQ(macUserApplicationSupportPath(), QString());
    EXPECT_EQ(macSystemApplicationSupportPath(), QString());
    EXPECT_FALSE(QFileInfo::exists(user));

    ASSERT_TRUE(QDir().mkdir(user));
    ASSERT_TRUE(QDir().mkdir(shared));
    EXPECT_EQ(macUserApplicationSupportPath(), user);
    EXPECT_EQ(macSystemApplicationSupportPath(), shared);
    EXPECT_EQ(macApplicationSupportPath(UserDomain), user);
    EXPECT_EQ(macApplicationSupportPath(99), QString());
}

// A command template is split before the output path goes in: whatever the
// path (named by metadata) holds stays one argument and is never interpreted.
TEST(FileUtilsTest, CommandTemplatesKeepThePathWhole)
{
    const QString hostile = QStringLiteral("/out/a \"b\";\n$(rm -rf ~) %1.jpg");
    const struct {
        const char* commandTemplate;
        QString path;
        QStringList expected;
    } cases[] = {
        {"%1", QStringLiteral("/out/x y.jpg"), {QStringLiteral("/out/x y.jpg")}},
        {"%1", hostile, {hostile}},
        {"  -a   -b %1 ", QStringLiteral("/p"), {"-a", "-b", "/p"}},
        {"\"-title=My Photo\" %1", QStringLiteral("/p"), {"-title=My Photo", "/p"}},
        {"--in=%1 --out=%1.bak", QStringLiteral("/p q"), {"--in=/p q", "--out=/p q.bak"}},
        {"$(rm -rf ~) ; %1", QStringLiteral("/p"), {"$(rm", "-rf", "~)", ";", "/p"}},
        {"\"\" %1", QStringLiteral("/p"), {"", "/p"}},
        {"", QStringLiteral("/p"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tarvel::commandArguments(QString::fromUtf8(c.commandTemplate), c.path), c.expected)
            << c.commandTemplate;
}
