// Container change commands: the organizer panels are restored in order,
// with the controller's commands off around the changes, and the first redo
// at the push leaves the panels alone.
#include "commands/undo/BUndoStack.h"
#include "commands/catalog/ContainerCommands.h"

#include <gtest/gtest.h>

namespace {

QString ids(const QList<DbID>& list)
{
    QStringList out;
    for (const DbID& id : list)
        out << QString::number(id.row());
    return out.join(',');
}

class RecordingPanels : public OrganizerPanels
{
public:
    QStringList calls;

    void forceSelection(const QList<DbID>& folders) override { calls << "catalog " + ids(folders); }
    void setCommandsEnabled(bool enabled) override { calls << QStringLiteral("enabled %1").arg(enabled); }
    void setRecursive(bool on) override { calls << QStringLiteral("subfolders %1").arg(on); }
    void setRefinements(const QList<RefinementStrings>& r, const QList<QList<QString>>& l2,
                        const QList<QList<QString>>&) override
    {
        calls << QStringLiteral("refinements %1 %2").arg(r.size()).arg(l2.isEmpty() ? QString() : l2.first().join(','));
    }
    void forceMetadataSelection(const QStringList& paths) override { calls << "metadata " + paths.join(','); }
    void setSearchString(const QString& text) override { calls << "search " + text; }
    void setDir(const QString& path) override { calls << "dir " + path; }
    void clearFolderSelection() override { calls << "clear folder"; }
    void setCurrentTabIndex(int index) override { calls << QStringLiteral("tab %1").arg(index); }
};

SelectionRecord rec(quint64 n)
{
    SelectionRecord record(HID(1, n), DbID(1, 1), DbID(1, 100 + n));
    record.flags = SelectionRecord::Visible;
    return record;
}

void fill(SelectionList& list, const QList<SelectionRecord>& records)
{
    list.beginChange();
    list.setList(records);
    list.endChange();
}

} // namespace

TEST(ContainerCommands, ChangeRestoresEveryPanelInOrder)
{
    SelectionList live;
    fill(live, {rec(1), rec(2)});
    RecordingPanels panels;
    // The thumbnail selection is applied between the panel changes and the
    // re-enabling of the controller.
    QObject::connect(&live, qOverload<>(&SelectionList::selectionChanged),
                     [&] { panels.calls << QStringLiteral("thumbnails %1").arg(live.selected().size()); });

    BUndoStack stack;
    auto* command = new ContainerChangeCommand(&panels, live);
    EXPECT_EQ(command->text(), QStringLiteral("Change Container"));
    ContainerChangeCommand::PanelState before;
    before.catalogSelection = {DbID(1, 7)};
    before.subfolders = true;
    before.search = "old";
    before.refinements = {RefinementStrings()};
    before.refinementLists2 = {{"a", "b"}};
    ContainerChangeCommand::PanelState after;
    after.folder = "/photos/2026";
    after.metadataPaths = QStringList{"Keywords/Sea"};
    command->setBefore(before);
    command->setAfter(after);
    command->workingSelection()->setList({});
    command->finalize();

    ASSERT_TRUE(stack.push(command));
    EXPECT_EQ(panels.calls, QStringList({"thumbnails 0"})) << "the first redo touches no panel";
    EXPECT_TRUE(live.selected().isEmpty());

    panels.calls.clear();
    stack.undo();
    EXPECT_EQ(panels.calls, QStringList({"enabled 0", "subfolders 1", "catalog 7", "refinements 1 a,b", "metadata ",
                                         "search old", "clear folder", "thumbnails 2", "enabled 1", "tab 0"}));
    EXPECT_EQ(live.selected().size(), 2);

    panels.calls.clear();
    stack.redo();
    EXPECT_EQ(panels.calls, QStringList({"enabled 0", "subfolders 0", "catalog ", "refinements 0 ",
                                         "metadata Keywords/Sea", "search ", "dir /photos/2026", "thumbnails 0",
                                         "enabled 1", "tab 1"}));
}

TEST(ContainerCommands, CatalogTreeSelectionIsLeftAloneAtThePush)
{
    SelectionList live;
    fill(live, {rec(1)});
    RecordingPanels tree;
    BUndoStack stack;
    auto* command = new DBSelectionCommand(live, {DbID(1, 3)}, {DbID(1, 4), DbID(1, 5)}, &tree);
    command->workingSelection()->addItem(rec(9));
    command->finalize();
    ASSERT_TRUE(stack.push(command));
    EXPECT_TRUE(tree.calls.isEmpty());
    EXPECT_EQ(live.selected().size(), 2);

    stack.undo();
    stack.redo();
    EXPECT_EQ(tree.calls, QStringList({"catalog 3", "catalog 4,5"}));
    EXPECT_EQ(live.selected().size(), 2);
    stack.undo();
    EXPECT_EQ(live.selected().size(), 1);
}
