// Standard XMP, as another program's sidecar or a file's embedded packet
// carries it: a packet is refused, or the metadata read from it, written as
// standard XMP and read again, writes the same packet.
#include "FuzzSupport.h"

#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"

namespace {

void ensureStandardXmpTables()
{
    if (!OptionList::s_table)
        OptionList::buildFactoryDefaults(false);
}

// The list's metadata as a standard packet.
QByteArray standardPacketOf(OptionList& list)
{
    TXMPMeta<XQString> meta;
    registerXMP(meta);
    list.encodeStandardXMP(meta);
    XQString packet;
    meta.SerializeToBuffer(&packet, kXMP_OmitPacketWrapper);
    return packet.toUtf8();
}

// True when the packet parses and its metadata was read into `list`.
bool readStandardPacket(const QByteArray& bytes, OptionList& list)
{
    try {
        TXMPMeta<XQString> meta;
        registerXMP(meta);
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        return list.importExternalMeta(meta, true, false);
    } catch (const XMP_Error&) {
        return false;
    }
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    ensureStandardXmpTables();
    namespace F = FactoryOption;
    OptionList list(true);
    list.setString(F::Date, 0, QStringLiteral("2011-05-01T10:20:30.123"), false);
    list.setString(F::DigitizedDateTime, 0, QStringLiteral("2011-05-01T10:20:30+02:00"), false);
    list.setString(F::City, 0, QStringLiteral("Zürich"), false);
    list.setString(F::Headline, 0, QStringLiteral("Harbour & <boats>"), false);
    list.setString(F::SupplementalCategory, 0, QStringLiteral("sea,ships"), false);
    list.setString(F::Scene, 0, QStringLiteral("011900,012300"), false);
    list.setString(F::CiEmailWork, 0, QStringLiteral("ann@example.org"), false);
    list.setString(F::GPSLatitude, 0, QStringLiteral("51,30.25N"), false);
    list.setString(F::GPSLongitude, 0, QStringLiteral("5,3,7E"), false);
    list.setString(F::GPSAltitude, 0, QStringLiteral("-15/1"), false);
    list.setString(F::GPSVersionID, 0, QStringLiteral("2.2.0.0"), false);
    list.setString(F::GPSTimeStamp, 0, QStringLiteral("2011-05-01T14:35:12.5Z"), false);
    OptionList empty(true);
    return {standardPacketOf(list), standardPacketOf(empty)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureStandardXmpTables();
    OptionList read(true);
    if (!readStandardPacket(fuzz::bytesOf(data, size), read))
        return 0;
    const QByteArray written = standardPacketOf(read);
    OptionList again(true);
    fuzz::check(readStandardPacket(written, again), "a packet written from one read could not be read");
    fuzz::check(standardPacketOf(again) == written, "metadata changed on its way through a standard packet");
    return 0;
}
