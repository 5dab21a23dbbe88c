// The metadata field nodes, the metadata sets and their controller: path
// look-ups and copies, the notices the panels follow, entries of unknown
// fields kept until the field tree exists, the set file (round trip, an
// unreadable file kept aside, a failed write, the shipped sets) and the copy
// published for other threads.
#include "MetadataSetFixture.h"

#include "common/TestSupport.h"

#include "commands/selection/Commander.h"
#include "core/scribe/CIptcData.h"
#include "core/scribe/CIptcDataSet.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "core/scribe/IptcDataSetSnapshot.h"
#include "core/state/Globals.h"
#include "library/versions/IptcDataDisplay.h"
#include "ui/metadata/CIptcDataController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <memory>

namespace {

using namespace metadatatest;

class MetadataSetsTest : public MetadataSetFixture
{
};

TEST(IptcDataNodeTest, FindPathAndCopyFollowTheTree)
{
    CIptcData root(QString(), nullptr, false);
    auto* older = new CIptcData(QStringLiteral("City"), nullptr, false);
    auto* newer = new CIptcData(QStringLiteral("City"), nullptr, false);
    root.addChildren(QList<CIptcData*>{older, nullptr, newer}, -1);
    auto* inner = new CIptcData(QStringLiteral("Inner"), nullptr, false);
    older->addChild(inner, -1);
    auto* deeper = new CIptcData(QStringLiteral("Deep"), nullptr, false);
    inner->addChild(deeper, -1);

    const struct
    {
        QStringList names;
        CIptcData* expected;
    } cases[] = {
        {{}, nullptr},
        {{QStringLiteral("Nowhere")}, nullptr},
        {{QStringLiteral("City")}, newer},                   // the one added last
        {{QStringLiteral("City"), QStringLiteral("Inner")}, inner}, // found below the older one
        {{QStringLiteral("City"), QStringLiteral("Inner"), QStringLiteral("Deep")}, deeper},
        {{QStringLiteral("City"), QStringLiteral("Deep")}, nullptr},
    };
    for (const auto& c : cases) {
        QStringList names = c.names;
        EXPECT_EQ(root.find(names), c.expected) << c.names.join(QLatin1Char(';')).toStdString();
    }
    EXPECT_EQ(root.path(), QString());
    EXPECT_EQ(newer->path(), QStringLiteral(";City"));
    EXPECT_EQ(deeper->path(), QStringLiteral(";City;Inner;Deep"));
    EXPECT_EQ(newer->row(), 1);
    EXPECT_EQ(root.row(), 0);
    CIptcData stray(QStringLiteral("x"), &root, false);
    EXPECT_EQ(stray.row(), -1) << "the parent does not hold it";
    EXPECT_EQ(root.childCount(), 2);

    // A rename re-files the node; a copy has the subtree but no label.
    newer->setName(QStringLiteral("Town"));
    QStringList town{QStringLiteral("Town")};
    EXPECT_EQ(root.find(town), newer);
    QStringList city{QStringLiteral("City")};
    EXPECT_EQ(root.find(city), older);
    older->setLabel(QStringLiteral("IPTC:City"));
    older->setInternalPath(QStringLiteral(";City"));
    CIptcData copy(older);
    EXPECT_EQ(copy.label(), QString());
    EXPECT_EQ(copy.internalPath(), QStringLiteral(";City"));
    EXPECT_EQ(copy.parent(), nullptr);
    ASSERT_EQ(copy.childCount(), 1);
    EXPECT_EQ(copy.child(0)->parent(), &copy);
    QStringList below{QStringLiteral("Inner"), QStringLiteral("Deep")};
    CIptcData* copied = copy.find(below);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, deeper);

    // Taking a child hands it back and leaves the index; removing destroys.
    CIptcData::resetInternalPath(&root);
    EXPECT_EQ(deeper->internalPath(), QStringLiteral(";City;Inner;Deep"));
    EXPECT_EQ(newer->internalPath(), QStringLiteral(";Town"));
    std::unique_ptr<CIptcData> taken(root.takeChild(newer));
    EXPECT_EQ(taken.get(), newer);
    EXPECT_EQ(root.childCount(), 1);
    EXPECT_TRUE(root.findChild(QStringLiteral("Town")).isEmpty());
    EXPECT_EQ(root.takeChild(newer), nullptr) << "no longer held";
    root.removeChild(older);
    EXPECT_EQ(root.childCount(), 0);
    EXPECT_TRUE(root.findChild(QStringLiteral("City")).isEmpty());
}

