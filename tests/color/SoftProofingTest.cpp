// The soft-proofing profile list: its file, cleaning and relocation of
// paths, and the preference it guards.
#include "color/SoftProofingData.h"

#include "core/state/Globals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

class SoftProofing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path(QStringLiteral("config")));
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("user"))));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("support/Profiles"))));
        globals->userHome = BString(path(QStringLiteral("user")));
        globals->systemHome = BString(path(QStringLiteral("support")));
    }
    void TearDown() override
    {
        globals = nullptr;
        m_globals.reset();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // An (empty) profile file at `name` below the test folder.
    QString touch(const QString& name)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QFileInfo(file).absoluteFilePath();
    }
    static QList<SoftProofingData*> entries(const QStringList& paths)
    {
        QList<SoftProofingData*> list;
        for (const QString& p : paths)
            list << new SoftProofingData(p);
        return list;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
};

} // namespace

TEST_F(SoftProofing, NoListFileStartsEmptyAndSwitchesOff)
{
    globals->setSoftProofingProfile(BString(touch(QStringLiteral("a.icc"))));
    globals->setUseSoftProofing(true);
    SoftProofingDataController controller;
    EXPECT_EQ(controller.count(), 0);
    EXPECT_FALSE(controller.containsProfile(globals->softProofingProfile.toQString()));
    EXPECT_TRUE(globals->softProofingProfile.isEmpty());
    EXPECT_FALSE(globals->useSoftProofing);
    EXPECT_FALSE(globals->settings.value(QStringLiteral("/Preferences/Display/useSoftProofing")).toBool());
}

TEST_F(SoftProofing, PathsAreCleanedLookedUpAndWrittenInOrder)
{
    SoftProofingDataController controller;
    QList<SoftProofingData*> list = entries({"/a/b/../c.icc", "/x/y.icm", "/x/y.icm"});
    list.insert(1, nullptr);
    controller.addData(&list);
    EXPECT_EQ(controller.profileList(), QStringList({"/a/c.icc", "/x/y.icm", "/x/y.icm"}));
    struct Case {
        const char* path;
        int index; // -1: not found
    };
    const Case cases[] = {{"/a/./c.icc", 0}, {"/a/c.icc", 0}, {"/x/y.icm", 1}, {"/A/c.icc", -1}, {"", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(controller.containsProfile(QLatin1String(c.path)), c.index >= 0) << c.path;
        EXPECT_EQ(controller.findProfile(QLatin1String(c.path)), controller.getData(c.index)) << c.path;
    }
    EXPECT_EQ(controller.getData(-1), nullptr);
    EXPECT_EQ(controller.getData(controller.count()), nullptr);
    EXPECT_EQ(controller.getData(0)->profileFileName(), QStringLiteral("c.icc"));

    // One element per entry, the path as attribute, no object name.
    QFile file(SoftProofingDataController::listFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(&file));
    const QDomNodeList nodes = document.documentElement().elementsByTagName(QStringLiteral("SoftProofingData"));
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes.at(0).toElement().attribute(QStringLiteral("profileFullPath")), QStringLiteral("/a/c.icc"));
    EXPECT_FALSE(nodes.at(0).toElement().hasAttribute(QStringLiteral("objectName")));
}

TEST_F(SoftProofing, LoadKeepsFoundProfilesAndRelocatesMovedOnes)
{
    const QString kept = touch(QStringLiteral("kept.icc"));
    const QString moved = touch(QStringLiteral("support/Profiles/moved.icc"));
    {
        SoftProofingDataController writer;
        QList<SoftProofingData*> list =
            entries({kept, path(QStringLiteral("gone/moved.icc")), path(QStringLiteral("gone/lost.icc"))});
        writer.addData(&list);
    }
    globals->setSoftProofingProfile(BString(moved));
    globals->setUseSoftProofing(true);
    SoftProofingDataController controller;
    EXPECT_EQ(controller.profileList(), QStringList({kept, moved}));
    // The chosen profile is in the list: the preference stays.
    EXPECT_EQ(globals->softProofingProfile.toQString(), moved);
    EXPECT_TRUE(globals->useSoftProofing);

    // An unreadable list file: logged, empty.
    QFile file(SoftProofingDataController::listFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<not xml");
    file.close();
    EXPECT_FALSE(controller.load());
    EXPECT_EQ(controller.count(), 0);
}

TEST_F(SoftProofing, FailedSaveKeepsTheList)
{
    SoftProofingDataController controller;
    QList<SoftProofingData*> list = entries({"/p/one.icc", "/p/two.icc"});
    controller.addData(&list);
    // A user folder below a file: the list file cannot be written.
    globals->userHome = BString(touch(QStringLiteral("plain")) + QStringLiteral("/user"));
    EXPECT_FALSE(controller.save());
    EXPECT_EQ(controller.profileList(), QStringList({"/p/one.icc", "/p/two.icc"}));
    QList<SoftProofingData*> next = entries({"/p/three.icc"});
    controller.addData(&next);
    EXPECT_EQ(controller.profileList(), QStringList({"/p/three.icc"}));
}
