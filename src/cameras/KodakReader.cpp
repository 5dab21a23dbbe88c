#include "cameras/KodakReader.h"

#include <QCoreApplication>

const BString KodakReader::s_extension(".DCR");
const BString KodakReader::s_extension1("NONE");
const BString KodakReader::s_maker("EASTMAN KODAK COMPANY");
const BString KodakReader::s_filefilter(QT_TRANSLATE_NOOP("QObject", "Kodak DCR files ( *.dcr *.DCR )"));
const BString KodakReader::s_qualName("KodakReader");

bool KodakReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".DCR"});
}

bool KodakReader::handlesFile(const BString& path, const BString&, const BString&)
{
    return fileMaker(path) == FileMaker::Kodak;
}