TEST_F(MetadataSetsTest, EntriesAreMatchedAtTheFirstShowAndTheNoticesCarryWhatChanged)
{
    writeSetsFile({{QStringLiteral("Travel"), {QStringLiteral(";City"), QStringLiteral(";NoSuchField"), QStringLiteral(";filename")}},
                   {QStringLiteral("Camera"), {QStringLiteral(";TIFFTAG_MAKE")}}});
    openManager();
    CIptcDataSet* travel = sets().findSet(QStringLiteral("Travel"));
    ASSERT_TRUE(travel);
    // Before the field tree exists the unknown field stays and no entry has
    // a label.
    EXPECT_EQ(travel->entryCount(), 3);
    EXPECT_EQ(travel->entry(0)->label(), QString());
    EXPECT_EQ(snapshotDump(), setsDump());

    QSignalSpy data(&sets(), &CIptcDataSetController::setDataChanged);
    showManager();
    EXPECT_EQ(travel->iptcDataList(), QStringList({QStringLiteral(";City"), QStringLiteral(";filename")}));
    EXPECT_EQ(travel->entry(0)->label(), QStringLiteral("IPTC:City"));
    EXPECT_EQ(travel->entry(0)->parent(), manager().fieldController()->getRoot());
    EXPECT_EQ(travel->entry(1)->label(), QStringLiteral("Misc:Filename"));
    EXPECT_EQ(snapshotDump(), setsDump()) << "the dropped entry is gone from the published copy too";

    // Each field's list of sets is a recount, however often it is synchronised.
    CIptcData* city = manager().fieldController()->findIptcData(QStringLiteral(";City"));
    ASSERT_TRUE(city);
    sets().synchronizeIptcData();
    sets().synchronizeIptcData();
    EXPECT_EQ(city->sets(), QList<CIptcDataSet*>{travel});
    EXPECT_EQ(manager().fieldController()->findIptcData(QStringLiteral("City")), city);
    EXPECT_EQ(manager().fieldController()->findIptcData(QString()), manager().fieldController()->getRoot());

    // Adding two fields: one data notice for the set, after the insertion.
    data.clear();
    QList<CIptcDataSet*> seenSets;
    QList<int> seenCounts;
    QObject::connect(&sets(), &CIptcDataSetController::setDataChanged, [&](CIptcDataSet* set) {
        seenSets << set;
        seenCounts << set->entryCount();
    });
    ASSERT_TRUE(sets().addIptcData({field(QStringLiteral("Country")), field(QStringLiteral("State"))}, travel, 1));
    EXPECT_EQ(seenSets, QList<CIptcDataSet*>{travel});
    EXPECT_EQ(seenCounts, QList<int>{4});
    EXPECT_EQ(travel->entry(1)->label(), QStringLiteral("IPTC:Country"));
    EXPECT_EQ(city->sets(), QList<CIptcDataSet*>{travel});
    EXPECT_EQ(snapshotDump(), setsDump());

    // A rename carries the old name.
    QSignalSpy names(&sets(), &CIptcDataSetController::setNameChanged);
    sets().setName(travel, QStringLiteral("Trips"));
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.at(0).at(1).toString(), QStringLiteral("Travel"));
    EXPECT_EQ(travel->name(), QStringLiteral("Trips"));
    EXPECT_EQ(snapshotDump(), setsDump());
    sets().setName(travel, QStringLiteral("Trips"));
    EXPECT_EQ(names.count(), 1) << "the same name makes no command";
    sets().setName(travel, QStringLiteral("Camera"));
    EXPECT_EQ(travel->name(), QStringLiteral("Camera 2")) << "sets are found by name";

    QSignalSpy preference(&sets(), &CIptcDataSetController::preferenceChanged);
    sets().preferencesChanged();
    EXPECT_EQ(preference.count(), 1);
}

