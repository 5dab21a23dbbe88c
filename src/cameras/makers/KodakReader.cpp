#include "cameras/makers/KodakReader.h"

#include <QCoreApplication>

DEFINE_CAMERA_READER_RECORD(KodakReader, ".DCR", "NONE", "EASTMAN KODAK COMPANY",
                            QT_TRANSLATE_NOOP("QObject", "Kodak DCR files ( *.dcr *.DCR )"),
                            "KodakReader");

bool KodakReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".DCR"});
}

bool KodakReader::handlesFile(const BString& path, const BString&, const BString&)
{
    const FileHead file = fileHead(path);
    return file.make.toUpper().contains(QLatin1String("KODAK"));
}
