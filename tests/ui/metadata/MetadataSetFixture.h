// The metadata-set tests' world: the command tests' catalogs with live
// versions, a temporary user folder whose "metaDataSets.xml" is written by
// the property scribe, and the program's metadata set manager over it (its
// controllers, its window and its models), held by the global state object
// as at start-up.
#pragma once

#include "UserFolderFixture.h"
#include "UiTestSupport.h"

#include "ui/metadata/CIptcDataManager.h"
#include "ui/metadata/CIptcDataSetController.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace metadatatest {

using SetList = QList<QPair<QString, QStringList>>;

class MetadataSetFixture : public uitest::UserFolderFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets given as (name, stored paths), written through the scribe.
    void writeSetsFile(const SetList& sets);
    void writeSetsBytes(const QByteArray& bytes);
    QByteArray setsFileBytes() const;

    // A new manager over the file (the old one goes first, saving).
    CIptcDataManager& openManager();
    void closeManager();
    CIptcDataManager& manager() { return *m_manager; }
    CIptcDataSetController& sets() { return *m_manager->setController(); }
    // Shows the manager window once, which builds the field tree.
    void showManager();

    // "name: path, path | name: ..." of the live sets, in order.
    QString setsDump();
    // The same of the published copy.
    static QString snapshotDump();
    // The sets as the scribe writes them.
    QByteArray setsDocument();
    // A field node made as a drag would carry it: ";" + id.
    static QObject* field(const QString& id);

    std::unique_ptr<CIptcDataManager> m_manager;
};

} // namespace metadatatest
