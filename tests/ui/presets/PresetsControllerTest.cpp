// The presets controller, its item model and the preset commands over a
// presets folder in a temporary user folder: the tree read from disk, the
// stored favourites and expanded folders, renames (typed names that would
// leave the folder included), new folders, drops and removals through the
// command hub with undo and redo, and presets applied to live versions of a
// real catalog.
#include "../UserFolderFixture.h"

#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "core/base/XQString.h"
#include "library/base/CPresetsItem.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "SettingsTestSupport.h"
#include "ui/presets/CPresetsController.h"
#include "ui/presets/CPresetsDataModel.h"
#include "ui/presets/IPresetsWidget.h"
#include "ui/presets/PresetCommands.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <string>

using namespace commandstest;

namespace {

class FakePresetsView : public IPresetsWidget
{
public:
    void menuUpdated() override { ++menuUpdates; }
    CPresetsItem* selectedItem() override { return selected; }
    void dataItemChanged(CPresetsItem* first, CPresetsItem* last) override
    {
        if (model)
            model->dataChanged(first, last);
    }
    void deselect() override { ++deselects; }
    bool inManageMode() const override { return manage; }
    CPresetsDataModel* dataModel() const override { return model; }
    void expandPresets() override { ++expands; }

    CPresetsDataModel* model = nullptr;
    CPresetsItem* selected = nullptr;
    bool manage = true;
    int menuUpdates = 0;
    int deselects = 0;
    int expands = 0;
};

class PresetsControllerTest : public uitest::UserFolderFixture
{
protected:
    void SetUp() override
    {
        UserFolderFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_presets = m_config.filePath(QStringLiteral("user/Presets"));
    }
    void TearDown() override
    {
        m_model.reset();
        UserFolderFixture::TearDown();
    }

    // A preset file with a base-layer exposure.
    void writePreset(const QString& relative, double exposure = 1.0)
    {
        Settings settings(true);
        settingstest::optionsOf(settings.layerByID(0)).setDouble(QStringLiteral("exposureval"), 0, exposure);
        XQString text;
        ASSERT_TRUE(settings.writeToString(text));
        touch(relative, text.toUtf8());
    }
    void touch(const QString& relative, const QByteArray& bytes = QByteArray("x"))
    {
        const QString path = m_presets + QLatin1Char('/') + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(m_presets + QLatin1Char('/') + relative); }
    // A new view, controller and model over the folder.
    CPresetsController* open()
    {
        m_model.reset();
        m_view = FakePresetsView();
        auto* controller = new CPresetsController(&m_view);
        m_model = std::make_unique<CPresetsDataModel>(controller);
        m_view.model = m_model.get();
        return controller;
    }
    // The tree as "name[/]" lines, indented per level; flags: * favourite,
    // + expanded.
    static QString tree(const CPresetsItem* item, int depth = 0)
    {
        QString text;
        for (const CPresetsItem* child : item->children()) {
            text += QString(depth * 2, QLatin1Char(' ')) + child->name() + (child->isFolder() ? QStringLiteral("/") : QString())
                + (child->showsInMenu() ? QStringLiteral("*") : QString())
                + (child->isExpanded() ? QStringLiteral("+") : QString()) + QLatin1Char('\n');
            text += tree(child, depth + 1);
        }
        return text;
    }
    QStringList stored(const char* array)
    {
        QStringList paths;
        QSettings& preferences = globals->settings;
        const int size = preferences.beginReadArray(QStringLiteral("Presets/") + QLatin1String(array));
        for (int i = 0; i < size; ++i) {
            preferences.setArrayIndex(i);
            paths.append(preferences.value(QStringLiteral("path")).toString());
        }
        preferences.endArray();
        return paths;
    }
    void select(const QList<DbID>& versions, const QList<DbID>& active)
    {
        m_selection.beginChange();
        quint64 handle = 1;
        for (const DbID& id : versions) {
            SelectionRecord record(HID(id.catalog(), handle++), DbID(id.catalog(), 1), id);
            record.flags = SelectionRecord::Visible | (active.contains(id) ? quint32(SelectionRecord::Active) : 0u);
            m_selection.addItem(record);
        }
        m_selection.endChange();
    }

