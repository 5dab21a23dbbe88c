#include "ProgramPipes.h"

#include "color/WorkingSpaceProfiles.h"
#include "core/state/Globals.h"
#include "library/ProgramStages.h"

#include <QDir>
#include <gtest/gtest.h>

namespace programpipes {

QPair<BString, BString> prepare(const QString& root)
{
    registerProgramStages();
    // Tests with stand-in children may have cleared the slots since.
    installProgramVersionChildren();
    if (!globals) {
        static Globals state;
        globals = &state;
    }
    const QPair<BString, BString> saved{globals->systemHome, globals->userHome};
    globals->systemHome = BString(QDir(root).filePath(QStringLiteral("support")));
    globals->userHome = BString(QDir(root).filePath(QStringLiteral("user")));
    EXPECT_TRUE(WorkingSpaceProfiles::write(QDir(root).filePath(QStringLiteral("support/Profiles"))));
    EXPECT_TRUE(QDir().mkpath(globals->userHome.toQString()));
    return saved;
}

void restore(const QPair<BString, BString>& homes)
{
    globals->systemHome = homes.first;
    globals->userHome = homes.second;
}

QString profilePath(const QString& root, const QString& fileName)
{
    return QDir(root).filePath(QStringLiteral("support/Profiles/") + fileName);
}

} // namespace programpipes
