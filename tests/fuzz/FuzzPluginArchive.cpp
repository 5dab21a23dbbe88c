// Plug-in archives through the real installation path: the manifest read
// from the archive, the questions (answered yes), the unpacking into the
// user's plug-in folder. Nothing lands outside that folder.
#include "FuzzSupport.h"

#include "core/scribe/CXMLVurivodiDiziru.h"
#include "core/state/UserPrompt.h"
#include "plugins/PluginFileData.h"
#include "plugins/PluginManager.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QDir>
#include <QVariant>
#include <QDirIterator>
#include <QTemporaryDir>

namespace {

class FuzzYesPrompt : public UserPrompt
{
public:
    void inform(Severity, const QString&, const QString&) override {}
    bool confirm(const QString&, const QString&) override { return true; }
    bool chooseFolders(QString&, QString&) override { return false; }
    bool question(const Question&) override { return true; }
};

QByteArray fuzzArchive(const QList<std::pair<QString, QByteArray>>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seed.qmzplug"));
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return QByteArray();
    for (const auto& [name, data] : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            return QByteArray();
        file.write(data);
        file.close();
    }
    zip.close();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fuzzManifest()
{
    PluginFileData data;
    data.setName(QStringLiteral("Alpha"));
    data.setIdentifier(QStringLiteral("org.alpha"));
    data.setProperty("linuxLibFile", QStringLiteral("lib/alpha.so"));
    CXMLVurivodiDiziru scribe;
    scribe.exportXML(&data);
    return scribe.toByteArray(4);
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    const QByteArray manifest = fuzzManifest();
    return {fuzzArchive({{QStringLiteral("Alpha.qmplugin/Info.qmpxml"), manifest},
                         {QStringLiteral("Alpha.qmplugin/lib/alpha.so"), QByteArray("\x7f" "ELF", 4)}}),
            fuzzArchive({{QStringLiteral("Alpha.qmplugin/Info.qmpxml"), manifest},
                         {QStringLiteral("Alpha.qmplugin/resources/"), QByteArray()},
                         {QStringLiteral("Alpha.qmplugin/resources/de.qm"), QByteArray(64, 'q')}})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzYesPrompt prompt;
    UserPrompt::install(&prompt);
    QTemporaryDir home;
    const QString archive = fuzz::writeTemp(QStringLiteral("input.qmzplug"), fuzz::bytesOf(data, size));
    PluginManager::Folders folders;
    folders.user = home.filePath(QStringLiteral("user/Plugins (64-bit)"));
    PluginManager::Hooks hooks;
    hooks.restart = [] {};
    hooks.unzipLimits.maxEntryBytes = 1 << 20;
    {
        PluginManager manager(folders, hooks);
        manager.installPlugin(archive);
    }
    // Only the user's plug-in folder may have been written.
    QDirIterator it(home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        fuzz::check(path == folders.user || path.startsWith(folders.user + QLatin1Char('/'))
                        || folders.user.startsWith(path + QLatin1Char('/')),
                    "an installation wrote outside the plug-in folder");
    }
    UserPrompt::install(nullptr);
    return 0;
}
