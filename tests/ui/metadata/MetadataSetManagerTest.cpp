// The metadata-set item model and the metadata set manager window: the
// model checker through a run of edits, cells, flags and header, the drags
// and drops of sets and fields, the field list built once at the first show
// and sorted by group, move-drags that leave it whole, refused drops, the
// window size and the file written when the window loses the activation.
#include "MetadataSetFixture.h"

#include "commands/selection/Commander.h"
#include "core/scribe/CIptcData.h"
#include "core/scribe/CIptcDataSet.h"
#include "core/state/Globals.h"
#include "ui/metadata/CIptcDataController.h"
#include "ui/metadata/CIptcDataSetModel.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QTreeView>

#include <memory>

namespace {

using namespace metadatatest;

class MetadataSetManagerTest : public MetadataSetFixture
{
protected:
    Commander& hub() { return *Commander::instance(); }
    void openWith(const SetList& list)
    {
        writeSetsFile(list);
        openManager();
        showManager();
    }
    CIptcDataSetModel& model() { return *manager().view()->setModel(); }
    QModelIndex setIndex(const QString& name)
    {
        return model().createModelIndex(sets().findSet(name), nullptr);
    }
    // The field list's rows (sorted, as the tree shows them) whose labels
    // are given, dragged out as the view would.
    QMimeData* dragFields(const QStringList& labels)
    {
        QAbstractItemModel* proxy = manager().view()->form().iptcDataTreeView->model();
        QModelIndexList rows;
        for (int row = 0; row < proxy->rowCount(); ++row) {
            const QModelIndex index = proxy->index(row, 0);
            if (labels.contains(index.data().toString()))
                rows.append(index);
        }
        EXPECT_EQ(rows.size(), labels.size());
        return proxy->mimeData(rows);
    }
};

TEST_F(MetadataSetManagerTest, TheSetModelPassesTheCheckerThroughEditsAndShowsNamesAndLabels)
{
    openWith({{QStringLiteral("Travel"), {QStringLiteral(";City"), QStringLiteral(";Country")}},
              {QStringLiteral("Camera"), {QStringLiteral(";TIFFTAG_MAKE")}}});
    QAbstractItemModelTester tester(&model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QByteArray start = setsDocument();
    sets().addSet();
    sets().addIptcData({field(QStringLiteral("State"))}, sets().findSet(QStringLiteral("Travel")), 1);
    sets().moveSets({new CIptcDataSet(QStringLiteral("Camera"))}, 0);
    CIptcDataSet* travel = sets().findSet(QStringLiteral("Travel"));
    hub().push(new CIptcDataSetRemoveCmd(&sets(), {sets().findSet(QStringLiteral("New Set"))}, {travel->entry(0)}));
    sets().setName(travel, QStringLiteral("Trips"));
    const QByteArray end = setsDocument();
    while (hub().index() > 0)
        hub().undo();
    EXPECT_EQ(setsDocument(), start);
    while (hub().index() < hub().count())
        hub().redo();
    EXPECT_EQ(setsDocument(), end);

    EXPECT_EQ(model().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Metadata Sets"));
    EXPECT_FALSE(model().headerData(1, Qt::Horizontal).isValid());
    EXPECT_EQ(model().columnCount(), 1);
    const QModelIndex trips = setIndex(QStringLiteral("Trips"));
    ASSERT_TRUE(trips.isValid());
    const QModelIndex state = model().index(0, 0, trips);
    EXPECT_EQ(trips.data().toString(), QStringLiteral("Trips"));
    EXPECT_EQ(state.data().toString(), QStringLiteral("IPTC:State"));
    EXPECT_FALSE(state.data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(model().flags(trips), Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                                        Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);
    EXPECT_EQ(model().flags(state), Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
    EXPECT_EQ(model().flags(QModelIndex()), Qt::ItemIsDropEnabled);

    // Editing a name to the same text makes no step; an entry is no editor.
    const int steps = hub().count();
    EXPECT_TRUE(model().setData(trips, QStringLiteral("Trips")));
    EXPECT_FALSE(model().setData(state, QStringLiteral("x")));
    EXPECT_EQ(hub().count(), steps);
    EXPECT_TRUE(model().setData(trips, QStringLiteral("Away")));
    EXPECT_EQ(hub().undoText(), QStringLiteral("rename set"));
}

TEST_F(MetadataSetManagerTest, DragsAndDropsFollowTheRulesOfSetsAndFields)
{
    openWith({{QStringLiteral("Travel"), {QStringLiteral(";City"), QStringLiteral(";Country")}},
              {QStringLiteral("Camera"), {QStringLiteral(";TIFFTAG_MAKE")}}});
    const QModelIndex travel = setIndex(QStringLiteral("Travel"));
    const QModelIndex city = model().index(0, 0, travel);
    // A set with one of its own fields starts no drag.
    std::unique_ptr<QMimeData> mixed(model().mimeData({travel, city}));
    EXPECT_FALSE(mixed);
    std::unique_ptr<QMimeData> setDrag(model().mimeData({travel, travel}));
    ASSERT_TRUE(setDrag);
    EXPECT_TRUE(setDrag->hasFormat(QString::fromLatin1(CIptcDataSetModel::kSetMimeType)));
    EXPECT_TRUE(setDrag->text().contains(QStringLiteral("Travel")));

    const struct
    {
        const char* what;
        std::function<QMimeData*()> data;
        Qt::DropAction action;
        int row;
        std::function<QModelIndex()> parent;
        bool accepted;
        const char* after;
    } drops[] = {
        {"fields onto a set go after its last field", [&] { return dragFields({QStringLiteral("IPTC:State")}); },
         Qt::CopyAction, -1, [&] { return setIndex(QStringLiteral("Camera")); }, true,
         "Travel: ;City, ;Country | Camera: ;TIFFTAG_MAKE, ;State"},
        {"fields between two fields go at that row",
         [&] { return dragFields({QStringLiteral("Misc:Filename"), QStringLiteral("IPTC:Headline")}); },
         Qt::CopyAction, 1, [&] { return setIndex(QStringLiteral("Travel")); }, true,
         "Travel: ;City, ;Headline, ;filename, ;Country | Camera: ;TIFFTAG_MAKE, ;State"},
        {"fields between the sets do nothing", [&] { return dragFields({QStringLiteral("IPTC:State")}); },
         Qt::CopyAction, 1, [] { return QModelIndex(); }, false, nullptr},
        {"fields moved (not copied) are refused", [&] { return dragFields({QStringLiteral("IPTC:State")}); },
         Qt::MoveAction, -1, [&] { return setIndex(QStringLiteral("Travel")); }, false, nullptr},
        {"a set onto a set does nothing", [&] { return model().mimeData({setIndex(QStringLiteral("Camera"))}); },
         Qt::CopyAction, -1, [&] { return setIndex(QStringLiteral("Travel")); }, false, nullptr},
        {"a set copied between rows comes renamed at the row",
         [&] { return model().mimeData({setIndex(QStringLiteral("Camera"))}); }, Qt::CopyAction, 0,
         [] { return QModelIndex(); }, true,
         "Camera 2: ;TIFFTAG_MAKE, ;State | Travel: ;City, ;Headline, ;filename, ;Country | Camera: ;TIFFTAG_MAKE, ;State"},
        {"a set moved between rows moves",
         [&] { return model().mimeData({setIndex(QStringLiteral("Travel"))}); }, Qt::MoveAction, -1,
         [] { return QModelIndex(); }, true,
         "Camera 2: ;TIFFTAG_MAKE, ;State | Camera: ;TIFFTAG_MAKE, ;State | Travel: ;City, ;Headline, ;filename, ;Country"},
        {"a malformed document is refused",
         [] {
             auto* data = new QMimeData;
             data->setData(QString::fromLatin1(CIptcDataSetModel::kFieldMimeType), "<VurivodiDiziru><CIptcData name=");
             return data;
         },
         Qt::CopyAction, -1, [&] { return setIndex(QStringLiteral("Travel")); }, false, nullptr},
        {"a payload nested 10,000 deep is refused",
         [] {
             QByteArray nested = "<!DOCTYPE VurivodiDiziru>\n<VurivodiDiziru version=\"1\">";
             for (int i = 0; i < 10000; ++i)
                 nested += "<CIptcData name=\"City\" path=\";City\">";
             for (int i = 0; i < 10000; ++i)
                 nested += "</CIptcData>";
             nested += "</VurivodiDiziru>";
             auto* data = new QMimeData;
             data->setData(QString::fromLatin1(CIptcDataSetModel::kFieldMimeType), nested);
             return data;
         },
         Qt::CopyAction, -1, [&] { return setIndex(QStringLiteral("Travel")); }, false, nullptr},
        {"plain text is refused",
         [] {
             auto* data = new QMimeData;
             data->setText(QStringLiteral(";City"));
             return data;
         },
         Qt::CopyAction, -1, [&] { return setIndex(QStringLiteral("Travel")); }, false, nullptr},
        {"a link action is refused", [&] { return dragFields({QStringLiteral("IPTC:State")}); }, Qt::LinkAction, -1,
         [&] { return setIndex(QStringLiteral("Travel")); }, false, nullptr},
    };
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.what);
        const QString before = setsDump();
        const int steps = hub().count();
        std::unique_ptr<QMimeData> data(drop.data());
        ASSERT_TRUE(data);
        EXPECT_EQ(model().dropMimeData(data.get(), drop.action, drop.row, 0, drop.parent()), drop.accepted);
        EXPECT_EQ(setsDump(), drop.after ? QString::fromLatin1(drop.after) : before);
        EXPECT_EQ(hub().count(), steps + (drop.accepted ? 1 : 0));
    }
}

TEST_F(MetadataSetManagerTest, TheFieldListIsBuiltOnceSortedByGroupAndTakesNoDrop)
{
    globals->settings.remove(QStringLiteral("IptcManagerWidget"));
    writeSetsFile({{QStringLiteral("Travel"), {QStringLiteral(";City")}}});
    openManager();
    CIptcDataManagerWidget* window = manager().view();
    EXPECT_EQ(window->size(), QSize(511, 411));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Metadata Set Manager"));
    EXPECT_EQ(manager().fieldController()->getRoot()->childCount(), 0) << "nothing before the first show";
    showManager();
    uitest::saveScreenshot(*window, QStringLiteral("metadata-set-manager"));
    QAbstractItemModel* fields = window->form().iptcDataTreeView->model();
    ASSERT_EQ(fields->rowCount(), 87);
    QStringList labels;
    for (int row = 0; row < fields->rowCount(); ++row)
        labels << fields->index(row, 0).data().toString();
    QStringList sorted = labels;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(labels, sorted);
    QStringList groups;
    for (const QString& label : qAsConst(labels)) {
        const QString group = label.section(QLatin1Char(':'), 0, 0);
        if (groups.isEmpty() || groups.last() != group)
            groups << group;
    }
    EXPECT_EQ(groups, QStringList({QStringLiteral("EXIF"), QStringLiteral("GPS"), QStringLiteral("IPTC"),
                                   QStringLiteral("Metadata"), QStringLiteral("Misc")}));
    const QStringList misc = labels.filter(QRegularExpression(QStringLiteral("^Misc:")));
    ASSERT_EQ(misc.size(), 3);
    EXPECT_TRUE(misc.first().startsWith(QStringLiteral("Misc:Date"))) << misc.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(fields->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Metadata"));

    // A move-drag's removal leaves every row; drops are refused.
    std::unique_ptr<QMimeData> drag(dragFields({QStringLiteral("IPTC:City")}));
    ASSERT_TRUE(drag);
    EXPECT_TRUE(drag->hasFormat(QString::fromLatin1(CIptcDataSetModel::kFieldMimeType)));
    EXPECT_TRUE(fields->removeRows(0, 3));
    EXPECT_EQ(fields->rowCount(), 87);
    EXPECT_FALSE(fields->dropMimeData(drag.get(), Qt::CopyAction, -1, 0, QModelIndex()));
    EXPECT_FALSE(fields->dropMimeData(drag.get(), Qt::CopyAction, -1, 0, fields->index(0, 0)));
    EXPECT_EQ(fields->rowCount(), 87);

    // A second show rebuilds nothing.
    CIptcData* first = manager().fieldController()->getRoot()->child(0);
    window->hide();
    showManager();
    EXPECT_EQ(manager().fieldController()->getRoot()->childCount(), 87);
    EXPECT_EQ(manager().fieldController()->getRoot()->child(0), first);

    // Losing the activation writes the changed file; the size is kept.
    sets().addIptcData({field(QStringLiteral("State"))}, sets().getSet(0), -1);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(window, &deactivate);
    EXPECT_TRUE(setsFileBytes().contains(";State"));
    window->resize(600, 450);
    window->hide();
    openManager();
    EXPECT_EQ(manager().view()->size(), QSize(600, 450));
}

} // namespace
