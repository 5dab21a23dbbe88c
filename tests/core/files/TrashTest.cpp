#include "core/files/FileUtils.h"
#include "core/files/Trash.h"

#include <gtest/gtest.h>

#include "common/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// A home trash inside a temporary folder: XDG_DATA_HOME points there for the
// test's lifetime.
class TrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        m_trash = m_dir.filePath(QStringLiteral("data/Trash"));
    }
    void TearDown() override
    {
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // A file in its own folder, so several can share a name.
    QString makeFile(const QString& folder, const QString& name, const QByteArray& content)
    {
        const QString dir = m_dir.filePath(folder);
        QDir().mkpath(dir);
        writeFile(dir + QLatin1Char('/') + name, content);
        return dir + QLatin1Char('/') + name;
    }

    QTemporaryDir m_dir;
    QString m_trash;
    bool m_hadDataHome = false;
    QByteArray m_oldDataHome;
};

} // namespace

TEST_F(TrashTest, RoundTripWithNameCollisions)
{
    const QStringList paths = {
        makeFile(QStringLiteral("one"), QStringLiteral("report.tar.gz"), "1"),
        makeFile(QStringLiteral("two"), QStringLiteral("report.tar.gz"), "2"),
        makeFile(QStringLiteral("three"), QStringLiteral("report.tar.gz"), "3"),
        makeFile(QStringLiteral("one"), QStringLiteral("README"), "r1"),
        makeFile(QStringLiteral("two"), QStringLiteral("README"), "r2"),
        makeFile(QStringLiteral("one"), QStringLiteral("my photo \u00e9.jpg"), "photo"),
        makeFile(QStringLiteral("one"), QStringLiteral("notes.txt"), "notes"),
        m_dir.filePath(QStringLiteral("album")),
    };
    ASSERT_TRUE(QDir().mkpath(paths.last() + QStringLiteral("/inner")));
    writeFile(paths.last() + QStringLiteral("/inner/a.jpg"), "album");

    // Locating the trash creates nothing.
    EXPECT_EQ(tarvel::trashLocation(paths.first()), m_trash);
    EXPECT_FALSE(QFileInfo::exists(m_trash));
    // A stale info entry also holds its name.
    ASSERT_TRUE(QDir().mkpath(m_trash + QStringLiteral("/info")));
    writeFile(m_trash + QStringLiteral("/info/notes.txt.trashinfo"), "stale");

    QStringList trashed{QStringLiteral("cleared first")};
    ASSERT_TRUE(tarvel::moveToTrash(paths, trashed));
    const QString files = m_trash + QStringLiteral("/files/");
    EXPECT_EQ(trashed, QStringList({files + QStringLiteral("report.tar.gz"), files + QStringLiteral("report.1.tar.gz"),
                                    files + QStringLiteral("report.2.tar.gz"), files + QStringLiteral("README"),
                                    files + QStringLiteral("README.1"), files + QStringLiteral("my photo \u00e9.jpg"),
                                    files + QStringLiteral("notes.1.txt"), files + QStringLiteral("album")}));
    for (int i = 0; i < paths.size(); ++i) {
        EXPECT_FALSE(tarvel::entryExists(paths[i])) << paths[i].toStdString();
        EXPECT_TRUE(tarvel::entryExists(trashed[i])) << trashed[i].toStdString();
    }
    EXPECT_EQ(readFile(files + QStringLiteral("report.1.tar.gz")), QByteArray("2"));
    EXPECT_EQ(readFile(files + QStringLiteral("album/inner/a.jpg")), QByteArray("album"));

    // Each item has its info entry: original path percent-encoded, local date.
    const QByteArray info = readFile(m_trash + QStringLiteral("/info/my photo \u00e9.jpg.trashinfo"));
    const QByteArray encodedPath = QFile::encodeName(paths[5]).toPercentEncoding("/");
    EXPECT_TRUE(encodedPath.contains("my%20photo%20%C3%A9.jpg"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[Trash Info\\]\nPath=%1\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$")
                                       .arg(QRegularExpression::escape(QString::fromLatin1(encodedPath))))
                    .match(QString::fromLatin1(info))
                    .hasMatch())
        << info.constData();
    EXPECT_EQ(readFile(m_trash + QStringLiteral("/info/notes.txt.trashinfo")), QByteArray("stale"));

    ASSERT_TRUE(tarvel::removeFromTrash(paths, trashed));
    EXPECT_EQ(readFile(paths[1]), QByteArray("2"));
    EXPECT_EQ(readFile(paths[4]), QByteArray("r2"));
    EXPECT_EQ(readFile(paths.last() + QStringLiteral("/inner/a.jpg")), QByteArray("album"));
    EXPECT_EQ(QDir(files).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(m_trash + QStringLiteral("/info")).entryList(QDir::Files),
              QStringList(QStringLiteral("notes.txt.trashinfo")));
}

