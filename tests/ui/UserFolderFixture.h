// The command tests' catalogs with a temporary user folder and preferences,
// an empty command hub, and a selection list standing for the top browser's
// (with its thumbnails-only mode), reached through the hooks the commands
// read. Tests of what the user keeps in his folder (presets, keywords)
// start from here.
#pragma once

#include "BulkFixture.h"

#include "commands/selection/SelectionList.h"

#include <QByteArray>
#include <QTemporaryDir>

namespace uitest {

class UserFolderFixture : public commandstest::BulkFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    QTemporaryDir m_config;
    SelectionList m_selection;
    bool m_thumbnailsOnly = false;

private:
    bool m_hadDataHome = false;
    QByteArray m_oldDataHome;
};

} // namespace uitest
