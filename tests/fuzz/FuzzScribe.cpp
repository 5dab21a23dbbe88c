// Scribe documents (keyword files, keyword drops, manifests): any bytes are
// refused or read, and a tree that was read writes a document that reads
// back into the same document.
#include "FuzzSupport.h"
#include "ScribeSeeds.h"

#include "core/scribe/CKeyword.h"
#include "core/scribe/CXMLVurivodiDiziru.h"

std::vector<QByteArray> fuzzSeeds()
{
    return fuzzseeds::scribeSeeds();
}

namespace {
QObject* makeFuzzKeyword()
{
    return new CKeyword;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CXMLVurivodiDiziru scribe;
    if (!scribe.fromByteArray(fuzz::bytesOf(data, size)))
        return 0;
    CKeyword root(QString(), nullptr, true);
    if (scribe.importXML(&root)) {
        CXMLVurivodiDiziru first;
        fuzz::check(first.exportXML(&root), "a keyword tree read could not be written");
        const QByteArray written = first.toByteArray(1);
        CXMLVurivodiDiziru again;
        fuzz::check(again.fromByteArray(written), "a written keyword tree could not be read");
        CKeyword reread(QString(), nullptr, true);
        fuzz::check(again.importXML(&reread), "a written keyword tree could not be imported");
        CXMLVurivodiDiziru second;
        second.exportXML(&reread);
        fuzz::check(second.toByteArray(1) == written, "a keyword tree changed on its way through a file");
    }
    QList<QObject*> objects;
    CXMLVurivodiDiziru listScribe;
    if (listScribe.fromByteArray(fuzz::bytesOf(data, size)))
        listScribe.importXML(objects, &makeFuzzKeyword);
    qDeleteAll(objects);
    return 0;
}