TEST_F(TrashTest, FailedItemsDoNotStopTheOthers)
{
    const QString a = makeFile(QStringLiteral("f"), QStringLiteral("a.jpg"), "a");
    const QString b = makeFile(QStringLiteral("f"), QStringLiteral("b.jpg"), "b");
    const QString missing = m_dir.filePath(QStringLiteral("f/missing.jpg"));

    QStringList trashed;
    EXPECT_FALSE(tarvel::moveToTrash({a, missing, b}, trashed));
    ASSERT_EQ(trashed.size(), 3);
    EXPECT_TRUE(trashed[1].isEmpty());
    EXPECT_FALSE(trashed[0].isEmpty());
    EXPECT_FALSE(trashed[2].isEmpty());

    // Lists of different lengths: nothing is put back.
    EXPECT_FALSE(tarvel::removeFromTrash({a, missing}, trashed));
    EXPECT_FALSE(QFileInfo::exists(a));

    // Something new stands at a's place: it is never replaced; b still comes back.
    writeFile(a, "newer");
    EXPECT_FALSE(tarvel::removeFromTrash({a, missing, b}, trashed));
    EXPECT_EQ(readFile(a), QByteArray("newer"));
    EXPECT_EQ(readFile(trashed[0]), QByteArray("a"));
    EXPECT_EQ(readFile(b), QByteArray("b"));
}

TEST_F(TrashTest, CanMoveToTrashAndDeleteImmediately)
{
    const QString a = makeFile(QStringLiteral("d"), QStringLiteral("a.jpg"), "a");
    const QString b = makeFile(QStringLiteral("d"), QStringLiteral("b.jpg"), "b");
    EXPECT_TRUE(tarvel::canMoveToTrash(a));
    EXPECT_FALSE(tarvel::canMoveToTrash(QString()));
    EXPECT_FALSE(tarvel::canMoveToTrash(m_dir.filePath(QStringLiteral("d/missing"))));
    EXPECT_EQ(tarvel::trashPath(m_dir.filePath(QStringLiteral("d/missing"))), QString());

    EXPECT_TRUE(tarvel::deleteImmediately({a, b}));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_FALSE(QFileInfo::exists(m_trash));
    // Folders are not removed as files.
    EXPECT_FALSE(tarvel::deleteImmediately({m_dir.filePath(QStringLiteral("d"))}));
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("d"))).isDir());
}

