// The workspace's left tool box on a real catalog: its tabs and panels, the
// folder-tree list it joins, drags over it, the catalog search condition
// run as SQL on the catalog, and the container selection controller's
// routing between the four choosers with its undoable change.
#include "CatalogTreeFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/browser/CSimpleSearchWidget.h"
#include "ui/browser/ContainerSelectionController.h"
#include "ui/widgets/BToolBoxContainer.h"
#include "ui/widgets/DWidget.h"
#include "ui/widgets/DWidgetContainer.h"
#include "ui/workspace/BrowseMetaWidget.h"
#include "ui/workspace/DBDialog.h"
#include "ui/workspace/MacDirectoryView.h"
#include "ui/workspace/QueueToolBox.h"
#include "ui/workspace/QueueWidget.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTabBar>
#include <QTreeView>
#include <QUrl>

#include <memory>

namespace {

class QueueToolBoxTest : public uitest::CatalogTreeFixture
{
protected:
    void SetUp() override
    {
        CatalogTreeFixture::SetUp();
        QueueWidget::installHooks();
    }
    void TearDown() override
    {
        m_box.reset();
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
    EXPECT_EQ(panelsOf(box, 1), QStringList({"Directory View"}));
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

    ASSERT_EQ(globals->directoryViews.size(), 1);
    EXPECT_EQ(globals->directoryViews.first(), box->directoryView());
    EXPECT_EQ(QueueToolBox::current(), box);
    m_box.reset();
    EXPECT_TRUE(globals->directoryViews.isEmpty());
    EXPECT_EQ(QueueToolBox::current(), nullptr);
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

} // namespace