    QString m_presets;
    FakePresetsView m_view;
    std::unique_ptr<CPresetsDataModel> m_model;
};

TEST_F(PresetsControllerTest, TreeShowsOneLevelOfFoldersAndOnlyVisiblePresets)
{
    writePreset(QStringLiteral("Warm.xmp"));
    writePreset(QStringLiteral("b Portraits/Soft.xmp"));
    writePreset(QStringLiteral("b Portraits/Hard.2011.xmp"));
    writePreset(QStringLiteral("b Portraits/Deeper/Lost.xmp"));
    writePreset(QStringLiteral("a Landscapes/Green.xmp"));
    touch(QStringLiteral("notes.txt"));
    touch(QStringLiteral("Upper.XMP"));
    writePreset(QStringLiteral(".hidden.xmp"));
    writePreset(QStringLiteral(".Secret/Inside.xmp"));
    CPresetsController* controller = open();
    CPresetsItem* root = controller->getPresetsRoot();
    // First use: the first folder opens and its presets become favourites.
    EXPECT_EQ(tree(root), QStringLiteral("a Landscapes/+\n  Green*\nb Portraits/\n  Hard.2011\n  Soft\nWarm\n"));
    EXPECT_EQ(stored("MenuItems"), QStringList{QStringLiteral("Presets/a Landscapes/Green")});
    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    EXPECT_EQ(controller->findItem(root, QStringLiteral("Presets")), root);
    EXPECT_EQ(controller->findItem(root, QStringLiteral("Presets/b Portraits/Hard.2011"))->fileName(),
              QStringLiteral("Hard.2011.xmp"));
    EXPECT_EQ(controller->findItem(root, QStringLiteral("Other/Warm")), nullptr);
    EXPECT_EQ(controller->findItem(root, QStringLiteral("Presets/Missing")), nullptr);

    // Later loads follow only the stored lists; a favourite deleted outside
    // the program leaves them.
    CPresetsItem* soft = controller->findItem(root, QStringLiteral("Presets/b Portraits/Soft"));
    controller->setItemShowsInMenu(soft, true);
    controller->findItem(root, QStringLiteral("Presets/b Portraits"))->setExpanded(true);
    ASSERT_TRUE(QFile::remove(m_presets + QStringLiteral("/a Landscapes/Green.xmp")));
    controller = open();
    EXPECT_EQ(tree(controller->getPresetsRoot()), QStringLiteral("a Landscapes/+\nb Portraits/+\n  Hard.2011\n  Soft*\nWarm\n"));
    EXPECT_EQ(stored("MenuItems"), QStringList{QStringLiteral("Presets/b Portraits/Soft")});
}

TEST_F(PresetsControllerTest, ExpandedFoldersStayStoredWhenTheTreeWasNeverLoaded)
{
    writePreset(QStringLiteral("Folder/A.xmp"));
    CPresetsController* controller = open();
    controller->getPresetsRoot();
    EXPECT_TRUE(stored("Expanded").isEmpty()) << "written on reload and at the end";
    m_model.reset();
    EXPECT_EQ(stored("Expanded"), QStringList{QStringLiteral("Presets/Folder")});
    open();
    m_model.reset();
    EXPECT_EQ(stored("Expanded"), QStringList{QStringLiteral("Presets/Folder")});
}

TEST_F(PresetsControllerTest, RenamesStayInsideTheirFolderAndNeverReplace)
{
    writePreset(QStringLiteral("Folder/A.xmp"));
    writePreset(QStringLiteral("Folder/B.xmp"));
    CPresetsController* controller = open();
    CPresetsItem* a = controller->findItem(controller->getPresetsRoot(), QStringLiteral("Presets/Folder/A"));
    struct Case
    {
        const char* name;
        bool renamed;
    };
    // 251 bytes and ".xmp" are the longest file name.
    const std::string longest(251, 'x');
    const std::string tooLong(252, 'y');
    const Case cases[] = {{"../x", false},         {"a/b", false},        {".x", false},     {"", false},
                          {"..", false},           {"B", false},          {"a\\b", false},  {"line\nfeed", false},
                          {"tab\tstop", false},    {tooLong.c_str(), false}, {"Ä b.c", true}, {"50% = warm", true},
                          {longest.c_str(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = a->name();
        EXPECT_EQ(controller->setItemName(a, QString::fromUtf8(c.name)), c.renamed);
        EXPECT_EQ(a->name(), c.renamed ? QString::fromUtf8(c.name) : before);
        EXPECT_EQ(exists(QStringLiteral("Folder/") + a->name() + QStringLiteral(".xmp")), true);
    }
    EXPECT_FALSE(exists(QStringLiteral("Folder/A.xmp")));
    EXPECT_TRUE(exists(QStringLiteral("Folder/B.xmp")));
    EXPECT_FALSE(exists(QStringLiteral("x.xmp")));
    EXPECT_EQ(QDir(m_presets + QStringLiteral("/Folder")).entryList(QDir::Files).size(), 2);

    // Through the model's edit role, with a folder too.
    CPresetsItem* folder = controller->findItem(controller->getPresetsRoot(), QStringLiteral("Presets/Folder"));
    EXPECT_TRUE(m_model->setData(m_model->createModelIndex(folder), QStringLiteral("Renamed")));
    EXPECT_TRUE(QFileInfo(m_presets + QStringLiteral("/Renamed")).isDir());
    EXPECT_EQ(m_model->createModelIndex(folder).data().toString(), QStringLiteral("Renamed"));
}

TEST_F(PresetsControllerTest, FlagsFollowKindManageModeAndColumn)
{
    writePreset(QStringLiteral("Folder/A.xmp"));
    CPresetsController* controller = open();
    const QModelIndex folder = m_model->index(0, 0);
    const QModelIndex preset = m_model->index(0, 0, folder);
    using F = Qt::ItemFlag;
    struct Case
    {
        const char* name;
        QModelIndex index;
        bool manage;
        Qt::ItemFlags flags;
    };
    const Case cases[] = {
        {"folder", folder, false, F::ItemIsEnabled | F::ItemIsDropEnabled},
        {"folder, manage", folder, true, F::ItemIsEnabled | F::ItemIsDropEnabled | F::ItemIsSelectable | F::ItemIsEditable},
        {"folder, column 1", folder.siblingAtColumn(1), true, F::ItemIsEnabled},
        {"preset", preset, false, F::ItemIsEnabled | F::ItemIsSelectable},
        {"preset, manage", preset, true,
         F::ItemIsEnabled | F::ItemIsSelectable | F::ItemIsEditable | F::ItemIsDragEnabled},
        {"preset, column 1", preset.siblingAtColumn(1), false, F::ItemIsEnabled | F::ItemIsUserCheckable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_view.manage = c.manage;
        EXPECT_EQ(m_model->flags(c.index), c.flags);
    }
    EXPECT_TRUE(m_model->flags(QModelIndex()).testFlag(Qt::ItemIsDropEnabled));
    EXPECT_FALSE(folder.siblingAtColumn(1).data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(m_model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("Show in My Favorites presets Menu"));

    // Unchecking takes the preset out of My Favorites at once.
    EXPECT_EQ(preset.siblingAtColumn(1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    const int updates = m_view.menuUpdates;
    EXPECT_TRUE(m_model->setData(preset.siblingAtColumn(1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(controller->menuItems().isEmpty());
    EXPECT_TRUE(stored("MenuItems").isEmpty());
    EXPECT_EQ(m_view.menuUpdates, updates + 1);
}

TEST_F(PresetsControllerTest, DropsMovePresetFilesUndoably)
{
    writePreset(QStringLiteral("Source/A.xmp"));
    writePreset(QStringLiteral("Source/B.xmp"));
    writePreset(QStringLiteral("Source/Taken.xmp"));
    writePreset(QStringLiteral("Target/Taken.xmp"));
    CPresetsController* controller = open();
    Commander* hub = Commander::instance();
    auto drop = [&](const QStringList& names) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& name : names)
            urls.append(QUrl::fromLocalFile(m_presets + QStringLiteral("/Source/") + name + QStringLiteral(".xmp")));
        data.setUrls(urls);
        const QModelIndex target = m_model->createModelIndex(
            controller->findItem(controller->getPresetsRoot(), QStringLiteral("Presets/Target")));
        return m_model->dropMimeData(&data, Qt::MoveAction, 0, 0, target);
    };
    // A taken name spoils the whole drop.
    EXPECT_FALSE(drop({QStringLiteral("A"), QStringLiteral("Taken")}));
    EXPECT_EQ(hub->count(), 0);
    EXPECT_TRUE(exists(QStringLiteral("Source/A.xmp")));

    ASSERT_TRUE(drop({QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(hub->undoText(), QStringLiteral("move presets"));
    EXPECT_TRUE(exists(QStringLiteral("Target/A.xmp")) && exists(QStringLiteral("Target/B.xmp")));
    // Favourites are kept by path: the moved ones are no longer among them.
    EXPECT_EQ(tree(controller->getPresetsRoot()), QStringLiteral("Source/+\n  Taken*\nTarget/\n  A\n  B\n  Taken\n"));
    hub->undo();
    EXPECT_TRUE(exists(QStringLiteral("Source/A.xmp")) && exists(QStringLiteral("Source/B.xmp")));
    EXPECT_FALSE(exists(QStringLiteral("Target/A.xmp")));

    // A file that appears at a destination meanwhile is never replaced: the
    // redo fails whole and the stack stays where it was.
    touch(QStringLiteral("Target/B.xmp"), "someone else's");
    hub->redo();
    EXPECT_EQ(hub->index(), 0);
    EXPECT_TRUE(exists(QStringLiteral("Source/A.xmp")) && exists(QStringLiteral("Source/B.xmp")));
    EXPECT_FALSE(exists(QStringLiteral("Target/A.xmp")));
    QFile other(m_presets + QStringLiteral("/Target/B.xmp"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("someone else's"));
}

TEST_F(PresetsControllerTest, RemovalsGoToTheTrashAndComeBack)
{
    writePreset(QStringLiteral("Folder/A.xmp"));
    writePreset(QStringLiteral("Folder/B.xmp"));
    writePreset(QStringLiteral("Single.xmp"));
    CPresetsController* controller = open();
    Commander* hub = Commander::instance();
    CPresetsItem* root = controller->getPresetsRoot();
    QList<QModelIndex> one{m_model->createModelIndex(controller->findItem(root, QStringLiteral("Presets/Single")))};
    controller->remove(one);
    EXPECT_EQ(hub->undoText(), QStringLiteral("remove preset"));
    EXPECT_FALSE(exists(QStringLiteral("Single.xmp")));
    EXPECT_TRUE(QFileInfo::exists(m_config.filePath(QStringLiteral("data/Trash/files/Single.xmp"))));

    root = controller->getPresetsRoot();
    QList<QModelIndex> both{m_model->createModelIndex(controller->findItem(root, QStringLiteral("Presets/Folder"))),
                            m_model->createModelIndex(controller->findItem(root, QStringLiteral("Presets/Folder/A")))};
    controller->remove(both);
    EXPECT_EQ(hub->undoText(), QStringLiteral("remove presets"));
    EXPECT_FALSE(exists(QStringLiteral("Folder")));
    // Only the folder went, with its presets inside it.
    EXPECT_TRUE(QFileInfo::exists(m_config.filePath(QStringLiteral("data/Trash/files/Folder/A.xmp"))));
    EXPECT_EQ(tree(controller->getPresetsRoot()), QString());

    hub->undo();
    hub->undo();
    EXPECT_EQ(tree(controller->getPresetsRoot()), QStringLiteral("Folder/\n  A\n  B\nSingle\n"));
    EXPECT_EQ(hub->index(), 0);
}

// A step that fails half-way takes back what it did: the stack drops a
// failed first redo, and nothing may stay moved or trashed without an entry.
TEST_F(PresetsControllerTest, HalfDoneMovesAndRemovalsAreTakenBack)
{
    writePreset(QStringLiteral("Source/A.xmp"));
    writePreset(QStringLiteral("Source/B.xmp"));
    writePreset(QStringLiteral("Target/C.xmp"));
    CPresetsController* controller = open();
    Commander* hub = Commander::instance();
    CPresetsItem* target = controller->findItem(controller->getPresetsRoot(), QStringLiteral("Presets/Target"));
    const QList<QUrl> urls{QUrl::fromLocalFile(m_presets + QStringLiteral("/Source/A.xmp")),
                           QUrl::fromLocalFile(m_presets + QStringLiteral("/Source/B.xmp"))};
    auto* move = new CPresetsMoveCmd(controller, target, urls, 0);
    ASSERT_TRUE(move->isValid());
    // B goes away between the plan and the move.
    ASSERT_TRUE(QFile::rename(m_presets + QStringLiteral("/Source/B.xmp"), m_config.filePath(QStringLiteral("B.xmp"))));
    EXPECT_FALSE(hub->push(move));
    EXPECT_EQ(hub->count(), 0);
    EXPECT_TRUE(exists(QStringLiteral("Source/A.xmp")));
    EXPECT_FALSE(exists(QStringLiteral("Target/A.xmp")));

    CPresetsItem* root = controller->getPresetsRoot();
    QList<CPresetsItem*> items{controller->findItem(root, QStringLiteral("Presets/Source/A")),
                               controller->findItem(root, QStringLiteral("Presets/Target/C"))};
    ASSERT_TRUE(QFile::remove(m_presets + QStringLiteral("/Target/C.xmp")));
    controller->pushRemovePresets(items);
    EXPECT_EQ(hub->count(), 0);
    EXPECT_TRUE(exists(QStringLiteral("Source/A.xmp")));
    EXPECT_FALSE(QFileInfo::exists(m_config.filePath(QStringLiteral("data/Trash/files/A.xmp"))));
}

TEST_F(PresetsControllerTest, NewFoldersTakeTheNextFreeUntitledName)
{
    ASSERT_TRUE(QDir().mkpath(m_presets + QStringLiteral("/untitled folder")));
    CPresetsController* controller = open();
    QList<QModelIndex> none;
    controller->addFolder(none);
    controller->addFolder(none);
    const QList<CPresetsItem*>& top = controller->getPresetsRoot()->children();
    ASSERT_EQ(top.size(), 3);
    // The counter runs for the whole program, so later folders may skip
    // numbers; a fresh run gives 2 and 3.
    const QString base = QStringLiteral("Untitled Folder ");
    ASSERT_TRUE(top.at(1)->name().startsWith(base));
    ASSERT_TRUE(top.at(2)->name().startsWith(base));
    const int first = top.at(1)->name().mid(base.size()).toInt();
    const int second = top.at(2)->name().mid(base.size()).toInt();
    EXPECT_GE(first, 2);
    EXPECT_GT(second, first);
    EXPECT_TRUE(top.at(1)->isFolder());
    EXPECT_TRUE(QFileInfo(top.at(2)->path()).isDir());
    EXPECT_EQ(m_model->rowCount(), 3);
    EXPECT_EQ(Commander::instance()->count(), 0) << "making a folder is not undoable";
}

TEST_F(PresetsControllerTest, SavedSettingsBecomeAPresetBesideTheSelection)
{
    writePreset(QStringLiteral("Folder/A.xmp"));
    const Version hot = liveVersion(QStringLiteral("hot.jpg"));
    Commander::instance()->setHotness(hot);
    CPresetsController* controller = open();
    CPresetsItem* root = controller->getPresetsRoot();
    m_view.selected = controller->findItem(root, QStringLiteral("Presets/Folder/A"));
    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    controller->addSettings(nullptr, QStringLiteral("From hot"));
    EXPECT_TRUE(exists(QStringLiteral("Folder/From hot.xmp")));
    CPresetsItem* made = controller->findItem(root, QStringLiteral("Presets/Folder/From hot"));
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->settings(), nullptr);
    EXPECT_EQ(m_model->rowCount(m_model->createModelIndex(made->parent())), 2);
    // A typed name that would leave the folder is refused.
    controller->addSettings(nullptr, QStringLiteral("../Escaped"));
    EXPECT_FALSE(exists(QStringLiteral("Escaped.xmp")));
    EXPECT_FALSE(QFileInfo::exists(m_config.filePath(QStringLiteral("user/Escaped.xmp"))));
}

TEST_F(PresetsControllerTest, ApplyingFitsOneVersionsCurrentLayerAndSeveralAsStored)
{
    Settings preset(true);
    OptionList& options = settingstest::optionsOf(preset.layerByID(0));
    options.setDouble(QStringLiteral("exposureval"), 0, 1.5);
    options.setDouble(QStringLiteral("highlightval"), 0, 0.7); // the base layer's only
    XQString text;
    ASSERT_TRUE(preset.writeToString(text));
    touch(QStringLiteral("Look.xmp"), text.toUtf8());

    // One version working on its layer 2.
    const Version layered = liveVersion(QStringLiteral("layered.jpg"));
    {
        auto change = std::make_unique<Settings>(false);
        SettingsLayer* layer = settingstest::newLayer(2, 1);
        layer->name = BString(QStringLiteral("Local"));
        settingstest::optionsOf(layer).setDouble(QStringLiteral("exposureval"), 0, 0.25);
        change->addLayer(layer);
        change->curLayer = 2;
        QList<DbID> ids{layered->id()};
        ASSERT_TRUE(Commander::instance()->push(new SettingsChangedCmd(ids, change.release(), QStringLiteral("layer"), {})));
        ASSERT_TRUE(versions()->writeSettings(false, ids));
        ASSERT_EQ(layered->settingsAsset()->settings.curLayer, 2);
    }
    CPresetsController* controller = open();
    CPresetsItem* look = controller->findItem(controller->getPresetsRoot(), QStringLiteral("Presets/Look"));
    select({layered->id()}, {});
    const QVariant baseHighlight = optionOf(layered->id(), QStringLiteral("highlightval"), 0);
    controller->postSettingsChange(look);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Apply Preset: Look"));
    EXPECT_EQ(optionOf(layered->id(), QStringLiteral("exposureval"), 2).toDouble(), 1.5);
    EXPECT_FALSE(optionOf(layered->id(), QStringLiteral("highlightval"), 2).isValid());
    EXPECT_EQ(optionOf(layered->id(), QStringLiteral("highlightval"), 0), baseHighlight);
    EXPECT_NE(baseHighlight.toDouble(), 0.7);
    EXPECT_EQ(optionOf(layered->id(), QStringLiteral("exposureval"), 0).toDouble(), 0.0);

    // Several versions get the preset as stored; with the multi-image view
    // on, only the active ones.
    const QList<DbID> three{liveVersion(QStringLiteral("one.jpg"))->id(), liveVersion(QStringLiteral("two.jpg"))->id(),
                            liveVersion(QStringLiteral("three.jpg"))->id()};
    globals->multiView = true;
    select(three, {three.at(0), three.at(2)});
    controller->postSettingsChange(look);
    EXPECT_EQ(optionOf(three.at(0), QStringLiteral("highlightval")).toDouble(), 0.7);
    EXPECT_EQ(optionOf(three.at(2), QStringLiteral("exposureval")).toDouble(), 1.5);
    EXPECT_FALSE(optionOf(three.at(1), QStringLiteral("exposureval")).isValid());
    // Thumbnails only: every selected version.
    m_thumbnailsOnly = true;
    controller->postSettingsChange(look);
    EXPECT_EQ(optionOf(three.at(1), QStringLiteral("exposureval")).toDouble(), 1.5);

    // A preset without settings does nothing.
    touch(QStringLiteral("Broken.xmp"), "not a preset");
    controller->reloadPresets();
    const int entries = Commander::instance()->count();
    controller->postSettingsChange(controller->findItem(controller->getPresetsRoot(), QStringLiteral("Presets/Broken")));
    EXPECT_EQ(Commander::instance()->count(), entries);
}

} // namespace