// Items on another volume go to that volume's own trash, never to the home
// one (a rename cannot cross volumes). Needs a second writable volume.
TEST_F(TrashTest, OtherVolumesUseTheirOwnTrash)
{
    const QString volume = QStringLiteral("/dev/shm");
    struct stat home, other;
    if (::stat(QFile::encodeName(m_dir.path()).constData(), &home) != 0
        || ::stat(QFile::encodeName(volume).constData(), &other) != 0 || home.st_dev == other.st_dev
        || ::access(QFile::encodeName(volume).constData(), W_OK) != 0)
        GTEST_SKIP() << "no second writable volume at /dev/shm";
    const QString volumeTrash = volume + QStringLiteral("/.Trash-") + QString::number(::getuid());
    if (tarvel::entryExists(volumeTrash) || tarvel::entryExists(volume + QStringLiteral("/.Trash")))
        GTEST_SKIP() << "the volume already has a trash of its own";

    QTemporaryDir onVolume(volume + QStringLiteral("/trash-test-XXXXXX"));
    ASSERT_TRUE(onVolume.isValid());
    const QString item = onVolume.filePath(QStringLiteral("item.jpg"));
    writeFile(item, "item");

    // Without a trash folder of its own, the volume's items cannot be trashed.
    EXPECT_FALSE(tarvel::canMoveToTrash(item));
    QStringList trashed;
    EXPECT_FALSE(tarvel::moveToTrash({item}, trashed));
    EXPECT_EQ(trashed, QStringList(QString()));
    EXPECT_EQ(readFile(item), QByteArray("item"));

    ASSERT_TRUE(QDir().mkdir(volumeTrash));
    struct Cleanup
    {
        QString path;
        ~Cleanup() { tarvel::rmdir(path); }
    } cleanup{volumeTrash};
    EXPECT_EQ(tarvel::trashLocation(item), volumeTrash);
    ASSERT_TRUE(tarvel::moveToTrash({item}, trashed));
    EXPECT_EQ(trashed, QStringList(volumeTrash + QStringLiteral("/files/item.jpg")));
    EXPECT_TRUE(QFileInfo::exists(volumeTrash + QStringLiteral("/info/item.jpg.trashinfo")));
    EXPECT_FALSE(QFileInfo::exists(m_trash));
    ASSERT_TRUE(tarvel::removeFromTrash({item}, trashed));
    EXPECT_EQ(readFile(item), QByteArray("item"));
}

namespace {

// Every entry under `root` (hidden ones too), by relative path: a file's
// content, "<folder>" for a folder. Info files name their original path and
// date: the root is cut out of the path, the date left as a placeholder.
QMap<QString, QByteArray> trashTreeOf(const QString& root)
{
    const QByteArray encodedRoot = QFile::encodeName(root).toPercentEncoding("/");
    const QRegularExpression date(QStringLiteral("DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$"));
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size());
        if (it.fileInfo().isDir()) {
            tree.insert(relative, "<folder>");
            continue;
        }
        QByteArray content = readFile(path);
        if (path.endsWith(QLatin1String(".trashinfo"))) {
            content.replace(encodedRoot, "ROOT");
            content = QString::fromLatin1(content).replace(date, QStringLiteral("DeletionDate=DATE\n")).toLatin1();
        }
        tree.insert(relative, content);
    }
    return tree;
}

// One random layout: items of few names in a few folders (so names clash in
// the trash), folders among them, a trash already holding some of those
// names (a file without its info entry, a stale info entry, both), missing
// and repeated paths, and an item whose name leaves no room for its info
// entry's name, so it cannot be trashed.
struct TrashScenario
{
    QStringList paths; // relative to the world's root
    QStringList taken; // trash entries made beforehand, relative to the trash
};

// 250 bytes fit a folder entry; with ".trashinfo" after them they do not.
const QString kUntrashableName = QString(246, QLatin1Char('x')) + QStringLiteral(".jpg");

