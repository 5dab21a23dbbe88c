// The workspace's left tool box on a real catalog: its tabs and panels, the
// folder-tree list it joins, drags over it, the catalog search condition
// run as SQL on the catalog, and the container selection controller's
// routing between the four choosers with its undoable change.
#include "CatalogTreeFixture.h"
#include "../UiTestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/MetaCountingAsset.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/workspace/CSimpleSearchWidget.h"
#include "ui/workspace/ContainerSelectionController.h"
#include "ui/widgets/BToolBoxContainer.h"
#include "ui/widgets/DWidget.h"
#include "ui/widgets/DWidgetContainer.h"
#include "ui/workspace/BrowseMetaWidget.h"
#include "ui/frame/DBDialog.h"
#include "ui/workspace/MacDirectoryView.h"
#include "ui/workspace/QueueToolBox.h"
#include "ui/frame/QueueWidget.h"
#include "ui/workspace/QueueTableView.h"
#include "ui/frame/UberWindow.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QMap>
#include <QMimeData>
#include <QTabBar>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <QTreeView>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

namespace {

class QueueToolBoxTest : public uitest::CatalogTreeFixture
{
protected:
    void SetUp() override
    {
        CatalogTreeFixture::SetUp();
        QueueWidget::installHooks();
        Commander::Hooks hooks;
        QueueToolBox::fillCommanderHooks(hooks);
        Commander::installHooks(hooks);
    }
    void TearDown() override
    {
        m_box.reset();
        Commander::installHooks(Commander::Hooks());
        uitest::removeQueueWidgetHooks();
        CatalogTreeFixture::TearDown();
    }

    void exec(const QString& sql, const QVariantList& values = {})
    {
        BSqlQuery query(m_catalog, true);
        ASSERT_TRUE(query.prepare(sql)) << sql.toStdString();
        for (const QVariant& value : values)
            query.addBindValue(value);
        ASSERT_TRUE(query.exec()) << sql.toStdString() << " " << query.lastError().text().toStdString();
    }
    QueueToolBox* makeBox()
    {
        m_box = std::make_unique<QueueToolBox>(nullptr, "Organize", Qt::WindowFlags());
        m_box->setGeometry(0, 0, 340, 560);
        return m_box.get();
    }
    // The object names of a tab's panels in page order.
    static QStringList panelsOf(QueueToolBox* box, int pageIndex)
    {
        QStringList names;
        for (DWidget* panel : box->container()->page(pageIndex)->dWidgets(true))
            names.append(panel->objectName());
        return names;
    }
    // The version ids the condition keeps among the catalog's entries.
    QList<qint64> matching(const RefinementCondition& condition)
    {
        BSqlQuery query(m_catalog, false);
        EXPECT_TRUE(query.prepare(QStringLiteral("SELECT C.childID FROM Container C WHERE C.remove = 0 AND (%1) "
                                                 "ORDER BY C.childID")
                                      .arg(condition.text)));
        for (const QVariant& value : condition.values)
            query.addBindValue(value);
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        QList<qint64> ids;
        while (query.next())
            ids.append(query.value(0).toLongLong());
        return ids;
    }

