// The viewer tests' state: catalogued versions rendered through the
// program's pipes, a state object of their own, and zoom that happens at
// once unless a test drives the animation.
#pragma once

#include "ProgramPipes.h"
#include "TaskTestSupport.h"
#include "VersionFixture.h"

#include "core/state/Globals.h"
#include "tasks/requests/SettingsRequestor.h"

#include <QSettings>
#include <QStandardPaths>

#include <memory>

class ViewerFixture : public VersionFixture
{
protected:
    void SetUp() override
    {
        tasktest::drainNotifications();
        SettingsRequestor::instance()->timer()->stop();
        VersionFixture::SetUp();
        QStandardPaths::setTestModeEnabled(true);
        // The preferences (the tool bar's last cursor mode among them) stay
        // in the test's own folder, never the user's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->settings.setValue(QStringLiteral("/Preferences/Display/doImageViewZoomAnimation"), false);
        m_homes = programpipes::prepare(m_dir.path());
    }
    // Subclasses drop their viewer items first.
    void TearDown() override
    {
        tasktest::drainNotifications();
        programpipes::restore(m_homes);
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        VersionFixture::TearDown();
    }

    std::unique_ptr<Globals> m_globals;
    QPair<BString, BString> m_homes;
};
