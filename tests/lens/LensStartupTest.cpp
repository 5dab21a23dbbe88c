// The late-initialisation step of the lens database: with the shipped
// folder, without it, and what the global state does with the database.
#include "LensTestSupport.h"
#include "common/TestSupport.h"

#include "core/state/Globals.h"
#include "lens/LensStartup.h"

#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

using lenstest::LogCapture;

namespace {

class LensStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QStandardPaths::setTestModeEnabled(true);
        m_globals = std::make_unique<Globals>();
    }
    void TearDown() override
    {
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
    }

    void install()
    {
        installLensDatabase(*m_globals, [this](const BString& text, int milliseconds) {
            m_messages << QStringLiteral("%1 %2").arg(text.toQString()).arg(milliseconds);
        });
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
    QStringList m_messages;
};

} // namespace

TEST_F(LensStartupTest, ShippedFolderGivesADatabase)
{
    m_globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
    install();
    ASSERT_NE(m_globals->lensDB, nullptr);
    EXPECT_TRUE(m_messages.isEmpty());
    // The source tree ships an index that names no file: the database is empty.
    EXPECT_TRUE(m_globals->lensDB->cameras().empty());
    EXPECT_TRUE(m_globals->lensDB->lenses().empty());
    EXPECT_EQ(m_globals->lensDB->exifMap().size(), 554);
}

TEST_F(LensStartupTest, FixtureFolderIsLoaded)
{
    const QString home = m_dir.filePath(QStringLiteral("share"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Profiles/LensProfiles")));
    lenstest::copyFolder(lenstest::fixtureFolder(), home + QStringLiteral("/Profiles/LensProfiles"), false);
    m_globals->systemHome = home;
    install();
    ASSERT_NE(m_globals->lensDB, nullptr);
    EXPECT_EQ(m_globals->lensDB->cameras().count("Canon SLREOS 5D"), 1u);
}

TEST_F(LensStartupTest, MissingFolderLeavesNoDatabaseAndSaysSoOnce)
{
    m_globals->systemHome = m_dir.filePath(QStringLiteral("nowhere"));
    LogCapture log;
    install();
    EXPECT_EQ(m_globals->lensDB, nullptr);
    EXPECT_EQ(m_messages, QStringList{"Problems opening lens profiles 4000"});
    const QString folder = m_dir.filePath(QStringLiteral("nowhere/Profiles/LensProfiles/"));
    EXPECT_EQ(log.count(QStringLiteral("\nlateInit() - Couldn't load profile database %1\n").arg(folder)), 1);
    EXPECT_EQ(log.count(QStringLiteral("LensDB - Problems opening %1profile.txt").arg(folder)), 1);
}
