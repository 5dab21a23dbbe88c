#include "VersionFixture.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

// The version actions follow the hot version: whether there is one and
// whether its file is there.
class MainWindowVersionTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        ASSERT_TRUE(m_config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QStandardPaths::setTestModeEnabled(true);
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->userHome = m_config.path();
        m_window = std::make_unique<TarvelMainWindow>();
    }
    void TearDown() override
    {
        Commander::instance()->setHotness(VersionPtr());
        m_window.reset();
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        VersionFixture::TearDown();
    }
    // Enabled states of a few members of each family: exposure, white
    // balance, rotation, settings, the menu's ratings (never touched),
    // labels, flags, stacks, XMP, a version action, "Remove Version", then
    // the import and rotation actions and the preset submenu.
    QString states()
    {
        QString text;
        for (int id : {96, 101, 106, 41, 19, 25, 31, 10, 118, 4, 8, 79, 110})
            text += m_window->action(id)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        for (QAction* entry : m_window->tarvelMenuBar()->batchPresetMenu()->actions())
            text += entry->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return text;
    }

    QTemporaryDir m_config;
    std::unique_ptr<Globals> m_globals;
    std::unique_ptr<TarvelMainWindow> m_window;
};

TEST_F(MainWindowVersionTest, FilePresentMissingAndNoVersion)
{
    EXPECT_EQ(states(), QStringLiteral("0000100000" "1" "00" "0"));
    const Version version = readyJpegVersion();
    Commander::instance()->setHotness(version);
    EXPECT_EQ(states(), QStringLiteral("1111111111" "1" "11" "1"));

    // The file went: only "Remove Version" and the plain version actions
    // stay.
    QFile::remove(imagePath(QStringLiteral("photo.jpg")));
    const Master m(version->imageMaster());
    // The master's record of its file is what the window reads.
    m->fileExists = false;
    m_window->setupActions();
    EXPECT_EQ(states(), QStringLiteral("0000100000" "1" "11" "1"));

    Commander::instance()->setHotness(VersionPtr());
    EXPECT_EQ(states(), QStringLiteral("0000100000" "1" "00" "0"));
}

} // namespace
