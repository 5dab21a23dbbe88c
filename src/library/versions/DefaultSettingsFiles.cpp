#include "library/versions/DefaultSettingsFiles.h"

#include "cameras/base/CameraReader.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/BrowseTable.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "core/state/Globals.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/base/SettingsPacket.h"
#include "settings/Settings.h"
#include "tasks/threads/AutoUser.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString kDefaultsMakePath = QStringLiteral("Root of All Meta;EXIF;Camera Make");

std::function<void(const DefaultsActionStates&)>& defaultsActionsApplier()
{
    static std::function<void(const DefaultsActionStates&)> applier;
    return applier;
}

QString defaultsPath(const BString& name)
{
    return (globals ? globals->defaultsFolder.toQString() : QString()) + name.toQString();
}

bool defaultsIsRendered(const QString& camera)
{
    return camera.compare(QLatin1String("GenericJpeg"), Qt::CaseInsensitive) == 0
        || camera.compare(QLatin1String("GenericTiff"), Qt::CaseInsensitive) == 0;
}

QString defaultsIdArray(const QList<quint64>& rows, int start, int count)
{
    QJsonArray array;
    for (int i = start; i < start + count; ++i)
        array.append(qint64(rows.at(i)));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Waits for the reader asset; its reader, or null.
CameraReader* defaultsReaderOf(const AssetPtr<CameraReaderAsset>& asset)
{
    if (!asset)
        return nullptr;
    AutoUser user;
    if (asset->waitBlock(user) != 0)
        return nullptr;
    return asset->cameraReader();
}

// The names of one family of files for many versions: `rendered` picks a
// rendered version's file, `raw` a RAW version's from its make-and-model.
bool defaultsNamesWith(const QList<DbID>& versions, QMap<DbID, BString>& names,
                       const std::function<BString()>& rendered, const std::function<BString(const QString&)>& raw)
{
    if (versions.isEmpty())
        return false;
    QMap<quint64, QList<quint64>> byCatalog;
    for (const DbID& version : versions)
        byCatalog[version.catalog()].append(version.row());
    for (auto it = byCatalog.begin(); it != byCatalog.end(); ++it) {
        QList<quint64>& rows = it.value();
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        BSqlQuery query(it.key(), false);
        QList<quint64> rawRows;
        for (int start = 0; start < rows.size(); start += BrowseTable::kChunk) {
            const int count = std::min(BrowseTable::kChunk, int(rows.size()) - start);
            query.prepare(QStringLiteral("SELECT v.id, m.camera FROM Version v JOIN Master m ON m.id = v.masterID "
                                         "WHERE v.id IN (SELECT value FROM json_each(?)) ORDER BY v.id"));
            query.addBindValue(defaultsIdArray(rows, start, count));
            if (!query.exec()) {
                qDebug().noquote() << "defaultsNames:" << query.lastQuery() << query.lastError().text();
                return false;
            }
            while (query.next()) {
                const quint64 row = query.value(0).toULongLong();
                if (defaultsIsRendered(query.value(1).toString()))
                    names.insert(DbID(it.key(), row), rendered());
                else
                    rawRows.append(row);
            }
            query.finish();
        }
        for (int start = 0; start < rawRows.size(); start += BrowseTable::kChunk) {
            const int count = std::min(BrowseTable::kChunk, int(rawRows.size()) - start);
            query.prepare(QStringLiteral("SELECT b.childID, b.value, m.path FROM Browse b JOIN MetaData m ON m.id = "
                                         "b.id WHERE b.childID IN (SELECT value FROM json_each(?)) AND b.remove = 0 AND "
                                         "substr(m.path, 1, ?) = ? ORDER BY b.childID, m.id"));
            query.addBindValue(defaultsIdArray(rawRows, start, count));
            query.addBindValue(kDefaultsMakePath.size());
            query.addBindValue(kDefaultsMakePath);
            if (!query.exec()) {
                qDebug().noquote() << "defaultsNames:" << query.lastQuery() << query.lastError().text();
                return false;
            }
            // The make is filed under the make node, the model under the
            // make's own node below it.
            QMap<quint64, QPair<QString, QString>> values;
            while (query.next()) {
                QPair<QString, QString>& found = values[query.value(0).toULongLong()];
                QString& part = query.value(2).toString() == kDefaultsMakePath ? found.first : found.second;
                if (part.isNull())
                    part = query.value(1).toString();
            }
            query.finish();
            for (int i = start; i < start + count; ++i) {
                const QPair<QString, QString> found = values.value(rawRows.at(i));
                if (found.first.isNull() || found.second.isNull())
                    qDebug().noquote() << "Not enough records returned for make/model in defaultsNames"
                                       << query.lastQuery();
                names.insert(DbID(it.key(), rawRows.at(i)),
                             raw(CameraReader::makeAndModelKey(found.first, found.second)));
            }
        }
    }
    return true;
}

BString firstExisting(std::initializer_list<QString> names, const QString& last)
{
    for (const QString& name : names) {
        if (defaultsExists(BString(name)))
            return BString(name);
    }
    return BString(last);
}

} // namespace

