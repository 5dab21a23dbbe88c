// The profiles the program installs in its support folder's "Profiles":
// the 14 working spaces, the pipe's linear working space, the Lab profile and
// the default monitor profile. They are made at build time from published
// primaries, white points and tone curves.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class WorkingSpaceProfiles
{
public:
    // Writes every profile into `folder` (created when missing); false when
    // one cannot be made or written.
    static bool write(const QString& folder);
    // The file names write() produces.
    static QStringList fileNames();
    // The bytes write() puts into the file of that name; empty for a name
    // that is not one of these profiles.
    static QByteArray profileData(const QString& fileName);
};
