// Settings in the two forms they come from outside in: the settings text of
// the clipboard and the preset files, and the program's XMP struct of a
// sidecar packet. A read is refused, or gives settings that write a text
// which reads back as the same text, and an XMP struct that, serialized and
// parsed again, reads back as the same settings.
#include "FuzzSupport.h"
#include "SettingsSeeds.h"

#include <memory>

namespace {

// The input's first byte: 't' reads the rest as a settings text, anything
// else as an XMP packet.
constexpr char kSettingsFuzzText = 't';

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    settingstest::ensureEnvironment();
    const std::unique_ptr<Settings> sample = fuzzseeds::settingsSample();
    XQString text;
    sample->writeToString(text);
    Settings base(false);
    base.addLayer(Settings::newDefaultBaseLayer());
    XQString baseText;
    base.writeToString(baseText);
    return {
        QByteArray(1, kSettingsFuzzText) + text.toUtf8(),
        QByteArray(1, kSettingsFuzzText) + baseText.toUtf8(),
        QByteArray(1, 'x') + fuzzseeds::settingsPacket(*sample, kXMP_OmitPacketWrapper),
        QByteArray(1, 'x') + fuzzseeds::settingsPacket(*sample, kXMP_UseCompactFormat),
        QByteArray(1, 'x') + fuzzseeds::settingsPacket(base, 0),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    settingstest::ensureEnvironment();
    const QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);
    std::unique_ptr<Settings> read;
    if (data[0] == uint8_t(kSettingsFuzzText)) {
        read = std::make_unique<Settings>(false);
        XQString text(QString::fromUtf8(bytes));
        if (!read->readFromString(text))
            return 0;
    } else {
        read = fuzzseeds::settingsFromPacket(bytes);
        if (!read)
            return 0;
    }
    XQString written;
    if (!read->writeToString(written))
        return 0;

    Settings again(false);
    XQString copy = written;
    fuzz::check(again.readFromString(copy), "a settings text written from one read could not be read");
    XQString rewritten;
    fuzz::check(again.writeToString(rewritten) && rewritten == written,
                "a settings text changed on its way through the clipboard");

    const std::unique_ptr<Settings> throughXmp = fuzzseeds::settingsFromPacket(fuzzseeds::settingsPacket(*read, kXMP_OmitPacketWrapper));
    fuzz::check(throughXmp != nullptr, "an XMP packet written from one read could not be read");
    XQString xmpWritten;
    fuzz::check(throughXmp->writeToString(xmpWritten) && xmpWritten == written,
                "settings changed on their way through an XMP packet");
    return 0;
}
