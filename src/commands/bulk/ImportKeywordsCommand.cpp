#include "commands/bulk/ImportKeywordsCommand.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/MetaDataTable.h"
#include "commands/selection/Commander.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>
#include <QTextStream>


ImportKeywordsCommand::ImportKeywordsCommand(QTextStream& stream, DbID parent)
{
    MetaDataTable& table = CatalogTables::instance().metaDataTable();
    const quint64 catalog = parent.catalog();
    m_undoData.m_catalog = catalog;
    QString basePath;
    if (parent.catalog() != 0 && parent.row() != 0) {
        MetaTableItem row;
        row.id = parent;
        if (!table.getItem(row, catalog)) {
            qDebug().noquote() << "importKeywords() - couldn't get parent keyword with ID: " << parent;
            return;
        }
        basePath = row.path.toQString();
    } else {
        MetaTableItem root;
        if (!table.getMetaRoot(root, catalog)) {
            qDebug() << "importKeywords() - no metadata root in catalog" << catalog;
            return;
        }
        basePath = root.path.toQString() + QStringLiteral(";Keywords");
    }
    const int baseLevels = basePath.count(QLatin1Char(';')) + 1;

    QStringList current = basePath.split(QLatin1Char(';'));
    int previousDepth = -1;
    MetaTableItem item;
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        const int depth = line.count(QLatin1Char('\t'));
        const QString name = line.simplified();
        if (!name.isEmpty()) {
            item.clear();
            item.type = BString("STRING");
            if (depth == previousDepth) {
                if (current.size() > baseLevels)
                    current.removeLast();
            } else if (depth < previousDepth) {
                // Going up never cuts into the base path.
                const int drop = qMin(previousDepth - depth + 1, int(current.size()) - baseLevels);
                for (int i = 0; i < drop; ++i)
                    current.removeLast();
            }
            current.append(name);
            item.path = BString(current.join(QLatin1Char(';')));
            table.addPath(item, catalog, &m_undoData);
        }
        previousDepth = depth;
    }
}

bool ImportKeywordsCommand::redo()
{
    return false;
}

bool ImportKeywordsCommand::undo()
{
    return false;
}

bool MetaDataTable::importKeywords(QTextStream& stream, DbID parent)
{
    if (parent.catalog() == 0) {
        qWarning() << "MetaDataTable::importKeywords: catalog 0 holds no keywords; nothing imported";
        return false;
    }
    try {
        auto* command = new ImportKeywordsCommand(stream, parent);
        command->setText(QCoreApplication::translate("ImportKeywordsCommand", "Import Keywords"));
        Commander::instance()->push(command);
    } catch (...) {
        qDebug("Error importing keywords");
        return false;
    }
    return true;
}
