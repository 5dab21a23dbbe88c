#include "MetadataSetFixture.h"

#include "common/TestSupport.h"

#include "commands/selection/Commander.h"
#include "core/scribe/CIptcData.h"
#include "core/scribe/CIptcDataSet.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "core/scribe/IptcDataSetSnapshot.h"
#include "core/state/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace metadatatest {

void MetadataSetFixture::SetUp()
{
    uitest::UserFolderFixture::SetUp();
    globals->systemHome = BString(testsupport::sourceDir() + QStringLiteral("/resources"));
}

void MetadataSetFixture::TearDown()
{
    closeManager();
    IptcDataSetSnapshot::publish(nullptr);
    uitest::UserFolderFixture::TearDown();
}

void MetadataSetFixture::writeSetsFile(const SetList& sets)
{
    QList<QObject*> objects;
    for (const auto& each : sets) {
        auto* set = new CIptcDataSet(each.first);
        set->setIptcDataList(each.second);
        objects.append(set);
    }
    CXMLVurivodiDiziru scribe;
    ASSERT_TRUE(scribe.exportXML(objects));
    qDeleteAll(objects);
    writeSetsBytes(scribe.toByteArray(4));
}

void MetadataSetFixture::writeSetsBytes(const QByteArray& bytes)
{
    // A manager still open would write its sets over the file as it goes.
    closeManager();
    const QString file = CIptcDataSetController::setsFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

QByteArray MetadataSetFixture::setsFileBytes() const
{
    QFile in(CIptcDataSetController::setsFile());
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

CIptcDataManager& MetadataSetFixture::openManager()
{
    closeManager();
    m_manager = std::make_unique<CIptcDataManager>();
    globals->iptcDataManager = m_manager.get();
    return *m_manager;
}

void MetadataSetFixture::closeManager()
{
    Commander::instance()->clear();
    if (globals)
        globals->iptcDataManager = nullptr;
    m_manager.reset();
}

void MetadataSetFixture::showManager()
{
    m_manager->showView();
    QCoreApplication::processEvents();
}

QString MetadataSetFixture::setsDump()
{
    QStringList parts;
    for (const CIptcDataSet* set : sets().sets())
        parts << set->name() + QStringLiteral(": ") + set->iptcDataList().join(QStringLiteral(", "));
    return parts.join(QStringLiteral(" | "));
}

QString MetadataSetFixture::snapshotDump()
{
    QStringList parts;
    for (const IptcDataSetSnapshot::Set& set : IptcDataSetSnapshot::current()->sets())
        parts << set.name + QStringLiteral(": ") + set.paths.join(QStringLiteral(", "));
    return parts.join(QStringLiteral(" | "));
}

QByteArray MetadataSetFixture::setsDocument()
{
    QList<QObject*> objects;
    for (CIptcDataSet* set : sets().sets())
        objects.append(set);
    CXMLVurivodiDiziru scribe;
    return scribe.exportXML(objects) ? scribe.toByteArray(4) : QByteArray("export failed");
}

QObject* MetadataSetFixture::field(const QString& id)
{
    auto* node = new CIptcData(id, nullptr, false);
    node->setInternalPath(QLatin1Char(';') + id);
    return node;
}

} // namespace metadatatest
