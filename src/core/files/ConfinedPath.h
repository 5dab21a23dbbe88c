// Joins a destination folder and a name made from outside input (a folder
// template filled with metadata, a file name read back from a page) so that
// the result can never leave the destination.
#pragma once

#include <QString>

namespace tarvel {

// `destination` + "/" + `relative`, cleaned, when the result lies inside
// `destination` (or is the destination itself) also after the symbolic links
// of its existing part are followed; otherwise the empty text and a log line.
// An absolute `relative` or an empty `destination` is refused.
QString joinInside(const QString& destination, const QString& relative);

// The same check for several names below one destination: the destination's
// own links are resolved once, and a joined path costs one status call per
// component below it (plus the full resolution when one of them is a link).
class ConfinedFolder
{
public:
    explicit ConfinedFolder(const QString& destination);
    QString join(const QString& relative) const;

private:
    QString m_destination;
    QString m_folder;
    QString m_resolvedFolder;
};

} // namespace tarvel
