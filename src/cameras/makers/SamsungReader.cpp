#include "cameras/makers/SamsungReader.h"

#include <QCoreApplication>

DEFINE_CAMERA_READER_RECORD(SamsungReader, ".SRW", "NONE", "SAMSUNG",
                            QT_TRANSLATE_NOOP("QObject", "Samsung SRW files ( *.srw *.SRW )"),
                            "SamsungReader");

bool SamsungReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".SRW"});
}

bool SamsungReader::handlesFile(const BString& path, const BString&, const BString&)
{
    const FileHead file = fileHead(path);
    return file.make.toUpper().startsWith(QLatin1String("SAMSUNG"));
}

bool SamsungReader::loadFileExif(ExifList& list)
{
    return loadTifferExif(list, 0, "SamsungReader");
}
