// Settings for the seeds of the settings targets: two layers, options of
// the program and of a plug-in, named and switched-off layers, regions of
// each kind, as the program's writers store them.
#pragma once

#include "SettingsTestSupport.h"

#include "options/XmpNamespaces.h"

#include <memory>

namespace fuzzseeds {

// Where the settings targets put their settings in an XMP packet.
inline QString settingsPrefix()
{
    return QStringLiteral("tqx:settings/");
}

inline QByteArray settingsPacket(const Settings& settings, XMP_OptionBits options = kXMP_OmitPacketWrapper)
{
    TXMPMeta<XQString> meta;
    registerXMP(meta);
    settings.exportXMP(meta, settingsPrefix(), QString::fromLatin1(kXmpNsTqx));
    XQString packet;
    meta.SerializeToBuffer(&packet, options);
    return packet.toUtf8();
}

// Settings read from an XMP packet, or null when it is refused.
inline std::unique_ptr<Settings> settingsFromPacket(const QByteArray& packet)
{
    auto settings = std::make_unique<Settings>(false);
    try {
        TXMPMeta<XQString> meta;
        registerXMP(meta);
        meta.ParseFromBuffer(packet.constData(), XMP_StringLen(packet.size()));
        if (!settings->importXMP(meta, settingsPrefix(), QString::fromLatin1(kXmpNsTqx)))
            return nullptr;
    } catch (const XMP_Error&) {
        return nullptr;
    }
    return settings;
}

inline std::unique_ptr<Settings> settingsSample()
{
    using namespace settingstest;
    auto settings = std::make_unique<Settings>(false);
    SettingsLayer* base = newLayer(0, 0);
    optionsOf(base).setDouble(QStringLiteral("exposureval"), 0, 0.75);
    optionsOf(base).setDouble(QStringLiteral("cropleft"), 0, 0.125);
    optionsOf(base).setString(QStringLiteral("bnn_profile"), 0, QStringLiteral("sea,sky"));
    optionsOf(base).setInt(QStringLiteral("sat"), 0, 12);
    optionsOf(base).setDouble(kPluginAmountId, kPluginOwner, 0.25, false);
    settings->addLayer(base);
    SettingsLayer* top = newLayer(3, 1);
    top->name = BString(QStringLiteral("Sky & <sea>"));
    top->setEnabled(false);
    optionsOf(top).setDouble(QStringLiteral("exposureval"), 0, -1.5);
    auto* circle = new TestRegion(SettingsRegion::eCircular, 4, 1, 10.5);
    circle->setBlendMode(SettingsRegion::eSubtractive);
    circle->setName(BString(QStringLiteral("Sun")));
    top->addRegion(circle);
    top->addRegion(new TestOutlineRegion(SettingsRegion::ePolygon, 9, 0, -3.0));
    top->addRegion(new TestCloneRegion(SettingsRegion::eCircleClone, 2, 2, 7.0));
    settings->addLayer(top);
    settings->curLayer = 3;
    return settings;
}

} // namespace fuzzseeds
