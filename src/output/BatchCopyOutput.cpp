// The copy output of a batch item: the master's file and its companions
// (own sidecar, standard and legacy sidecars, sound note, camera thumbnail)
// copied into the output's folder under its name, the originals removed on
// request, the versions in the copied own sidecar renamed after the copy,
// and an import of the copy queued on request. Every problem ends only this
// output and is logged; the item goes on.
#include "output/BatchAsset.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ImportJobTable.h"
#include "core/base/BUuid.h"
#include "core/base/ContainerChildItem.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "core/files/FileUtils.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/import/ImportManager.h"
#include "library/base/ImportSettings.h"
#include "library/sidecars/OwnSidecar.h"
#include "options/XmpNamespaces.h"
#include "settings/Settings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// P without the extension of its file name.
QString withoutExtension(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
}

// One file copied as the copy output does it: an existing destination is
// replaced only when allowed, otherwise the copy takes the next free name;
// the source goes when asked. The final path, or empty on failure.
QString copyOne(const QString& source, const QString& destination, const CopyOutputFormat* copy)
{
    if (copy->allowOverwrite && QFileInfo::exists(destination)) {
        qDebug().noquote() << "Copy queue overwriting file " + quoted(destination);
        if (!QFile::remove(destination))
            qDebug().noquote() << "Copy queue problem removing file " + quoted(destination);
    }
    QString finalPath;
    if (!tarvel::copyAndRename(source, destination, finalPath)) {
        qDebug().noquote() << "Copy batch: Error copying file (" + quoted(source) + ") to destination ("
                                  + quoted(destination) + ")";
        return QString();
    }
    if (copy->removeOriginal) {
        QFile original(source);
        if (!original.remove())
            qDebug("Copy batch: Problem deleting %s : %s", qPrintable(source), qPrintable(original.errorString()));
    }
    return finalPath;
}

} // namespace

bool BatchAsset::copyOutput(CopyOutputFormat* copy, const QString& masterPath)
{
    const AssetPtr<ImageMasterAsset> image = master();
    if (!image)
        return false;
    // A master's file is copied once, for the version of its own entry.
    ContainerChildItem entry;
    {
        std::lock_guard<std::recursive_mutex> locker(image->dataLock);
        entry.hid = image->masterItem.masterVersionHID;
    }
    if (!CatalogTables::instance().containerTable().getItemByHid(entry))
        return false;
    // Another version of the master: its own version's item makes the copy.
    const DbID version = m_proxyVersion->versionRow().id;
    if (!(entry.childID == version))
        return true;

    QString path = copy->subfolder.toQString();
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    path += copy->renameTemplate.toQString();
    const QString folder = QFileInfo(path).absolutePath();
    if (!checkAndCreate(folder)) {
        qDebug().noquote() << "Check and create failed for " + quoted(folder);
        return false;
    }
    const QFileInfo original(masterPath);
    if (!original.exists()) {
        qDebug("Copy batch: Original file %s doesn't exist!", qPrintable(masterPath));
        return false;
    }
    const QString copied = copyOne(masterPath, path, copy);
    if (copied.isEmpty())
        return false;
    path = copied;

    // The companions follow the copy's final name. The own sidecar is the
    // image's full name with ".xmp" (or ".XMP"); the others replace the
    // image's extension.
    const QString stem = withoutExtension(path);
    const QString base = original.absolutePath() + QLatin1Char('/') + original.completeBaseName();
    const QString ownSidecar = OwnSidecar::pathFor(original);
    const QString ownSuffix = ownSidecar.right(4);
    const QList<QPair<QString, QString>> companions = {
        {ownSidecar, path + ownSuffix},
        {base + QStringLiteral(".XMP"), stem + QStringLiteral(".XMP")},
        {base + QStringLiteral(".tqx"), stem + QStringLiteral(".tqx")},
        {base + QStringLiteral(".wav"), stem + QStringLiteral(".wav")},
        {base + QStringLiteral(".thm"), stem + QStringLiteral(".thm")},
    };
    QStringList copiedSources;
    bool whole = true;
    for (const auto& companion : companions) {
        // An image without extension has one sidecar for both names: it is
        // copied once.
        if (!QFileInfo::exists(companion.first) || copiedSources.contains(companion.first))
            continue;
        copiedSources.append(companion.first);
        if (copyOne(companion.first, companion.second, copy).isEmpty()) {
            whole = false;
            break;
        }
    }

    if (QFileInfo(path).fileName() != original.fileName())
        CopyBatchRenameVersionsInXMP(path);

    if (copy->importAfterCopy) {
        const QUuid job = BUuid::createUuid();
        const QUuid catalog(copy->importSettings.LibraryUuid);
        qDebug().noquote() << "Importing " + quoted(path) + " into db " << DbManager::indexOf(catalog);
        ImportSettings settings = copy->importSettings;
        settings.ImportPath = QFileInfo(path).path();
        settings.FolderFilter = QStringList{QFileInfo(path).fileName()};
        settings.PresetList = copy->presets;
        ImportJobTable::ImportJob record;
        record.state = 0;
        record.db = catalog;
        record.tmp = false;
        record.data = BString(settings.toString());
        const ImportJobTable::ImportJob created = CatalogTables::instance().importJobTable().createJob(record, job);
        if (created.uid.isNull()) {
            qDebug().noquote() << "Copy Queue: Problems importing after copying " + quoted(path) + " error " << 1;
            whole = false;
        } else {
            ImportManager::instance()->jobAdded();
        }
    }
    return whole;
}

bool BatchAsset::CopyBatchRenameVersionsInXMP(const QString& copyPath)
{
    QString sidecar = copyPath + QStringLiteral(".xmp");
    if (!QFileInfo::exists(sidecar))
        sidecar = copyPath + QStringLiteral(".XMP");
    QFile file(sidecar);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty())
        return false;
    const QFileInfo copy(copyPath);
    try {
        TXMPMeta<XQString> meta;
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        XMP_Int32 count = 0;
        if (!meta.GetProperty_Int(kXmpNsDmf, "versionCount", &count, nullptr))
            return true;
        for (int i = 0; i < count; ++i) {
            XQString itemPath;
            TXMPUtils<XQString>::ComposeArrayItemPath(kXmpNsDmf, "versions", i + 1, &itemPath);
            if (!OwnSidecar::ownItem(meta, i + 1))
                continue;
            Settings settings(false);
            if (!settings.importXMP(meta, itemPath + QStringLiteral("/dmfversion:settings/"),
                                    QLatin1String(kXmpNsDmf))) {
                qDebug().noquote() << "Could not read xmp settings " + quoted(sidecar);
                continue;
            }
            const QString name =
                i == 0 ? copy.fileName() : copy.completeBaseName() + QStringLiteral("_v%1").arg(i + 1);
            meta.SetStructField(kXmpNsDmf, itemPath.toUtf8().constData(), kXmpNsDmfVersion, "versionName",
                                XQString(name));
        }
        XQString text;
        meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        // Replaced whole: a failed write leaves the copied sidecar as it was.
        QSaveFile out(sidecar);
        const QByteArray written = text.toUtf8();
        if (!out.open(QIODevice::WriteOnly) || out.write(written) != written.size() || !out.commit())
            return false;
        return true;
    } catch (const XMP_Error& error) {
        qDebug("CopyBatchRenameVersions:  XMP Error: %d, %s", int(error.GetID()), error.GetErrMsg());
        return false;
    }
}
