#include "UserFolderFixture.h"

#include "SettingsTestSupport.h"

#include "commands/selection/ActOnVersions.h"
#include "commands/selection/Commander.h"
#include "core/base/BString.h"
#include "core/state/Globals.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace uitest {

void UserFolderFixture::SetUp()
{
    ASSERT_TRUE(m_config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.filePath(QStringLiteral("config")));
    QStandardPaths::setTestModeEnabled(true);
    m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("data"))));
    BulkFixture::SetUp();
    settingstest::ensureEnvironment();
    globals->userHome = BString(m_config.filePath(QStringLiteral("user")));
    Commander::instance()->clear();
    ActOnVersions::Hooks hooks;
    hooks.topSelection = [this] { return &m_selection; };
    hooks.thumbnailsOnly = [this] { return m_thumbnailsOnly; };
    ActOnVersions::installHooks(hooks);
}

void UserFolderFixture::TearDown()
{
    ActOnVersions::installHooks({});
    Commander::instance()->clear();
    Commander::instance()->setHotness(VersionPtr());
    BulkFixture::TearDown();
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
    QStandardPaths::setTestModeEnabled(false);
}

} // namespace uitest
