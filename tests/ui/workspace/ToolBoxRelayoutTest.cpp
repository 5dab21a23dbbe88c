// The left tool box lays its scroll area out again only for a change: a
// layout request that reaches the scroll area's viewport sets its bars
// again and raises both bar holders, which repaints them. After the box
// shows, and after a change has settled, nothing under it is left to climb
// to the viewport turn after turn.
#include "CatalogTreeFixture.h"

#include "ui/frame/DBDialog.h"
#include "ui/widgets/BToolBoxContainer.h"
#include "ui/widgets/DWidget.h"
#include "ui/workspace/QueueToolBox.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The layout requests the viewport gets while it watches.
class ViewportRequests : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return false;
    }
};

class ToolBoxRelayoutTest : public uitest::CatalogTreeFixture
{
protected:
    void TearDown() override
    {
        m_box.reset();
        CatalogTreeFixture::TearDown();
    }
    // The turns of the event loop that follow, sleeping between events.
    static void settle()
    {
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Narrower than the catalog panel's least width, as in the workspace,
    // so that both bars show.
    QueueToolBox* showBox()
    {
        m_box = std::make_unique<QueueToolBox>(nullptr, "Organize", Qt::WindowFlags());
        m_box->setGeometry(0, 0, 230, 400);
        m_box->show();
        QApplication::processEvents();
        return m_box.get();
    }
    QScrollArea* scrollArea() const { return m_box->container()->findChild<QScrollArea*>(); }

    std::unique_ptr<QueueToolBox> m_box;
};

TEST_F(ToolBoxRelayoutTest, TheScrollAreaIsLaidOutAgainOnlyForAChange)
{
    struct Case
    {
        const char* path;
        // Before the count: the box shown and settled (false: counted from
        // the turn after its first show).
        bool settledFirst;
        // The second catalog is mounted only by the change.
        bool secondLater;
        std::function<void(QueueToolBox&)> change;
        int mostRequests;
    };
    const auto panel = [](QueueToolBox& box) { return box.findChild<DWidget*>(QStringLiteral("catalogs_dwidget")); };
    const Case cases[] = {
        {"the first show", false, false, [](QueueToolBox&) {}, 0},
        {"a panel closed and opened again in one turn", true, false,
         [&](QueueToolBox& box) {
             panel(box)->setOpen(false);
             panel(box)->setOpen(true);
         },
         1},
        {"the tabs hidden and shown", true, false,
         [](QueueToolBox& box) {
             box.undisclose();
             settle();
             box.disclose();
         },
         1},
        {"a catalog added", true, true,
         [this](QueueToolBox& box) {
             DbManager::instance()->mount(m_second);
             box.dbView()->addCatalog(m_second);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.secondLater)
            DbManager::instance()->unmount(m_second);
        QueueToolBox* box = showBox();
        QScrollArea* area = scrollArea();
        ASSERT_NE(area, nullptr);
        if (c.settledFirst)
            settle();
        ViewportRequests requests;
        area->viewport()->installEventFilter(&requests);
        c.change(*box);
        settle();
        area->viewport()->removeEventFilter(&requests);
        EXPECT_LE(requests.count, c.mostRequests) << "the viewport was asked for a layout " << requests.count
                                                  << " times";
        // What the show laid out is still shown: the content wider than
        // the viewport, with both bars.
        EXPECT_TRUE(area->verticalScrollBar()->isVisible());
        EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    }
}

} // namespace