    std::unique_ptr<QueueToolBox> m_box;
};

TEST_F(QueueToolBoxTest, ThreeTabsHoldTheirPanelsAndTheFolderTreeIsListedForItsLifetime)
{
    QueueToolBox* box = makeBox();
    EXPECT_EQ(box->objectName(), QStringLiteral("QueueToolBox"));
    EXPECT_EQ(box->tabBar()->tabs(), QStringList({"Library", "File System", "Output"}));
    EXPECT_EQ(panelsOf(box, 0), QStringList({"catalogs_dwidget", "Metadata Browser"}));
    // The File System and Output tabs' panels come when each tab first
    // shows; the folder tree joins the list of folder trees then.
    EXPECT_TRUE(panelsOf(box, 1).isEmpty()) << "the folder tree was made before its tab showed";
    EXPECT_EQ(box->madeDirectoryView(), nullptr);
    EXPECT_TRUE(globals->directoryViews.isEmpty());
    EXPECT_TRUE(panelsOf(box, 2).isEmpty()) << "made before their tab showed";
    box->setCurrentTab(1);
    EXPECT_EQ(panelsOf(box, 1), QStringList({"Directory View"}));
    ASSERT_NE(box->madeDirectoryView(), nullptr);
    EXPECT_EQ(box->directoryView(), box->madeDirectoryView());
    box->setCurrentTab(2);
    EXPECT_EQ(panelsOf(box, 2), QStringList({"batch_output_dwidget", "print_queue_dwidget"}));
    // Underlined: the first panel of Library and of Output only.
    EXPECT_TRUE(box->batchQueuePanel()->underline);
    EXPECT_FALSE(box->printQueuePanel()->underline);
    EXPECT_TRUE(box->findChild<DWidget*>(QStringLiteral("catalogs_dwidget"))->underline);
    for (const char* name : {"Metadata Browser", "Directory View"}) {
        const auto* panel = box->findChild<DWidget*>(QString::fromLatin1(name));
        ASSERT_NE(panel, nullptr) << name;
        EXPECT_FALSE(panel->underline) << name;
    }
    EXPECT_EQ(box->dbView(), box->findChild<DBView*>());
    EXPECT_EQ(box->searchWidget(), box->findChild<CSimpleSearchWidget*>());
    EXPECT_TRUE(box->directoryView()->isHeaderHidden());
    EXPECT_EQ(box->directoryView()->indentation(), 20);
    EXPECT_EQ(box->directoryView()->topLevelItem(0)->data(0, Qt::UserRole).toString(),
              QDir::cleanPath(QDir::homePath()));
    // The catalog tree lists the mounted catalog in the model's bold font.
    ASSERT_GE(box->dbView()->topLevelItemCount(), 1);
    EXPECT_EQ(box->dbView()->topLevelItem(0)->font(0).weight(), 75);
    EXPECT_TRUE(box->tabBar()->discloseOnClick());
    box->show();
    for (int tab = 0; tab < 3; ++tab) {
        box->setCurrentTab(tab);
        QApplication::processEvents();
        EXPECT_EQ(box->tabBar()->currentIndex(), tab);
        uitest::saveScreenshot(*box, QStringLiteral("queue_tool_box_tab%1").arg(tab));
    }

    ASSERT_EQ(globals->directoryViews.size(), 1);
    EXPECT_EQ(globals->directoryViews.first(), box->directoryView());
    EXPECT_EQ(QueueToolBox::current(), box);
    m_box.reset();
    EXPECT_TRUE(globals->directoryViews.isEmpty());
    EXPECT_EQ(QueueToolBox::current(), nullptr);
}

// The Output tab's queue panels are made when the tab first shows, with the
// state stored for them; one left pinned shows beside every tab, so both are
// made with the box.
TEST_F(QueueToolBoxTest, TheOutputPanelsComeWithTheirTabAndTheStateLeftForThem)
{
    const QString batch = QStringLiteral("LastRun/QueueToolBox/Output/batch_output_dwidget");
    const QString print = QStringLiteral("LastRun/QueueToolBox/Output/print_queue_dwidget");
    struct Case
    {
        const char* name;
        QMap<QString, QVariant> stored;
        bool madeWithTheBox;
        bool batchOpened;
        bool printOpened;
        bool batchPinned;
    };
    const Case cases[] = {
        {"nothing stored", {}, false, true, true, false},
        {"the print panel left closed", {{print + QStringLiteral("/Opened"), false}}, false, true, false, false},
        {"the batch panel left pinned",
         {{batch + QStringLiteral("/Pinned"), true}, {batch + QStringLiteral("/PinnedOrder"), 0}},
         true, true, true, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        for (const QString& key : globals->settings.allKeys())
            if (key.startsWith(QLatin1String("LastRun/QueueToolBox")))
                globals->settings.remove(key);
        for (auto it = each.stored.begin(); it != each.stored.end(); ++it)
            globals->settings.setValue(it.key(), it.value());
        QueueToolBox* box = makeBox();
        box->show();
        box->setCurrentTab(0);
        QApplication::processEvents();
        const auto* madeBatch = box->findChild<BatchQueueDWidget*>();
        EXPECT_EQ(madeBatch != nullptr, each.madeWithTheBox);
        if (each.batchPinned) {
            ASSERT_TRUE(madeBatch);
            EXPECT_TRUE(madeBatch->isPinned());
            EXPECT_TRUE(madeBatch->isVisible()) << "a pinned panel shows beside the Library tab";
        }
        box->setCurrentTab(2);
        QApplication::processEvents();
        BatchQueueDWidget* batchPanel = box->findChild<BatchQueueDWidget*>();
        PrintQueueDWidget* printPanel = box->findChild<PrintQueueDWidget*>();
        ASSERT_TRUE(batchPanel && printPanel) << "the Output tab showed without its panels";
        EXPECT_EQ(box->batchQueuePanel(), batchPanel);
        EXPECT_EQ(box->printQueuePanel(), printPanel);
        EXPECT_TRUE(batchPanel->isVisible());
        EXPECT_TRUE(printPanel->isVisible());
        EXPECT_EQ(batchPanel->isOpened(), each.batchOpened);
        EXPECT_EQ(printPanel->isOpened(), each.printOpened);
        EXPECT_EQ(batchPanel->isPinned(), each.batchPinned);
        EXPECT_TRUE(batchPanel->underline);
        EXPECT_FALSE(printPanel->underline);
        ASSERT_TRUE(batchPanel->queueWidget() && batchPanel->queueWidget()->queueTableView());
        EXPECT_TRUE(batchPanel->queueWidget()->queueTableView()->isVisible() == batchPanel->isOpened());
    }
}

// The folder tree is made when its tab first shows, when left pinned (with
// the box), or when a step needs it at once; a step that can wait (showing
// a folder without browsing it, clearing the selection) waits for it, and
// the tree made late ends as one made with the box would have.
TEST_F(QueueToolBoxTest, TheFolderTreeMadeLateTakesTheStepsAskedOfItBeforeInOrder)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString deep = home + QStringLiteral("/shoots/2024/march");
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/shoots/2023")));
    globals->settings.setValue(QStringLiteral("/Browser/dir"), home + QStringLiteral("/shoots/2023"));
    Commander::Hooks hooks;
    QueueToolBox::fillCommanderHooks(hooks);
    using Step = std::function<void(QueueToolBox*)>;
    const Step showDeep = [&](QueueToolBox*) { hooks.setVisibleDir(deep); };
    const Step showLast = [&](QueueToolBox*) { hooks.setVisibleDir(QString()); };
    const Step clear = [](QueueToolBox* box) { box->containerSelectionController()->clearFolderSelection(); };
    // What the tree shows: its current folder, its selection and the
    // folders opened in it.
    auto stateOf = [](MacDirectoryView* tree) {
        QStringList state{QStringLiteral("current ") + tree->currentDir(),
                          QStringLiteral("selected %1").arg(tree->selectedItems().size())};
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->isExpanded())
                state.append(MacDirectoryView::pathOf(*it));
        }
        return state;
    };
    const struct
    {
        const char* name;
        QList<Step> steps;
    } cases[] = {
        {"shown", {showDeep}},
        {"the last folder shown", {showLast}},
        {"shown, then cleared", {showDeep, clear}},
        {"cleared, then shown", {clear, showDeep}},
        {"shown twice", {showLast, showDeep}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QueueToolBox* eager = makeBox();
        MacDirectoryView* madeFirst = eager->directoryView();
        for (const Step& step : each.steps)
            step(eager);
        const QStringList expected = stateOf(madeFirst);
        m_box.reset();

        QueueToolBox* lazy = makeBox();
        for (const Step& step : each.steps)
            step(lazy);
        EXPECT_EQ(lazy->madeDirectoryView(), nullptr) << "a step that can wait made the tree";
        lazy->show();
        lazy->setCurrentTab(1);
        ASSERT_NE(lazy->madeDirectoryView(), nullptr);
        EXPECT_EQ(stateOf(lazy->madeDirectoryView()), expected);
        m_box.reset();
    }

    // Choosing a folder needs the tree at once, and the tree made for it
    // tells the controller its choice.
    QueueToolBox* box = makeBox();
    hooks.setDir(deep);
    ASSERT_NE(box->madeDirectoryView(), nullptr);
    EXPECT_EQ(box->madeDirectoryView()->currentDir(), deep);
    EXPECT_EQ(box->containerSelectionController()->currentState().folder, deep);
    m_box.reset();

    // Left pinned, the tree shows beside the Library tab: it comes with the box.
    const QString panel = QStringLiteral("LastRun/QueueToolBox/File System/Directory View");
    globals->settings.setValue(panel + QStringLiteral("/Pinned"), true);
    globals->settings.setValue(panel + QStringLiteral("/PinnedOrder"), 0);
    box = makeBox();
    ASSERT_NE(box->madeDirectoryView(), nullptr);
    box->show();
    box->setCurrentTab(0);
    QApplication::processEvents();
    EXPECT_TRUE(box->madeDirectoryView()->isVisible());
    EXPECT_EQ(globals->directoryViews, QList<DirectoryView*>{box->madeDirectoryView()});
    globals->settings.remove(panel);
}

