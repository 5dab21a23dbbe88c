#include "library/base/SettingsPacket.h"

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "options/XmpNamespaces.h"
#include "settings/Settings.h"
#include "settings/SettingsText.h"

SettingsPacketRead readSettingsPacket(Settings& settings, const QByteArray& bytes)
{
    TXMPMeta<XQString> meta;
    registerXMP(meta);
    // The settings text carries each option list in one slot of the packet;
    // the slots are read back while the packet is imported.
    OptionSlots carried;
    const QByteArray packet = carried.collapse(bytes);
    OptionSlots::Use use(&carried);
    meta.ParseFromBuffer(packet.constData(), XMP_StringLen(packet.size()));
    XQString prefix;
    if (!TXMPMeta<XQString>::GetNamespacePrefix(kXmpNsTqx, &prefix) || !meta.DoesPropertyExist(kXmpNsTqx, "settings"))
        return SettingsPacketRead::NoSettings;
    return settings.importXMP(meta, prefix + QStringLiteral("settings/"), QString::fromLatin1(kXmpNsTqx))
        ? SettingsPacketRead::Imported
        : SettingsPacketRead::ImportFailed;
}
