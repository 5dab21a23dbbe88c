// Reading a settings text from a file that should hold one (presets,
// default settings files): the document must hold the program namespace's
// "settings" property. Toolkit errors reach the caller, which reports them
// in its own words.
#pragma once

#include <QByteArray>

class Settings;

enum class SettingsPacketRead { NoSettings, Imported, ImportFailed };

// Parses `bytes` as one whole document and imports its settings into
// `settings`; throws XMP_Error for a document the toolkit refuses.
SettingsPacketRead readSettingsPacket(Settings& settings, const QByteArray& bytes);
