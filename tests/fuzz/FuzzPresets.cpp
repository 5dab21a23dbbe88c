// Preset files as a user drops them into the presets folder: a file is
// refused, or read into settings whose saved preset reads back as the same
// settings.
#include "FuzzSupport.h"
#include "SettingsSeeds.h"

#include "library/base/CPresetsItem.h"

#include <QFileInfo>

#include <memory>

namespace {

// The settings text that saving a preset writes, or empty.
QString presetText(const Settings& settings)
{
    XQString text;
    return settings.writeToString(text) ? QString(text) : QString();
}

std::unique_ptr<Settings> presetRead(const QByteArray& bytes)
{
    const QString file = fuzz::writeTemp(QStringLiteral("preset.xmp"), bytes);
    return std::unique_ptr<Settings>(CPresetsItem::loadSettings(QFileInfo(file).absolutePath() + QStringLiteral("/preset")));
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    settingstest::ensureEnvironment();
    Settings base(false);
    base.addLayer(Settings::newDefaultBaseLayer());
    return {presetText(*fuzzseeds::settingsSample()).toUtf8(), presetText(base).toUtf8()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    settingstest::ensureEnvironment();
    const std::unique_ptr<Settings> read = presetRead(fuzz::bytesOf(data, size));
    if (!read)
        return 0;
    const QString saved = presetText(*read);
    fuzz::check(!saved.isEmpty(), "a preset that was read cannot be saved");
    const std::unique_ptr<Settings> reread = presetRead(saved.toUtf8());
    fuzz::check(reread != nullptr, "a saved preset could not be read");
    fuzz::check(presetText(*reread) == saved, "a preset changed on its way through its file");
    return 0;
}
