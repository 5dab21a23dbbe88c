// Plug-in manifests as a bundle or an archive carries them: refused, or read
// into an object whose manifest, written again, reads back the same.
#include "FuzzSupport.h"

#include "core/scribe/CXMLVurivodiDiziru.h"
#include "plugins/PluginFileData.h"

#include <QBuffer>
#include <QVariant>
#include <QStringList>

std::vector<QByteArray> fuzzSeeds()
{
    PluginFileData data;
    data.setName(QStringLiteral("Alpha"));
    data.setIdentifier(QStringLiteral("org.alpha"));
    data.setProperty("linuxLibFile", QStringLiteral("lib/alpha.so"));
    data.setProperty("majorVersion", 2);
    CXMLVurivodiDiziru scribe;
    scribe.exportXML(&data);
    return {scribe.toByteArray(4)};
}

namespace {
QByteArray writtenManifest(const PluginFileData& data)
{
    CXMLVurivodiDiziru scribe;
    scribe.exportXML(&data);
    return scribe.toByteArray(1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = fuzz::bytesOf(data, size);
    QBuffer buffer(&bytes);
    PluginFileData read;
    if (!read.load(&buffer))
        return 0;
    QStringList problems;
    read.isValid(problems);
    QByteArray written = writtenManifest(read);
    QBuffer again(&written);
    PluginFileData reread;
    fuzz::check(reread.load(&again), "a manifest written from one read could not be read");
    fuzz::check(writtenManifest(reread) == written, "a manifest changed on its way through a file");
    return 0;
}
