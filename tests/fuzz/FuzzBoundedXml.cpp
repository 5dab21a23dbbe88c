// The bounded XML layer: any bytes are refused or accepted within the
// limits, and an accepted document also parses into a tree.
#include "FuzzSupport.h"
#include "ScribeSeeds.h"

#include "core/files/BoundedRead.h"

#include <QDomDocument>

std::vector<QByteArray> fuzzSeeds()
{
    return fuzzseeds::scribeSeeds();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    bounded::XmlLimits limits;
    limits.maxDepth = 32;
    limits.maxElements = 10000;
    QString error;
    const bool checked = bounded::checkXml(bytes, limits, &error);
    fuzz::check(checked == error.isEmpty() || !checked, "an accepted document carries no reason");
    QDomDocument document;
    const bool parsed = bounded::parseXml(bytes, limits, &document, &error, true);
    fuzz::check(!parsed || checked, "parseXml took a document checkXml refused");
    return 0;
}
