#include "OwnSidecarSupport.h"

#include "CameraTestSupport.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/SettingsTable.h"
#include "catalog/joined/VersionTable.h"
#include "library/base/FileWatcher.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/sidecars/OwnSidecar.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QProcess>

namespace sidecartest {

namespace {

OptionList* baseOptions(Settings& settings)
{
    SettingsLayer* base = settings.layerByID(Settings::kBaseLayerId);
    if (!base) {
        settings.addLayer(Settings::newDefaultBaseLayer());
        base = settings.layerByID(Settings::kBaseLayerId);
    }
    if (!base->options)
        base->options = new OptionList(true);
    return base->options;
}

} // namespace

Settings exposureSettings(double value)
{
    Settings settings(true);
    baseOptions(settings)->setDouble(QStringLiteral("exposureval"), 0, value);
    return settings;
}

TXMPMeta<XQString> buildSidecar(const QList<SidecarItem>& items, qint64 count)
{
    TXMPMeta<XQString> meta;
    registerXMP(meta);
    meta.SetProperty(kXmpNsDmf, "versionCount",
                     XQString(QString::number(count < 0 ? qint64(items.size()) : count)));
    for (int n = 1; n <= items.size(); ++n) {
        const SidecarItem& item = items.at(n - 1);
        meta.AppendArrayItem(kXmpNsDmf, "versions", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
        const QString prefix = QStringLiteral("versions[%1]/dmfversion:").arg(n);
        meta.SetProperty(kXmpNsDmf, (prefix + "software").toUtf8().constData(), XQString(item.software));
        meta.SetProperty(kXmpNsDmf, (prefix + "softwareVersion").toUtf8().constData(),
                         XQString(item.softwareVersion));
        meta.SetProperty(kXmpNsDmf, (prefix + "versionName").toUtf8().constData(), XQString(item.name));
        item.settings.exportXMP(meta, OwnSidecar::settingsPrefix(n), QLatin1String(kXmpNsDmf));
    }
    return meta;
}

void writeMeta(const QString& path, const TXMPMeta<XQString>& meta)
{
    XQString text;
    meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toUtf8());
}

TXMPMeta<XQString> parseFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    TXMPMeta<XQString> meta;
    try {
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
    } catch (const XMP_Error& error) {
        ADD_FAILURE() << path.toStdString() << " does not parse: " << error.GetErrMsg();
    }
    return meta;
}

QString property(const TXMPMeta<XQString>& meta, const char* ns, const QString& path)
{
    XQString value;
    if (!meta.GetProperty(ns, path.toUtf8().constData(), &value, nullptr))
        return QString();
    return value;
}

QString optionsStructPath(const TXMPMeta<XQString>& meta, int item)
{
    const QString prefix = QStringLiteral("dmf:versions[%1]/").arg(item);
    TXMPIterator<XQString> walk(meta, kXmpNsDmf, "", 0);
    XQString ns;
    XQString path;
    XQString value;
    while (walk.Next(&ns, &path, &value)) {
        if (path.startsWith(prefix) && path.endsWith(QLatin1String("jopt:exposureval")))
            return path.left(path.lastIndexOf(QLatin1Char('/')));
    }
    return QString();
}

double exposureIn(const TXMPMeta<XQString>& meta, int item)
{
    TXMPMeta<XQString> copy = meta;
    Settings settings(false);
    EXPECT_TRUE(settings.importXMP(copy, OwnSidecar::settingsPrefix(item), QLatin1String(kXmpNsDmf)));
    SettingsLayer* base = settings.layerByID(Settings::kBaseLayerId);
    return base && base->options ? base->options->getDouble(QStringLiteral("exposureval")) : -999.0;
}

void writePreset(const QString& path, const QString& option, double value)
{
    Settings settings(true);
    baseOptions(settings)->setDouble(option, 0, value);
    XQString text;
    ASSERT_TRUE(settings.writeToString(text));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toUtf8());
}

void copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString() << " -> " << to.toStdString();
}

