#include "ProgramPipes.h"

#include "color/WorkingSpaceProfiles.h"
#include "core/state/Globals.h"
#include "library/ProgramStages.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/PipeStages.h"

#include <QDir>
#include <gtest/gtest.h>

namespace programpipes {

namespace {

// Whether the pipeline holds a pass-through stand-in for a stage that has a
// creator by now.
bool holdsStandInsForRegisteredStages(const ImagePipeline& pipeline)
{
    for (PipeFilter* filter : pipeline.filters()) {
        if (dynamic_cast<PassThroughFilter*>(filter) && PipeStages::global().contains(filter->name()))
            return true;
    }
    return false;
}

} // namespace

QPair<BString, BString> prepare(const QString& root)
{
    registerProgramStages();
    // The pipes are built once, on first use: a suite that ran earlier
    // without the program's stages leaves pipes of pass-through stand-ins,
    // which would render every stage as a copy of its input.
    if (holdsStandInsForRegisteredStages(*Pipe::instance()->pipeline())
        || holdsStandInsForRegisteredStages(*PostPipe::instance())
        || holdsStandInsForRegisteredStages(*SimpleJpegPipe::instance()))
        Pipe::discardInstances();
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
