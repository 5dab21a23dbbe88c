// Master files moved with their buddies between temporary folders: the
// question answered by a fake, pauses recorded instead of slept, renames
// failed on purpose through the file-operations seam.
#include "../FileMoveFakes.h"

#include "commands/catalog/CopyMoveDBCommand.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class BuddyFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_source = m_dir.path() + QStringLiteral("/from");
        m_target = m_dir.path() + QStringLiteral("/to");
        QDir().mkpath(m_source);
        QDir().mkpath(m_target);
        CopyMoveDBCommand::Environment environment;
        environment.files = &m_files;
        environment.sleep = [this](int ms) { m_slept += ms; };
        CopyMoveDBCommand::setEnvironment(environment);
    }
    void TearDown() override { CopyMoveDBCommand::setEnvironment(CopyMoveDBCommand::Environment()); }

    static void touch(const QString& folder, const QStringList& names)
    {
        for (const QString& name : names) {
            QFile file(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
        }
    }
    static QSet<QString> list(const QString& folder)
    {
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        return QSet<QString>(names.begin(), names.end());
    }
    // Moves `master` into `into`; the returned target's file name.
    QString move(const QString& master, const QString& into, int* result, bool* moved = nullptr)
    {
        BString source(m_source + QLatin1Char('/') + master);
        BString target(into + QLatin1Char('/') + master);
        CopyMoveDBCommand::GroupMove group;
        group.isMaster = [this](const QString& path) { return m_masters.contains(QFileInfo(path).fileName()); };
        *result = CopyMoveDBCommand::CopySimilarFiles(source, target, &group);
        if (moved)
            *moved = group.masterMoved;
        m_moved = group.moved;
        return QFileInfo(target.toQString()).fileName();
    }

    QTemporaryDir m_dir;
    QString m_source;
    QString m_target;
    FailingRenames m_files;
    int m_slept = 0;
    AnsweringPrompt m_prompt;
    QStringList& m_questions = m_prompt.questions;
    QList<UserPrompt::FileAnswer>& m_answers = m_prompt.answers;
    QSet<QString> m_masters;
    QList<QPair<QString, QString>> m_moved;
};

using Names = QSet<QString>;

