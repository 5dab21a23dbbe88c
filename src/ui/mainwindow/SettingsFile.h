// One tool form the tools panel registers while it scans its form folders;
// the main window's tool toggles read the list of them.
#pragma once

#include <QString>
#include <QStringList>

struct SettingsFile
{
    QString folder;   // as the scan names it (subfolders end in "/")
    QString formPath; // the ".ui" file
    // The base name up to its first "_" (all of it without one): the name
    // the panel is found by.
    QString toolName;
    QStringList extraNames;
    int large = 0; // set by the tools panel from the file name
    QString baseName;
};
