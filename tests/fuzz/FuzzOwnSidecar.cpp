// The program's own sidecars (IMG_0001.CR2.xmp) as they come with photos
// from another machine or another program: the reader takes at most the
// items the file holds and claims, in order, each of the program's own;
// what it read, written as a sidecar again, reads back as the same
// versions.
#include "FuzzSupport.h"
#include "OwnSidecarSupport.h"
#include "SettingsSeeds.h"

#include "library/sidecars/OwnSidecar.h"

namespace {

using Versions = QList<OwnSidecar::ReadVersion>;

QString ownSidecarText(const Settings& settings)
{
    XQString text;
    return settings.writeToString(text) ? QString(text) : QString();
}

QByteArray ownSidecarBytes(const QList<sidecartest::SidecarItem>& items, qint64 count = -1)
{
    XQString text;
    sidecartest::buildSidecar(items, count).SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
    return text.toUtf8();
}

Versions ownSidecarRead(const QByteArray& bytes, qint64* claimed)
{
    return OwnSidecar::readVersions(fuzz::writeTemp(QStringLiteral("IMG_0001.CR2.xmp"), bytes), "fuzz own sidecar",
                                    claimed);
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    settingstest::ensureEnvironment();
    sidecartest::SidecarItem first;
    first.settings = *fuzzseeds::settingsSample();
    sidecartest::SidecarItem second;
    second.name = QStringLiteral("IMG_0001_v2");
    second.settings = sidecartest::exposureSettings(0.7);
    sidecartest::SidecarItem foreign;
    foreign.software = QStringLiteral("another program");
    foreign.settings = sidecartest::exposureSettings(-1.0);
    return {ownSidecarBytes({first}), ownSidecarBytes({first, second}), ownSidecarBytes({first, foreign, second}),
            ownSidecarBytes({first, second}, 100000)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    settingstest::ensureEnvironment();
    qint64 claimed = 0;
    const Versions read = ownSidecarRead(fuzz::bytesOf(data, size), &claimed);
    int last = 0;
    for (const OwnSidecar::ReadVersion& version : read) {
        fuzz::check(version.item > last && version.item <= claimed, "an item was read out of order or past the count");
        fuzz::check(version.settings != nullptr, "an item was read without settings");
        last = version.item;
    }
    if (read.isEmpty())
        return 0;
    // Written again as the program's items, one after the other.
    QList<sidecartest::SidecarItem> items;
    for (const OwnSidecar::ReadVersion& version : read) {
        items.append(sidecartest::SidecarItem());
        sidecartest::SidecarItem& item = items.last();
        item.name = version.storedName;
        item.settings = *version.settings;
        // A copy takes the layers only (the format's own fields stay the
        // program's, also when the item is copied into the list): what was
        // read is written as it was read.
        item.settings.settingsVersion = version.settings->settingsVersion;
        item.settings.respectsTransform = version.settings->respectsTransform;
    }
    qint64 again = 0;
    const Versions reread = ownSidecarRead(ownSidecarBytes(items), &again);
    fuzz::check(again == read.size() && reread.size() == read.size(), "a written sidecar lost versions");
    for (int i = 0; i < read.size(); ++i) {
        fuzz::check(reread[i].item == i + 1, "a written sidecar's items moved");
        if (i > 0)
            fuzz::check(reread[i].storedName == read[i].storedName, "a version's name changed through its sidecar");
        fuzz::check(ownSidecarText(*reread[i].settings) == ownSidecarText(*read[i].settings),
                    "a version's settings changed through its sidecar");
    }
    return 0;
}