TEST_F(BuddyFilesTest, GroupsAndNumbers)
{
    struct Case {
        const char* name;
        QStringList sourceFiles;
        QStringList targetFiles;
        QString master;
        Names leftInSource;
        Names inTarget;
        QString arrivedAs;
    };
    const QList<Case> cases{
        {"alone", {"IMG_0001.CR2"}, {}, "IMG_0001.CR2", {}, {"IMG_0001.CR2"}, "IMG_0001.CR2"},
        {"buddies keep their case",
         {"IMG_0001.CR2", "IMG_0001.CR2.xmp", "img_0001.THM", "IMG_0001.wav", "IMG_00010.CR2", "IMG_0001-2.jpg",
          "IMG_0001", ".IMG_0001.xmp"},
         {},
         "IMG_0001.CR2",
         {"IMG_00010.CR2", "IMG_0001-2.jpg", "IMG_0001", ".IMG_0001.xmp"},
         {"IMG_0001.CR2", "IMG_0001.CR2.xmp", "img_0001.THM", "IMG_0001.wav"},
         "IMG_0001.CR2"},
        {"one clash numbers the group", {"IMG_0001.CR2", "IMG_0001.xmp"}, {"IMG_0001.xmp"}, "IMG_0001.CR2", {},
         {"IMG_0001.xmp", "IMG_0001(1).CR2", "IMG_0001(1).xmp"}, "IMG_0001(1).CR2"},
        {"an unplanned numbered name is no clash", {"IMG_0001.CR2", "IMG_0001.THM"}, {"IMG_0001(1).THM"},
         "IMG_0001.CR2", {}, {"IMG_0001(1).THM", "IMG_0001.CR2", "IMG_0001.THM"}, "IMG_0001.CR2"},
        {"spaces", {"My Photo.CR2", "My Photo.xmp", "My Photo.CR2.xmp", "Photo.jpg"}, {}, "My Photo.CR2",
         {"Photo.jpg"}, {"My Photo.CR2", "My Photo.xmp", "My Photo.CR2.xmp"}, "My Photo.CR2"},
        {"number before the first dot", {"photo.final.jpg"}, {"photo.final.jpg"}, "photo.final.jpg", {},
         {"photo.final.jpg", "photo(1).final.jpg"}, "photo(1).final.jpg"},
        // The JPEG twin of a RAW is a master of its own, not a buddy.
        {"twin master stays", {"IMG_0001.CR2", "IMG_0001.JPG", "IMG_0001.xmp"}, {}, "IMG_0001.CR2",
         {"IMG_0001.JPG"}, {"IMG_0001.CR2", "IMG_0001.xmp"}, "IMG_0001.CR2"},
    };
    m_masters = {QStringLiteral("IMG_0001.JPG")};
    for (const Case& c : cases) {
        for (const QString& folder : {m_source, m_target})
            for (const QString& file : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(folder + QLatin1Char('/') + file);
        touch(m_source, c.sourceFiles);
        touch(m_target, c.targetFiles);
        int result = -1;
        bool moved = false;
        EXPECT_EQ(move(c.master, m_target, &result, &moved), c.arrivedAs) << c.name;
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_TRUE(moved) << c.name;
        EXPECT_EQ(list(m_source), c.leftInSource) << c.name;
        EXPECT_EQ(list(m_target), c.inTarget) << c.name;
    }
    EXPECT_TRUE(m_questions.isEmpty());
}

TEST_F(BuddyFilesTest, SameFolderMovesToNumberedNames)
{
    touch(m_source, {"IMG_0001.CR2", "IMG_0001.xmp"});
    int result = -1;
    EXPECT_EQ(move(QStringLiteral("IMG_0001.CR2"), m_source, &result), QStringLiteral("IMG_0001(1).CR2"));
    EXPECT_EQ(list(m_source), (Names{"IMG_0001(1).CR2", "IMG_0001(1).xmp"}));
}

// A file that appeared at the planned name after the check is never
// replaced: the rename fails and the question follows.
TEST_F(BuddyFilesTest, TheRenameNeverReplacesAFile)
{
    touch(m_target, {"a.jpg"});
    touch(m_source, {"b.jpg"});
    CopyMoveDBCommand::FileOperations files;
    EXPECT_FALSE(files.rename(m_source + QStringLiteral("/b.jpg"), m_target + QStringLiteral("/a.jpg")));
    QFile kept(m_target + QStringLiteral("/a.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("a.jpg"));
    EXPECT_TRUE(QFile::exists(m_source + QStringLiteral("/b.jpg")));
    EXPECT_TRUE(files.rename(m_source + QStringLiteral("/b.jpg"), m_target + QStringLiteral("/b.jpg")));
    EXPECT_FALSE(files.rename(m_source + QStringLiteral("/gone.jpg"), m_target + QStringLiteral("/gone.jpg")));
}

// Moves of one batch share the folder listings: a file an earlier group
// took is no member of a later one.
TEST_F(BuddyFilesTest, ABatchListsTheFolderOnceAndFollowsItsMoves)
{
    touch(m_source, {"IMG_0001.CR2", "IMG_0001.CR2.xmp", "IMG_0001.CR2.jpg"});
    m_masters = {QStringLiteral("IMG_0001.CR2.jpg")};
    CopyMoveDBCommand::FolderListings listings;
    for (const QString& master : {QStringLiteral("IMG_0001.CR2"), QStringLiteral("IMG_0001.CR2.jpg")}) {
        BString source(m_source + QLatin1Char('/') + master);
        BString target(m_target + QLatin1Char('/') + master);
        CopyMoveDBCommand::GroupMove group;
        group.listings = &listings;
        group.isMaster = [this](const QString& path) { return m_masters.contains(QFileInfo(path).fileName()); };
        EXPECT_EQ(CopyMoveDBCommand::CopySimilarFiles(source, target, &group), 0);
        EXPECT_TRUE(group.masterMoved);
    }
    EXPECT_TRUE(m_questions.isEmpty());
    EXPECT_EQ(m_slept, 0);
    EXPECT_EQ(list(m_target), (Names{"IMG_0001.CR2", "IMG_0001.CR2.xmp", "IMG_0001.CR2.jpg"}));
    EXPECT_EQ(listings.names(m_target).size(), 3) << "a folder listed after the moves reads them";
}

// The exact names come back, numbered arrivals included; a file that will
// not go back is asked about and, given up, stays where it is.
TEST_F(BuddyFilesTest, MoveBackPutsEveryFileBackUnderItsOwnName)
{
    touch(m_source, {"IMG_0001.CR2", "IMG_0001.xmp"});
    touch(m_target, {"IMG_0001.xmp"});
    int result = -1;
    EXPECT_EQ(move(QStringLiteral("IMG_0001.CR2"), m_target, &result), QStringLiteral("IMG_0001(1).CR2"));
    ASSERT_EQ(m_moved.size(), 2);
    m_files.remaining[QStringLiteral("IMG_0001(1).xmp")] = 1;
    CopyMoveDBCommand::MoveBack(m_moved);
    EXPECT_EQ(list(m_source), (Names{"IMG_0001.CR2", "IMG_0001.xmp"}));
    EXPECT_EQ(list(m_target), (Names{"IMG_0001.xmp"}));
    EXPECT_TRUE(m_questions.isEmpty());
    EXPECT_EQ(m_slept, 1000);

    EXPECT_EQ(move(QStringLiteral("IMG_0001.CR2"), m_target, &result), QStringLiteral("IMG_0001(1).CR2"));
    m_files.remaining[QStringLiteral("IMG_0001(1).CR2")] = 1000;
    m_answers = {UserPrompt::Abort};
    CopyMoveDBCommand::MoveBack(m_moved);
    EXPECT_EQ(m_questions.size(), 1);
    EXPECT_EQ(list(m_source), (Names{"IMG_0001.xmp"}));
    EXPECT_EQ(list(m_target), (Names{"IMG_0001.xmp", "IMG_0001(1).CR2"}));
}

TEST_F(BuddyFilesTest, AnswersDecideForTheFileThatWillNotMove)
{
    touch(m_source, {"IMG_0001.CR2", "IMG_0001.CR2.xmp", "IMG_0001.THM"});
    // Abort on a buddy: the others still move, the result is Abort.
    m_files.remaining[QStringLiteral("IMG_0001.CR2.xmp")] = 1000;
    m_answers = {UserPrompt::Abort};
    int result = -1;
    bool moved = false;
    EXPECT_EQ(move(QStringLiteral("IMG_0001.CR2"), m_target, &result, &moved), QStringLiteral("IMG_0001.CR2"));
    EXPECT_EQ(result, int(QMessageBox::Abort));
    EXPECT_TRUE(moved);
    EXPECT_EQ(list(m_source), (Names{"IMG_0001.CR2.xmp"}));
    EXPECT_EQ(m_slept, 10 * 1000);
    ASSERT_EQ(m_questions.size(), 1);
    EXPECT_TRUE(m_questions.first().startsWith(QStringLiteral("Unable to move or rename file.|Cannot Rename or Move "
                                                              "the following file:\nFrom: ")));
    EXPECT_TRUE(m_questions.first().endsWith(
        QStringLiteral("\n\n** Cancelling or ignoring this error might result in the loss of master files. **")));

    // Ignore on the master itself: the buddy moves, the target is left as
    // it came, nothing reports Abort. Retry first gives a second series.
    for (const QString& file : QDir(m_target).entryList(QDir::Files))
        QFile::rename(m_target + QLatin1Char('/') + file, m_source + QLatin1Char('/') + file);
    m_files.remaining.clear();
    m_files.remaining[QStringLiteral("IMG_0001.CR2")] = 1000;
    m_questions.clear();
    m_slept = 0;
    m_answers = {UserPrompt::Retry, UserPrompt::Ignore};
    BString source(m_source + QStringLiteral("/IMG_0001.CR2"));
    const QString wanted = m_target + QStringLiteral("/IMG_0001.CR2");
    BString target(wanted);
    CopyMoveDBCommand::GroupMove group;
    result = CopyMoveDBCommand::CopySimilarFiles(source, target, &group);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(group.masterMoved);
    ASSERT_EQ(group.moved.size(), 2);
    EXPECT_EQ(QFileInfo(group.moved[0].second).fileName(), QStringLiteral("IMG_0001.CR2.xmp"));
    EXPECT_EQ(target.toQString(), wanted);
    EXPECT_EQ(m_questions.size(), 2);
    EXPECT_EQ(m_slept, 20 * 1000);
    EXPECT_EQ(list(m_source), (Names{"IMG_0001.CR2"}));

    // A rename that succeeds within its series asks nothing.
    m_files.remaining.clear();
    m_files.remaining[QStringLiteral("IMG_0001.CR2")] = 3;
    m_questions.clear();
    EXPECT_EQ(move(QStringLiteral("IMG_0001.CR2"), m_target, &result, &moved), QStringLiteral("IMG_0001.CR2"));
    EXPECT_TRUE(moved);
    EXPECT_TRUE(m_questions.isEmpty());
}

} // namespace