TEST_F(MetadataSetsTest, TheSetFileRoundTripsAndIsWrittenOnlyWhenChanged)
{
    const SetList written{{QStringLiteral("Städte & <Orte>"), {QStringLiteral(";City"), QStringLiteral(";Country")}},
                          {QStringLiteral("Empty"), {}},
                          {QStringLiteral("a;b"), {QStringLiteral("a;b;City")}}};
    writeSetsFile(written);
    openManager();
    EXPECT_EQ(setsDump(), QStringLiteral("Städte & <Orte>: ;City, ;Country | Empty:  | a;b: a;b;City"));
    sets().getSet(0)->setExpanded(true);
    closeManager();
    // The flag alone changed the file; read back it holds the same sets.
    openManager();
    EXPECT_TRUE(sets().getSet(0)->isExpanded());
    EXPECT_EQ(setsDump(), QStringLiteral("Städte & <Orte>: ;City, ;Country | Empty:  | a;b: a;b;City"));

    // An unchanged save leaves the file as it is.
    const QString file = CIptcDataSetController::setsFile();
    const QDateTime old = QDateTime::fromSecsSinceEpoch(946684800);
    {
        QFile stamp(file);
        ASSERT_TRUE(stamp.open(QIODevice::ReadWrite));
        ASSERT_TRUE(stamp.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(sets().saveSets());
    EXPECT_EQ(QFileInfo(file).lastModified(), old);

    // A write that fails (the language folder replaced by a file) keeps the
    // sets in memory, and the old file is back once the folder is.
    const QByteArray before = setsFileBytes();
    sets().doAddSet(new CIptcDataSet(QStringLiteral("More")), -1);
    const QString folder = QFileInfo(file).path();
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".away")));
    testsupport::writeFile(folder, "not a folder");
    EXPECT_FALSE(sets().saveSets());
    EXPECT_EQ(sets().setCount(), 4);
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral(".away"), folder));
    EXPECT_EQ(setsFileBytes(), before);
    EXPECT_TRUE(sets().saveSets());
    EXPECT_TRUE(setsFileBytes().contains("name=\"More\""));
}

TEST_F(MetadataSetsTest, AnUnreadableFileLoadsNoSetsAndIsKeptAsideBeforeItIsWrittenOver)
{
    const QByteArray truncated = "<!DOCTYPE VurivodiDiziru>\n<VurivodiDiziru version=\"1\"><CIptcDataSet name=\"Trav";
    writeSetsBytes(truncated);
    openManager();
    EXPECT_EQ(sets().setCount(), 0);
    EXPECT_TRUE(sets().setsFileUnreadable());
    EXPECT_EQ(snapshotDump(), QString());
    EXPECT_EQ(setsFileBytes(), truncated) << "loading writes nothing";
    // The window's deactivation saves: the broken bytes move aside first.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(manager().view(), &deactivate);
    QFile kept(CIptcDataSetController::setsFile() + QStringLiteral(".bak"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), truncated);
    openManager();
    EXPECT_FALSE(sets().setsFileUnreadable());
    EXPECT_EQ(sets().setCount(), 0);
}

// The shipped file: "Default" for the panel and the gallery, "Small" for
// the HUD, every path naming a field of the catalogue, the same in every
// language folder.
TEST_F(MetadataSetsTest, TheShippedSetsNameOnlyCatalogueFields)
{
    const QString folder = testsupport::sourceDir() + QStringLiteral("/resources/defaults/locale");
    const QStringList languages = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(languages.isEmpty());
    const QStringList catalogue = IptcDataDisplay().properties();
    QByteArray first;
    for (const QString& language : languages) {
        const QString path = folder + QLatin1Char('/') + language + QStringLiteral("/metaDataSets.xml");
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = in.readAll();
        if (first.isNull())
            first = bytes;
        EXPECT_EQ(bytes, first) << language.toStdString();
        writeSetsBytes(bytes);
        openManager();
        ASSERT_EQ(sets().setCount(), 2) << language.toStdString();
        EXPECT_EQ(sets().getSet(0)->name(), QStringLiteral("Default"));
        EXPECT_EQ(sets().getSet(1)->name(), QStringLiteral("Small"));
        for (const CIptcDataSet* set : sets().sets()) {
            for (const QString& entry : set->iptcDataList()) {
                EXPECT_TRUE(entry.startsWith(QLatin1Char(';'))) << entry.toStdString();
                EXPECT_TRUE(catalogue.contains(IptcDataSetSnapshot::fieldId(entry))) << entry.toStdString();
            }
        }
        EXPECT_EQ(sets().getSet(0)->entryCount(), catalogue.size());
        showManager();
        EXPECT_EQ(sets().getSet(0)->entryCount(), catalogue.size()) << "the field tree keeps every entry";
    }
}

} // namespace
