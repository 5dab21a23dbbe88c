#include "lens/LensStartup.h"

#include "core/state/Globals.h"
#include "lens/LensDB.h"

#include <QCoreApplication>
#include <QDebug>

#include <memory>

void installLensDatabase(Globals& globals, const std::function<void(const BString& text, int milliseconds)>& showMessage)
{
    BString folder = globals.systemHome.toQString() + QStringLiteral("/Profiles/LensProfiles/");
    auto database = std::make_unique<LensDB>();
    if (database->LoadLensProfiles(folder) != 0) {
        qDebug("\nlateInit() - Couldn't load profile database %s\n", qPrintable(folder.toQString()));
        globals.lensDB = nullptr;
        if (showMessage)
            showMessage(QCoreApplication::translate("QObject", "Problems opening lens profiles"), 4000);
        return;
    }
    globals.adopt(globals.lensDB, database.release());
}
