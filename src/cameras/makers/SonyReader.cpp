#include "cameras/makers/SonyReader.h"

#include <QCoreApplication>

DEFINE_CAMERA_READER_RECORD(SonyReader, ".SR2", "NONE", "SONY",
                            QT_TRANSLATE_NOOP("QObject", "Sony SR2 files ( *.sr2 *.SR2 )"),
                            "SonyReader");

DEFINE_CAMERA_READER_RECORD(ARWReader, ".ARW", "NONE", "SONY",
                            QT_TRANSLATE_NOOP("QObject", "Sony ARW files ( *.arw *.ARW )"),
                            "ARWReader");

namespace {

// A TIFF structure that names the maker.
bool isSonyFile(const MakerRawReader::FileHead& file)
{
    return file.make.toUpper().startsWith(QLatin1String("SONY"));
}

} // namespace

bool SonyReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".SR2"});
}

bool SonyReader::handlesFile(const BString& path, const BString&, const BString&)
{
    return isSonyFile(fileHead(path));
}

ARWReader::ARWReader(const BString& path)
    : MakerRawReader(path)
{
    highlightKnee = 128;
    highlightStep = 160;
    highlightAnchor = 8500;
}

bool ARWReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".ARW"});
}

bool ARWReader::handlesFile(const BString& path, const BString&, const BString&)
{
    return isSonyFile(fileHead(path));
}