void writeFileAt(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

ToolRun runExiftool(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("exiftool"), arguments);
    ToolRun run;
    if (!tool.waitForStarted() || !tool.waitForFinished(60000)) {
        ADD_FAILURE() << "exiftool did not run (scripts/setup-deps installs libimage-exiftool-perl)";
        return run;
    }
    run.exitCode = tool.exitCode();
    run.output = QString::fromUtf8(tool.readAll());
    return run;
}

bool pumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

void setExposure(const AssetPtr<SettingsAsset>& settings, double value)
{
    SettingsDataLocker locker(settings.get());
    baseOptions(settings->settings)->setDouble(QStringLiteral("exposureval"), 0, value);
}

void SidecarFixture::SetUp()
{
    VersionFixture::SetUp();
    // The program registers its namespaces at start-up; the writers rely on it.
    TXMPMeta<XQString> registry;
    registerXMP(registry);
    OwnSidecar::install();
}

void SidecarFixture::TearDown()
{
    ImageMasterAsset::installJustWrite({});
    OwnSidecar::installMessage({});
    FileWatcher::instance()->clear();
    VersionFixture::TearDown();
}

QString SidecarFixture::jpeg(const QString& name)
{
    writeFile(name, cameratest::makeJpeg(96, 64));
    return name;
}

Version SidecarFixture::addNamedVersion(const Master& m, const QString& name, double exposure)
{
    SettingsTableItem settingsRow;
    const DbID settingsId = CatalogTables::instance().settingsTable().addSettings(settingsRow, m_catalog);
    Settings settings(true);
    const DbID id = m->addVersion(settingsId, DbID(), name, settings, QString());
    EXPECT_TRUE(CatalogTables::instance().settingsTable().addSettings(id, m_catalog));
    Version version = find(id);
    EXPECT_TRUE(version);
    if (!version)
        return version;
    EXPECT_EQ(wait(version), 0);
    const AssetPtr<SettingsAsset> asset = version->settingsAsset();
    EXPECT_TRUE(asset);
    if (asset) {
        EXPECT_EQ(wait(asset), 0);
        setExposure(asset, exposure);
    }
    return version;
}

DbID SidecarFixture::folderContainer()
{
    if (!m_container.isComplete()) {
        ContainerItem row;
        row.pathID = m_folder;
        row.open = true;
        EXPECT_TRUE(CatalogTables::instance().containerInfoTable().addItem(row, IDTable::ContainerType, m_catalog));
        m_container = row.id;
    }
    return m_container;
}

void SidecarFixture::useFolder(const QString& folder)
{
    auto* paths = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
    ASSERT_TRUE(paths);
    const BaseAssetPtr asset = paths->findAsset(BString(folder), m_catalog);
    ASSERT_TRUE(asset);
    ASSERT_EQ(wait(asset), 0);
    m_folder = asset->id();
    m_images = folder;
}

Settings SidecarFixture::storedSettings(const DbID& version)
{
    VersionTableItem row;
    row.id = version;
    EXPECT_TRUE(CatalogTables::instance().versionTable().getItem(row));
    NewSettingsItemMap rows;
    EXPECT_TRUE(CatalogTables::instance().newSettingsTable().getItems(rows, row.settingID, -1));
    Settings settings(false);
    EXPECT_TRUE(settings.fromSettingsItems(rows, true, true));
    return settings;
}

double SidecarFixture::numberOfVersion(const DbID& version, const QString& option)
{
    Settings settings = storedSettings(version);
    SettingsLayer* base = settings.layerByID(Settings::kBaseLayerId);
    return base && base->options ? base->options->getDouble(option) : -999.0;
}

QString SidecarFixture::optionOfVersion(const DbID& version, const QString& option)
{
    Settings settings = storedSettings(version);
    SettingsLayer* base = settings.layerByID(Settings::kBaseLayerId);
    if (!base || !base->options)
        return QString();
    return base->options->getString(option).toQString();
}

} // namespace sidecartest