TEST_F(QueueToolBoxTest, AThumbnailDragOpensTheBoxAndSwitchesTabsWhileOtherDragsDoNot)
{
    QueueToolBox* box = makeBox();
    box->show();
    box->undisclose();
    ASSERT_FALSE(box->isDisclosed());
    const QPoint inside(20, 20);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(m_config.path() + QStringLiteral("/a.jpg"))});
    QDragEnterEvent fileDrag(inside, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &fileDrag);
    EXPECT_FALSE(fileDrag.isAccepted());
    EXPECT_FALSE(box->isDisclosed());

    SelectionList source;
    SelectionMime thumbs(source);
    QDragEnterEvent thumbDrag(inside, Qt::CopyAction, &thumbs, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &thumbDrag);
    EXPECT_TRUE(thumbDrag.isAccepted());
    EXPECT_TRUE(box->isDisclosed());

    // Hovering the "Output" tab during the drag shows its page.
    QTabBar* tabs = box->tabBar()->tabsBar();
    int output = -1;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == QStringLiteral("Output"))
            output = i;
    }
    ASSERT_GE(output, 0);
    box->setCurrentTab(0);
    QCursor::setPos(tabs->mapToGlobal(tabs->tabRect(output).center()));
    QDragMoveEvent move(box->mapFromGlobal(QCursor::pos()), Qt::CopyAction, &thumbs, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    EXPECT_EQ(box->tabBar()->currentIndex(), output);
    // The drag taken made the box Qt's drop target: it leaves, as a drag
    // does, so that no later drop goes to the box once it is gone.
    QDragLeaveEvent leave;
    QApplication::sendEvent(box, &leave);
}

