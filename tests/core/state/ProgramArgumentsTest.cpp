#include "core/state/ProgramArguments.h"

#include "../FakeCameraExtensions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class ProgramArgumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"a.CR2", "b.nef", "queue.WORK", "tool.qmzplug", "notes.txt", "-nukefile.DNG"}) {
            QFile file(m_dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.CR2")));
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    FakeCameraExtensions m_cameras;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ProgramArgumentsTest, ParsesSwitchesAndFiles)
{
    struct Case {
        const char* name;
        QStringList arguments;
        bool nuke;
        bool restart;
        bool unsupported;
        QStringList files;
    };
    const QString program = QStringLiteral("/usr/bin/ZandrelPro");
    const Case cases[] = {
        {"nothing", {}, false, false, false, {}},
        {"program only", {program}, false, false, false, {}},
        {"switches anywhere, repeated",
         {program, QStringLiteral("-nuke"), path("a.CR2"), QStringLiteral("-restart"), QStringLiteral("-nuke")},
         true, true, false, {path("a.CR2")}},
        // Switches match exactly; anything else is a file name.
        {"capital switch is a file", {program, QStringLiteral("-NUKE")}, false, false, true, {}},
        {"dash file", {program, path("-nukefile.DNG")}, false, false, false, {path("-nukefile.DNG")}},
        {"missing image is skipped, not unsupported", {program, path("missing.CR2")}, false, false, false, {}},
        {"unsupported file", {program, path("notes.txt"), path("b.nef")}, false, false, true, {path("b.nef")}},
        {"queue and plug-in whatever their case",
         {program, path("queue.WORK"), path("tool.qmzplug")}, false, false, false,
         {path("queue.WORK"), path("tool.qmzplug")}},
        {"folder", {program, path("folder.CR2")}, false, false, true, {}},
    };
    for (const Case& c : cases) {
        const ProgramArguments arguments(c.arguments);
        EXPECT_EQ(arguments.isNuke(), c.nuke) << c.name;
        EXPECT_EQ(arguments.isRestart(), c.restart) << c.name;
        EXPECT_EQ(arguments.hasUnsupportedFile(), c.unsupported) << c.name;
        EXPECT_EQ(arguments.filenamesList(), c.files) << c.name;
    }
}

TEST_F(ProgramArgumentsTest, RelativeNamesBecomeAbsolute)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const ProgramArguments arguments({QStringLiteral("ZandrelPro"), QStringLiteral("a.CR2")});
    QDir::setCurrent(previous);
    EXPECT_EQ(arguments.filenamesList(), QStringList(path("a.CR2")));
}
