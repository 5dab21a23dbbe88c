#include "ui/metadata/CIptcDataController.h"

#include "core/scribe/CIptcData.h"
#include "library/versions/IptcDataDisplay.h"
#include "ui/metadata/CIptcDataManager.h"

#include <QStringList>

CIptcDataController::CIptcDataController(QObject* parent)
    : QObject(parent), m_root(new CIptcData(QString(), nullptr, false))
{
}

CIptcDataController::~CIptcDataController()
{
    delete m_root;
}

CIptcData* CIptcDataController::findIptcData(QString path)
{
    if (path.isEmpty())
        return m_root;
    QStringList names = path.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (names.first().isEmpty())
        names.removeFirst();
    return m_root->find(names);
}

bool CIptcDataController::loadIptcData()
{
    const IptcDataDisplay catalogue;
    QList<CIptcData*> items;
    for (const QString& id : catalogue.properties()) {
        QString name = catalogue.getDisplayName(id);
        if (name.isEmpty())
            name = id;
        const QString group = id == QLatin1String("Date") ? tr("Misc") : catalogue.getGroupName(id);
        auto* item = new CIptcData(id, nullptr, false);
        item->setLabel(group.isEmpty() ? name : group + QLatin1Char(':') + name);
        items.append(item);
    }
    doAddIptcData(m_root, items, -1);
    return true;
}

void CIptcDataController::doAddIptcData(CIptcData* parent, QList<CIptcData*>& items, int row)
{
    if (!parent || items.isEmpty())
        return;
    const int at = row < 0 || row > parent->childCount() ? parent->childCount() : row;
    CIptcDataModel* model = m_view ? m_view->iptcDataModel() : nullptr;
    if (model)
        model->beginInsert(parent, at, at + items.size() - 1);
    parent->addChildren(items, at);
    if (model) {
        model->endInsert();
        model->dataChanged(parent, parent);
    }
}

void CIptcDataController::addChildIptcData()
{
}

bool CIptcDataController::saveIptcData()
{
    return true;
}