TEST_F(QueueToolBoxTest, TheSearchConditionBindsEveryWordAsAPatternAndMatchesNamesAndKeywordValuesOnly)
{
    struct Case {
        const char* text;
        QVariantList values;
    };
    const QList<Case> cases = {
        {"", {}},
        {"    ", {}},
        {"red  car", {"%red%", "%car%", "%red%", "%car%"}},
        {" o'ne\"il ", {"%o'ne\"il%", "%o'ne\"il%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RefinementCondition condition = QueueToolBox::createSearchQuery(QString::fromUtf8(c.text));
        EXPECT_EQ(condition.values, c.values);
        EXPECT_EQ(condition.text.isEmpty(), c.values.isEmpty());
        EXPECT_EQ(condition.text.count(QLatin1Char('?')), c.values.size());
        for (const QVariant& value : c.values) {
            EXPECT_FALSE(condition.text.contains(value.toString().mid(1).chopped(1))) << condition.text.toStdString();
        }
    }

    // Versions by name, keyword (KW) and IPTC values; an EXIF value is not
    // searched. 105 matches neither.
    exec(QStringLiteral("INSERT INTO Version (id, name, remove) VALUES (101, 'redhat', 0), (102, 'blue', 0), "
                                   "(103, ?, 0), (104, 'car_x', 0), (105, 'plain', 0), (106, 'tree', 0)"),
         {QStringLiteral("o'ne\"il")});
    exec(QStringLiteral("INSERT INTO MetaData (id, path, type, remove) VALUES (500, 'k;racecar', 'KW', 0), "
                                   "(501, 'e;red', 'EXIF', 0), (502, 'i;red', 'IPTC', 0)"));
    exec(QStringLiteral("INSERT INTO Browse (childID, id, value, remove) VALUES (102, 500, 'racecar', 0), "
                                   "(105, 501, 'red', 0), (106, 502, 'bored', 0)"));
    for (qint64 id : {101, 102, 103, 104, 105, 106})
        exec(QStringLiteral("INSERT INTO Container (id, childID, type, remove) VALUES (1, ?, 2, 0)"), {id});

    EXPECT_EQ(matching(QueueToolBox::createSearchQuery(QStringLiteral("red  car"))), QList<qint64>({101, 102, 104, 106}));
    EXPECT_EQ(matching(QueueToolBox::createSearchQuery(QStringLiteral("o'ne\"il"))), QList<qint64>({103}));
    // An underscore keeps its one-character meaning.
    EXPECT_EQ(matching(QueueToolBox::createSearchQuery(QStringLiteral("rac_car"))), QList<qint64>({102}));
    // A quote inside a word cannot end the pattern: nothing else matches.
    EXPECT_EQ(matching(QueueToolBox::createSearchQuery(QStringLiteral("x'OR'1'='1"))), QList<qint64>());
}

// The tree item of a container, found by its id.
QTreeWidgetItem* itemOf(DBView* view, const DbID& id)
{
    view->openToID(id, 0);
    for (QTreeWidgetItemIterator it(view); *it; ++it) {
        const QList<QVariant> parts = (*it)->data(0, Qt::UserRole).toList();
        if (parts.size() == 2 && DbID(parts[0].toULongLong(), parts[1].toULongLong()) == id)
            return *it;
    }
    return nullptr;
}

TEST_F(QueueToolBoxTest, EachChooserClearsTheOthersAndEveryChangeUndoesAsOneContainerChange)
{
    UberWindow workspace(nullptr, "UberWindow", Qt::WindowFlags());
    globals->topWindow = &workspace;
    QueueToolBox* box = makeBox();
    DBView* tree = box->dbView();
    CSimpleSearchWidget* search = box->searchWidget();
    ContainerSelectionController* controller = box->containerSelectionController();
    Commander* hub = Commander::instance();

    QTreeWidgetItem* alpha = itemOf(tree, m_alpha);
    ASSERT_NE(alpha, nullptr);
    alpha->setSelected(true);
    EXPECT_EQ(tree->selectedIDs(), QList<DbID>{m_alpha});
    ASSERT_EQ(hub->count(), 1);
    EXPECT_EQ(hub->text(0), QStringLiteral("Change Container"));
    EXPECT_EQ(globals->settings.value(QStringLiteral("LastSelection/active")).toString(), QStringLiteral("Library"));

    // A search clears the tree; the tree's next choice clears the search.
    search->setText(QStringLiteral("beach"));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_TRUE(tree->selectedIDs().isEmpty());
    ASSERT_EQ(hub->count(), 2);
    itemOf(tree, m_trip)->setSelected(true);
    EXPECT_TRUE(search->searchString().isEmpty());
    EXPECT_EQ(hub->count(), 3);

    hub->undo();
    EXPECT_EQ(search->searchString(), QStringLiteral("beach"));
    EXPECT_TRUE(tree->selectedIDs().isEmpty());
    hub->undo();
    EXPECT_TRUE(search->searchString().isEmpty());
    EXPECT_EQ(tree->selectedIDs(), QList<DbID>{m_alpha});
    hub->redo();
    EXPECT_EQ(search->searchString(), QStringLiteral("beach"));
    EXPECT_TRUE(tree->selectedIDs().isEmpty());
    // Restoring made no commands of its own.
    EXPECT_EQ(hub->count(), 3);

    // With changes off nothing is recorded.
    controller->setCommandsEnabled(false);
    itemOf(tree, m_beach)->setSelected(true);
    controller->setCommandsEnabled(true);
    EXPECT_EQ(hub->count(), 3);
    m_box.reset();
    globals->topWindow = nullptr;
}

TEST_F(QueueToolBoxTest, TheMetadataBrowserCountsEachNodeUnderTheSearchText)
{
    exec(QStringLiteral("INSERT INTO Version (id, name, remove) VALUES (101, 'beach day', 0), (102, 'city', 0)"));
    for (qint64 id : {101, 102})
        exec(QStringLiteral("INSERT INTO Container (id, childID, type, remove) VALUES (1, ?, 2, 0)"), {id});
    // The catalog has its metadata root and branches; one keyword goes below.
    const QString root = QStringLiteral("Root of All Meta");
    auto idOf = [this](const QString& path) {
        BSqlQuery query(m_catalog, false);
        query.prepare(QStringLiteral("SELECT id FROM MetaData WHERE path = ?"));
        query.addBindValue(path);
        return query.exec() && query.next() ? query.value(0).toLongLong() : 0;
    };
    const qint64 keywordsId = idOf(root + QStringLiteral(";Keywords"));
    ASSERT_NE(keywordsId, 0);
    exec(QStringLiteral("INSERT INTO MetaData (id, parent, path, type, remove) VALUES (902, ?, ?, 'KW', 0)"),
         {keywordsId, root + QStringLiteral(";Keywords;harbour")});
    exec(QStringLiteral("INSERT INTO Browse (childID, id, value, remove) VALUES (101, ?, 'harbour', 0), "
                        "(101, 902, 'harbour', 0), (102, ?, 'harbour', 0), (102, 902, 'harbour', 0)"),
         {keywordsId, keywordsId});

    QueueToolBox* box = makeBox();
    BrowseMetaWidget* browser = box->metadataBrowser();
    auto* model = qobject_cast<MetaDataModel*>(browser->treeView()->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex keywords = model->indexOfPath(root + QStringLiteral(";Keywords"));
    ASSERT_TRUE(keywords.isValid());
    const QModelIndex harbour = model->indexOfPath(root + QStringLiteral(";Keywords;harbour"));
    ASSERT_TRUE(harbour.isValid());
    auto count = [](const QModelIndex& index) { return index.sibling(index.row(), 1).data().toString(); };
    EXPECT_EQ(count(keywords), QStringLiteral("2"));
    EXPECT_EQ(count(harbour), QStringLiteral("2"));

    box->searchWidget()->setSearchString(QStringLiteral("city"));
    browser->refresh();
    EXPECT_EQ(count(harbour), QStringLiteral("1"));
    box->searchWidget()->setSearchString(QStringLiteral("harbour"));
    browser->refresh();
    EXPECT_EQ(count(harbour), QStringLiteral("2"));
    box->searchWidget()->setSearchString(QStringLiteral("nowhere"));
    browser->refresh();
    EXPECT_EQ(count(harbour), QStringLiteral("0"));

    // A bulk change that files another version tells the live counters; the
    // browser counts again from the event loop.
    box->searchWidget()->setSearchString(QString());
    browser->refresh();
    exec(QStringLiteral("INSERT INTO Version (id, name, remove) VALUES (103, 'pier', 0)"));
    exec(QStringLiteral("INSERT INTO Container (id, childID, type, remove) VALUES (1, 103, 2, 0)"));
    exec(QStringLiteral("INSERT INTO Browse (childID, id, value, remove) VALUES (103, 902, 'harbour', 0)"));
    MetaCountingAsset::uncount({DbID(m_catalog, 103)});
    MetaCountingAsset::recount({DbID(m_catalog, 103)}, true);
    EXPECT_EQ(count(harbour), QStringLiteral("2"));
    QCoreApplication::processEvents();
    EXPECT_EQ(count(harbour), QStringLiteral("3"));

    // The chosen node narrows the catalog to the versions filed under it.
    browser->forceSelection({root + QStringLiteral(";Keywords;harbour")});
    EXPECT_EQ(browser->selectedPaths(), QStringList{root + QStringLiteral(";Keywords;harbour")});
    const RefinementStrings refinements = browser->selectionRefinements();
    ASSERT_TRUE(refinements.contains(m_catalog));
    EXPECT_EQ(matching(refinements.value(m_catalog)), QList<qint64>({101, 102, 103}));
}

} // namespace