BString defaultsName(AssetPtr<CameraReaderAsset> asset, bool perCamera)
{
    CameraReader* reader = defaultsReaderOf(asset);
    if (!reader) {
        qDebug() << "defaultsName() Couldn't get camera reader";
        return BString();
    }
    if (!reader->isRAW())
        return BString(QStringLiteral("DefaultRendered.xmp"));
    if (!perCamera)
        return BString(QStringLiteral("DefaultRaw.xmp"));
    return BString(QStringLiteral("DefaultRaw") + reader->makeModelKey + QStringLiteral(".xmp"));
}

bool defaultsExists(BString const& name)
{
    if (name.isEmpty())
        return false;
    return QFileInfo(defaultsPath(name)).isFile();
}

bool defaultsNames(QList<DbID> const& versions, QMap<DbID, BString>& names)
{
    return defaultsNamesWith(
        versions, names, [] { return BString(QStringLiteral("DefaultRendered.xmp")); },
        [](const QString& makeAndModel) {
            return firstExisting({QStringLiteral("DefaultRaw") + makeAndModel + QStringLiteral(".xmp")},
                                 QStringLiteral("DefaultRaw.xmp"));
        });
}

bool ResetAllSettingsNames(QList<DbID> const& versions, QMap<DbID, BString>& names)
{
    return defaultsNamesWith(
        versions, names,
        [] {
            return firstExisting({QStringLiteral("ResetAllSettingsRendered.xmp"), QStringLiteral("ResetAllSettings.xmp")},
                                 QStringLiteral("DefaultRendered.xmp"));
        },
        [](const QString& makeAndModel) {
            return firstExisting({QStringLiteral("ResetAllSettingsRaw") + makeAndModel + QStringLiteral(".xmp"),
                                  QStringLiteral("ResetAllSettingsRaw.xmp"), QStringLiteral("ResetAllSettings.xmp")},
                                 QStringLiteral("DefaultRaw.xmp"));
        });
}

int loadSettingsFile(Settings* settings, QString const& path)
{
    if (!settings) {
        qDebug() << "No settings passed into loadDefaults";
        return -1;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "File does not exist or could not be opened: " + path;
        return -1;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        qDebug().noquote() << "Error reading default: " + path;
        return -1;
    }
    try {
        const int result = readSettingsPacket(*settings, bytes) == SettingsPacketRead::ImportFailed ? 1 : 0;
        settings->mergeWithDefaults();
        return result;
    } catch (const XMP_Error& error) {
        qDebug().noquote() << QStringLiteral("XMP Error: %1, %2 %3")
                                  .arg(error.GetID())
                                  .arg(QString::fromUtf8(error.GetErrMsg()), path);
        return error.GetID();
    } catch (...) {
        qDebug().noquote() << "Unknown XMP Error. " + path;
        return -1;
    }
}

int loadDefaults(Settings* settings, BString const& name)
{
    return loadSettingsFile(settings, defaultsPath(name));
}

int saveDefaults(Settings* settings, BString const& name)
{
    if (!settings) {
        qDebug() << "NULL settings passed into saveDefaults";
        return -1;
    }
    XQString text;
    if (!settings->writeToString(text)) {
        qDebug() << "saveDefaults couldn't write the settings to a string";
        return -1;
    }
    const QString path = defaultsPath(name);
    // Written beside the old file and renamed over it: a failed save leaves
    // the old defaults whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << "Could not open file: " + path + " for writing";
        return -1;
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qDebug().noquote() << "Error saving defaults: " + path;
        return -1;
    }
    return 0;
}

DefaultsActionStates defaultsActionStates(AssetPtr<CameraReaderAsset> asset)
{
    DefaultsActionStates states;
    CameraReader* reader = defaultsReaderOf(asset);
    if (!reader) {
        qDebug() << "toggleDefaultsActions() Couldn't get camera reader";
        return states;
    }
    const bool raw = reader->isRAW();
    states.raw = raw;
    states.camera = raw;
    states.rendered = !raw;
    return states;
}

void setDefaultsActionsApplier(std::function<void(const DefaultsActionStates&)> applier)
{
    defaultsActionsApplier() = std::move(applier);
}

void toggleDefaultsActions(AssetPtr<CameraReaderAsset> asset)
{
    const DefaultsActionStates states = defaultsActionStates(asset);
    if (defaultsActionsApplier())
        defaultsActionsApplier()(states);
}