TrashScenario randomTrashScenario(std::mt19937& random)
{
    const QStringList names = {QStringLiteral("IMG.jpg"), QStringLiteral("IMG.JPG"), QStringLiteral("a.tar.gz"),
                               QStringLiteral("README"), QStringLiteral(".hidden"), QStringLiteral("IMG.1.jpg")};
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    TrashScenario scenario;
    const int count = 5 + pick(20);
    for (int i = 0; i < count; ++i) {
        const int kind = pick(10);
        const QString name = names.at(pick(names.size()));
        if (kind == 0 && !scenario.paths.isEmpty())
            scenario.paths.append(scenario.paths.at(pick(scenario.paths.size())));
        else if (kind == 1)
            scenario.paths.append(QStringLiteral("src/missing/") + name);
        else if (kind == 2)
            scenario.paths.append(QStringLiteral("src/album%1").arg(pick(3)));
        else
            scenario.paths.append(QStringLiteral("src/f%1/").arg(pick(4)) + name);
    }
    for (int i = pick(5); i > 0; --i) {
        const QString name = names.at(pick(names.size()));
        const int kind = pick(3);
        if (kind != 1)
            scenario.taken.append(QStringLiteral("files/") + name);
        if (kind != 0)
            scenario.taken.append(QStringLiteral("info/") + name + QStringLiteral(".trashinfo"));
    }
    if (pick(2) == 0)
        scenario.paths.insert(pick(scenario.paths.size() + 1), QStringLiteral("src/f0/") + kUntrashableName);
    return scenario;
}

// A world of its own for one way of trashing the scenario: its files, its
// home trash. The process's trash points at it while it lives.
struct TrashWorld
{
    TrashWorld(const QString& root, const TrashScenario& scenario) : root(root + QLatin1Char('/'))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(this->root + QStringLiteral("data")));
        const QString trash = this->root + QStringLiteral("data/Trash/");
        for (const QString& entry : scenario.taken) {
            QDir().mkpath(QFileInfo(trash + entry).path());
            if (!QFileInfo::exists(trash + entry))
                writeFile(trash + entry, "taken");
        }
        int serial = 0;
        for (const QString& path : scenario.paths) {
            const QString at = this->root + path;
            if (path.contains(QLatin1String("/missing/")) || QFileInfo::exists(at))
                continue;
            if (path.contains(QLatin1String("/album"))) {
                QDir().mkpath(at + QStringLiteral("/inner"));
                writeFile(at + QStringLiteral("/inner/a.jpg"), QByteArray::number(++serial));
            } else {
                QDir().mkpath(QFileInfo(at).path());
                writeFile(at, QByteArray::number(++serial));
            }
        }
        for (const QString& path : scenario.paths)
            absolute.append(this->root + path);
    }
    void use() const { qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("data"))); }
    // The trashed list with the root cut out, comparable across worlds.
    QStringList relative(const QStringList& trashed) const
    {
        QStringList out;
        for (const QString& path : trashed)
            out.append(path.startsWith(root) ? path.mid(root.size()) : path);
        return out;
    }

    QString root;
    QStringList absolute;
};

} // namespace

// Many items moved in one call end exactly as when moved one call each: the
// same names in the trash, the same info entries, the same failures; and
// putting them back in one call leaves what one call each leaves.
TEST_F(TrashTest, OneCallForManyItemsMatchesOneCallEach)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const TrashScenario scenario = randomTrashScenario(random);
        TrashWorld together(m_dir.filePath(QStringLiteral("s%1/together").arg(seed)), scenario);
        TrashWorld apart(m_dir.filePath(QStringLiteral("s%1/apart").arg(seed)), scenario);

        together.use();
        QStringList trashedTogether;
        const bool movedTogether = tarvel::moveToTrash(together.absolute, trashedTogether);
        apart.use();
        QStringList trashedApart;
        bool movedApart = true;
        for (const QString& path : apart.absolute) {
            // Every item there goes, to where a look-up of the free names
            // says it goes; only a missing one and the long name fail.
            const bool movable = tarvel::entryExists(path) && !path.endsWith(kUntrashableName);
            const QString expected = tarvel::trashPath(path);
            QStringList one;
            movedApart = tarvel::moveToTrash({path}, one) && movedApart;
            ASSERT_EQ(one.size(), 1);
            EXPECT_EQ(one.first(), movable ? expected : QString()) << path.toStdString();
            trashedApart.append(one.first());
        }
        EXPECT_EQ(movedTogether, movedApart);
        EXPECT_EQ(together.relative(trashedTogether), apart.relative(trashedApart));
        EXPECT_EQ(trashTreeOf(together.root), trashTreeOf(apart.root));
        // Something new stands where the first moved item was: neither way
        // replaces it.
        const int first = int(std::find_if(trashedTogether.cbegin(), trashedTogether.cend(),
                                           [](const QString& t) { return !t.isEmpty(); })
                              - trashedTogether.cbegin());
        if (first < trashedTogether.size() && QFileInfo(trashedTogether.at(first)).isFile()) {
            writeFile(together.absolute.at(first), "newer");
            writeFile(apart.absolute.at(first), "newer");
        }

        together.use();
        const bool backTogether = tarvel::removeFromTrash(together.absolute, trashedTogether);
        apart.use();
        bool backApart = true;
        for (int i = 0; i < apart.absolute.size(); ++i)
            backApart = tarvel::removeFromTrash({apart.absolute.at(i)}, {trashedApart.at(i)}) && backApart;
        EXPECT_EQ(backTogether, backApart);
        EXPECT_EQ(trashTreeOf(together.root), trashTreeOf(apart.root));
    }
}

