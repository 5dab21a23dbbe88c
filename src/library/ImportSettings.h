// How the files of one import reach a catalog: the settings a copy output
// hands to the import of the files it copied. A plain value record; the
// import job's full settings and their text form are built with the import.
#pragma once

#include <QString>

struct ImportSettings {
    // 0 move into the library folder, 1 copy there, 2 add in place.
    int MoveCopy = 1;
    // Display text of the target catalog's location.
    QString LibraryLoc;
    // Row id of the container receiving the import (1: a catalog's root).
    quint64 LibraryID = 0;
    // The target catalog's identifier, as UUID text.
    QString LibraryUuid;
    // 0 keep the imported folders, 1 flat, 2 one folder named by the template.
    int Organize = 0;
    QString FolderTemplate;
    // The job name the rename tokens may use.
    QString JobName;
};
