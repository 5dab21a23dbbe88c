#include "cameras/PentaxReader.h"

#include <QCoreApplication>

const BString PentaxReader::s_extension("NONE");
const BString PentaxReader::s_extension1("NONE");
const BString PentaxReader::s_maker("PENTAX");
const BString PentaxReader::s_filefilter("");
const BString PentaxReader::s_qualName("PentaxBase");

const BString PefReader::s_extension(".PEF");
const BString PefReader::s_extension1("NONE");
const BString PefReader::s_maker("PENTAX");
const BString PefReader::s_filefilter(QT_TRANSLATE_NOOP("QObject", "Pentax PEF files ( *.pef *.PEF )"));
const BString PefReader::s_qualName("PefReader");

bool PefReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".PEF", ".DNG"});
}

bool PefReader::handlesFile(const BString& path, const BString&, const BString&)
{
    return fileMaker(path) == FileMaker::Pentax;
}