// Two steps, so the places can be noted before anything moves: the claims
// hold the names (two items of one name get two places, each with its info
// file), and a pass stopped midway leaves the rest where they are and gives
// up their places.
TEST_F(TrashTest, ClaimedPlacesHoldTheirNamesAndAStoppedPassGivesUpTheRest)
{
    const QStringList paths = {
        makeFile(QStringLiteral("one"), QStringLiteral("shot.jpg"), "1"),
        makeFile(QStringLiteral("two"), QStringLiteral("shot.jpg"), "2"),
        makeFile(QStringLiteral("one"), QStringLiteral("shot.xmp"), "x"),
    };
    const QStringList places = tarvel::claimTrashPlaces(paths);
    ASSERT_EQ(places.size(), 3);
    EXPECT_EQ(places.at(0), m_trash + QStringLiteral("/files/shot.jpg"));
    EXPECT_EQ(places.at(1), m_trash + QStringLiteral("/files/shot.1.jpg"));
    EXPECT_EQ(places.at(2), m_trash + QStringLiteral("/files/shot.xmp"));
    const auto infoOf = [this](const QString& place) {
        return m_trash + QStringLiteral("/info/") + QFileInfo(place).fileName() + QStringLiteral(".trashinfo");
    };
    for (const QString& place : places) {
        EXPECT_TRUE(QFileInfo::exists(infoOf(place))) << place.toStdString();
        EXPECT_FALSE(QFileInfo::exists(place)) << place.toStdString();
    }
    // A third claim on the name takes the next free one.
    const QString other = makeFile(QStringLiteral("three"), QStringLiteral("shot.jpg"), "3");
    EXPECT_EQ(tarvel::claimTrashPlaces({other}), QStringList{m_trash + QStringLiteral("/files/shot.2.jpg")});

    QStringList trashed;
    EXPECT_FALSE(tarvel::moveToClaimedPlaces(paths, places, trashed, [](int index) { return index < 2; }));
    EXPECT_EQ(trashed, (QStringList{places.at(0), places.at(1)}));
    EXPECT_EQ(readFile(places.at(0)), QByteArray("1"));
    EXPECT_EQ(readFile(places.at(1)), QByteArray("2"));
    EXPECT_TRUE(QFileInfo::exists(infoOf(places.at(1))));
    EXPECT_TRUE(QFileInfo::exists(paths.at(2)));
    EXPECT_FALSE(QFileInfo::exists(infoOf(places.at(2))));
    // A place that holds its item keeps its info file when given up.
    tarvel::releaseTrashPlace(places.at(0));
    EXPECT_TRUE(QFileInfo::exists(infoOf(places.at(0))));
    EXPECT_TRUE(tarvel::removeFromTrash({paths.at(0), paths.at(1)}, trashed));
    EXPECT_EQ(readFile(paths.at(1)), QByteArray("2"));
}
