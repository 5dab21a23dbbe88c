#include "cameras/SamsungReader.h"

#include <QCoreApplication>

const BString SamsungReader::s_extension(".SRW");
const BString SamsungReader::s_extension1("NONE");
const BString SamsungReader::s_maker("SAMSUNG");
const BString SamsungReader::s_filefilter(QT_TRANSLATE_NOOP("QObject", "Samsung SRW files ( *.srw *.SRW )"));
const BString SamsungReader::s_qualName("SamsungReader");

bool SamsungReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".SRW"});
}

bool SamsungReader::handlesFile(const BString& path, const BString&, const BString&)
{
    return fileMaker(path) == FileMaker::Samsung;
}

bool SamsungReader::loadFileExif(ExifList& list)
{
    return loadTifferExif(list, 0, "SamsungReader");
}
