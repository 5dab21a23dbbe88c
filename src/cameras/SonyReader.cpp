#include "cameras/SonyReader.h"

#include <QCoreApplication>

const BString SonyReader::s_extension(".SR2");
const BString SonyReader::s_extension1("NONE");
const BString SonyReader::s_maker("SONY");
const BString SonyReader::s_filefilter(QT_TRANSLATE_NOOP("QObject", "Sony SR2 files ( *.sr2 *.SR2 )"));
const BString SonyReader::s_qualName("SonyReader");

const BString ARWReader::s_extension(".ARW");
const BString ARWReader::s_extension1("NONE");
const BString ARWReader::s_maker("SONY");
const BString ARWReader::s_filefilter(QT_TRANSLATE_NOOP("QObject", "Sony ARW files ( *.arw *.ARW )"));
const BString ARWReader::s_qualName("ARWReader");

bool SonyReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".SR2"});
}

bool SonyReader::handlesFile(const BString& path, const BString&, const BString&)
{
    return fileMaker(path) == FileMaker::Sony;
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
    return fileMaker(path) == FileMaker::Sony;
}
