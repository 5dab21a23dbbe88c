#include "ui/browser/ThumbDataAsset.h"

#include "catalog/BSqlQuery.h"
#include "catalog/DbManager.h"
#include "tasks/Allocator.h"
#include "ui/browser/ThumbItem.h"
#include "ui/browser/ThumbView.h"

#include <QMultiMap>
#include <mutex>
#include <QSet>
#include <QStringList>

ThumbDataAsset::ThumbDataAsset(ThumbView* view) : Asset(BaseAssetPtr(), Asset::s_allocator), m_shared(view->shared())
{
}

ThumbDataAsset::~ThumbDataAsset() = default;

bool ThumbDataAsset::valid()
{
    return m_upToDate.load();
}

void ThumbDataAsset::restart()
{
    {
        std::unique_lock<std::mutex> locker(m_shared->itemMutex);
        m_tried.clear();
        ++m_generation;
    }
    TMWaitList* list = waitList();
    list->lock();
    m_upToDate.store(false);
    ++m_restarts;
    list->unlock();
    waitRedispatch()->unlock();
}

TMReturnStatus ThumbDataAsset::run()
{
    TMWaitList* list = waitList();
    for (;;) {
        list->lock();
        const quint64 restarts = m_restarts;
        list->unlock();
        QMap<DbIndex, QList<HID>> visible;
        QMap<DbIndex, QList<HID>> other;
        quint64 generation = 0;
        {
            std::unique_lock<std::mutex> locker(m_shared->itemMutex);
            if (!m_shared->view) {
                locker.unlock();
                list->lock();
                break;
            }
            generation = m_generation;
            for (auto it = m_shared->items.cbegin(); it != m_shared->items.cend(); ++it) {
                if (it.value()->hasSettings() || m_tried.contains(it.key()))
                    continue;
                (m_exposureMap.value(it.key(), false) ? visible : other)[it.key().catalog()].append(it.key());
            }
        }
        const QMap<DbIndex, QList<HID>>& group = visible.isEmpty() ? other : visible;
        if (group.isEmpty()) {
            list->lock();
            if (m_restarts == restarts)
                break;
            list->unlock();
            continue;
        }
        for (auto it = group.cbegin(); it != group.cend(); ++it) {
            if (!fetchCatalog(it.key(), it.value())) {
                std::unique_lock<std::mutex> locker(m_shared->itemMutex);
                if (generation == m_generation)
                    for (const HID& hid : it.value())
                    m_tried.insert(hid);
            }
        }
        std::unique_lock<std::mutex> locker(m_shared->itemMutex);
        if (!m_shared->view) {
            locker.unlock();
            list->lock();
            break;
        }
        // A cell that got no value from this pass would be chosen again by
        // every later one: it is given up until the next restart.
        for (auto it = group.cbegin(); it != group.cend() && generation == m_generation; ++it)
            for (const HID& hid : it.value()) {
                ThumbItem* item = m_shared->items.value(hid);
                if (item && !item->hasSettings())
                    m_tried.insert(hid);
            }
        emit m_shared->view->doSceneUpdate();
    }
    m_upToDate.store(true);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

bool ThumbDataAsset::fetchCatalog(DbIndex catalog, const QList<HID>& cells)
{
    // A catalog that is no longer mounted has no connection; a query on it
    // would report a disk error and stop the program.
    if (!DbManager::instance()->connection(catalog))
        return false;
    QStringList handles;
    handles.reserve(cells.size());
    for (const HID& hid : cells)
        handles.append(QString::number(hid.handle()));
    const QString clause = QStringLiteral("where C.hid in (%1)").arg(handles.join(QLatin1Char(',')));

    QMultiMap<HID, QPair<QString, int>> values;
    QMap<HID, QString> names;
    QMap<HID, QPair<quint64, bool>> masters;
    {
        BSqlQuery query(catalog, false);
        // A statement that fails yields no rows: its cells get nothing from it.
        if (query.exec(QStringLiteral("select C.hid, S.name, S.value from Container C INNER JOIN version V ON "
                                      "C.childID=V.id INNER JOIN NewSettings S ON V.settingID=S.settingsID %1 and "
                                      "S.name in ('autorotate','rating','tag','label','hasSettings','cropon') and "
                                      "S.layer='0'")
                           .arg(clause)))
            while (query.next())
                values.insert(HID(catalog, query.value(0).toULongLong()),
                              qMakePair(query.value(1).toString(), query.value(2).toInt()));
        if (query.exec(QStringLiteral("select C.hid, 'metaDirty', M.dirty from Container C INNER JOIN version V ON "
                                      "C.childID=V.id INNER JOIN Master M ON V.masterID=M.id %1")
                           .arg(clause)))
            while (query.next())
                values.insert(HID(catalog, query.value(0).toULongLong()),
                              qMakePair(query.value(1).toString(), query.value(2).toInt()));
        if (query.exec(QStringLiteral("select C.hid, V.name from Container C INNER JOIN version V ON "
                                      "C.childID=V.id %1")
                           .arg(clause)))
            while (query.next())
                names.insert(HID(catalog, query.value(0).toULongLong()), query.value(1).toString());
        if (query.exec(QStringLiteral("select C.hid, M.masterVersionHID ,M.reference from Container C INNER JOIN "
                                      "master M ON C.master=M.id %1")
                           .arg(clause)))
            while (query.next())
                masters.insert(HID(catalog, query.value(0).toULongLong()),
                               qMakePair(query.value(1).toULongLong(), query.value(2).toBool()));
    }
    std::unique_lock<std::mutex> locker(m_shared->itemMutex);
    if (!m_shared->view)
        return true;
    // Cells that left the view while the statements ran are not found.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (ThumbItem* item = m_shared->items.value(it.key()))
            item->setSettings(it.value().first, it.value().second);
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (ThumbItem* item = m_shared->items.value(it.key()))
            item->setFilename(it.value());
    // A version whose settings hold no turn shows upright (the option's
    // default); left unset, its cell would never draw its picture.
    QSet<HID> turned;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.value().first == QLatin1String("autorotate"))
            turned.insert(it.key());
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (!turned.contains(it.key()))
            if (ThumbItem* item = m_shared->items.value(it.key()))
                item->setSettings(QStringLiteral("autorotate"), 0);
    for (auto it = masters.cbegin(); it != masters.cend(); ++it)
        if (ThumbItem* item = m_shared->items.value(it.key()))
            item->setMasterVersionHid(HID(catalog, it.value().first), it.value().second);
    return true;
}
