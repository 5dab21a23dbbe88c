// The layer tree over the region manager: what each row shows and allows,
// edits becoming the manager's undo steps, and the drag object, whose
// foreign or copying drops are refused before the manager sees them.
#include "regions/RegionManagerRig.h"

#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"

#include <gtest/gtest.h>

#include <QMimeData>

using namespace regionmanagertest;

namespace {

class RegionDataModelTest : public RegionManagerRig
{
};

TEST_F(RegionDataModelTest, RowsShowNamesChecksAndFlagsByKind)
{
    fourLayers();
    const CRegionDataModel& model = *m_model;
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_FALSE(model.index(4, 0).isValid());
    EXPECT_FALSE(model.index(0, 1).isValid());
    EXPECT_FALSE(model.index(3, 0, rowOf(2)).isValid());
    EXPECT_EQ(model.rowCount(rowOf(2)), 3);
    EXPECT_EQ(model.rowCount(rowOf(2, 0)), 0);
    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemIsDropEnabled);

    struct Row
    {
        int layer, region;
        const char* name;
        QVariant check;
        Qt::ItemFlags flags;
    };
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const QList<Row> rows{
        {0, -1, "Main Layer", QVariant(), base},
        {1, -1, "Heal/Clone Layer", int(Qt::Checked),
         base | Qt::ItemIsEditable | Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable},
        {2, -1, "A", int(Qt::Checked),
         base | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable},
        {2, 1, "Shape 3", int(Qt::Checked), base | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable},
    };
    for (const Row& row : rows) {
        const QModelIndex index = rowOf(row.layer, row.region);
        ASSERT_TRUE(index.isValid()) << row.name;
        EXPECT_EQ(model.data(index).toString(), QLatin1String(row.name));
        EXPECT_EQ(model.data(index, Qt::EditRole).toString(), QLatin1String(row.name));
        EXPECT_EQ(model.data(index, Qt::CheckStateRole).isValid(), row.check.isValid()) << row.name;
        if (row.check.isValid()) {
            EXPECT_EQ(model.data(index, Qt::CheckStateRole).toInt(), row.check.toInt()) << row.name;
        }
        EXPECT_EQ(model.flags(index), row.flags) << row.name;
        EXPECT_EQ(model.parent(index), row.region < 0 ? QModelIndex() : rowOf(row.layer)) << row.name;
        EXPECT_FALSE(model.data(index, Qt::ToolTipRole).isValid());
    }
    // A name with markup is kept as text.
    m_manager->setRegionName(regionOf(2, 0), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(model.data(rowOf(2, 0)).toString(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(model.createModelIndex(m_manager->getLayer(2), regionOf(2, 3)), rowOf(2, 1));
    EXPECT_EQ(model.createModelIndex(m_manager->getLayer(3), nullptr), rowOf(3));
    EXPECT_FALSE(model.createModelIndex(nullptr, nullptr).isValid());
}

TEST_F(RegionDataModelTest, EditsBecomeTheManagersSteps)
{
    fourLayers();
    struct Edit
    {
        int layer, region;
        QVariant value;
        int role;
        bool taken;
        const char* text;
    };
    const QList<Edit> edits{
        {2, 0, int(Qt::Unchecked), Qt::CheckStateRole, true, "Disable Region: Circle 0"},
        {3, -1, int(Qt::Unchecked), Qt::CheckStateRole, true, "Disable Layer: B"},
        {3, -1, int(Qt::Checked), Qt::CheckStateRole, true, "Enable Layer: B"},
        {2, -1, QStringLiteral("Sky"), Qt::EditRole, true, "Change Layer Name: A"},
        {2, 2, QStringLiteral("Path"), Qt::EditRole, true, "Change Region Name: Shape 4"},
        // The same name again is a step too.
        {2, 2, QStringLiteral("Path"), Qt::EditRole, true, "Change Region Name: Path"},
        {2, 2, QStringLiteral("tip"), Qt::ToolTipRole, false, nullptr},
    };
    for (const Edit& edit : edits) {
        const int steps = stack().index();
        EXPECT_EQ(m_model->setData(rowOf(edit.layer, edit.region), edit.value, edit.role), edit.taken);
        EXPECT_EQ(stack().index(), steps + (edit.text ? 1 : 0));
        if (edit.text) {
            EXPECT_EQ(stack().undoText(), QLatin1String(edit.text));
        }
    }
    EXPECT_FALSE(regionOf(2, 0)->enabled());
    EXPECT_EQ(layerAt(2)->name.toQString(), QStringLiteral("Sky"));
    EXPECT_FALSE(m_model->setData(QModelIndex(), QStringLiteral("x"), Qt::EditRole));
}

TEST_F(RegionDataModelTest, TheDragObjectCarriesEntriesAndNoBytes)
{
    fourLayers();
    EXPECT_EQ(m_model->mimeData({}), nullptr);
    EXPECT_EQ(m_model->mimeTypes(), QStringList({QStringLiteral("application/tarvel-region-list")}));
    EXPECT_EQ(m_model->supportedDropActions(), Qt::MoveAction);
    std::unique_ptr<RegionMimeData> drag = dragOf({rowOf(3), rowOf(2, 2), QModelIndex()});
    ASSERT_EQ(drag->entries().size(), 2);
    const RegionMimeData::RegionInfo layer = drag->entries().at(0);
    const RegionMimeData::RegionInfo region = drag->entries().at(1);
    EXPECT_EQ(QList<int>({layer.position, layer.id, layer.type, layer.parentPos}), QList<int>({3, 6, 0, -1}));
    EXPECT_EQ(QList<int>({region.position, region.id, region.type, region.parentPos}), QList<int>({2, 4, 1, 2}));
    EXPECT_TRUE(drag->hasFormat(QStringLiteral("application/tarvel-region-list")));
    EXPECT_EQ(drag->formats().value(0), QStringLiteral("application/tarvel-region-list"));
    EXPECT_TRUE(drag->data(QStringLiteral("application/tarvel-region-list")).isEmpty());

    RegionMimeData empty;
    EXPECT_FALSE(empty.hasFormat(QStringLiteral("application/tarvel-region-list")));
    EXPECT_TRUE(empty.formats().isEmpty());
}

TEST_F(RegionDataModelTest, ForeignOrCopyDropsAreRefusedBeforeTheManager)
{
    fourLayers();
    const QString before = layersText();
    // A legal move of layer B below A, as another program's bytes, as a
    // copy, and then as the move itself.
    QMimeData foreign;
    foreign.setData(QStringLiteral("application/tarvel-region-list"), QByteArray("\0\0\0\3", 4));
    EXPECT_FALSE(m_model->dropMimeData(&foreign, Qt::MoveAction, 2, 0, QModelIndex()));
    std::unique_ptr<RegionMimeData> drag = dragOf({rowOf(3)});
    EXPECT_FALSE(m_model->dropMimeData(drag.get(), Qt::CopyAction, 2, 0, QModelIndex()));
    EXPECT_EQ(stack().index(), 0);
    EXPECT_EQ(layersText(), before);
    EXPECT_TRUE(m_model->dropMimeData(drag.get(), Qt::MoveAction, 2, 0, QModelIndex()));
    EXPECT_EQ(stack().index(), 1);
    EXPECT_EQ(layerAt(2)->name.toQString(), QStringLiteral("B"));
}

} // namespace
