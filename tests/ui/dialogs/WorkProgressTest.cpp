#include "../UiTestSupport.h"

#include "tasks/assets/Workie.h"
#include "tasks/assets/WorkieHub.h"
#include "ui/widgets/CIconButton.h"
#include "ui/dialogs/WorkProgressWidget.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QSignalSpy>

#include <atomic>

namespace {

using uitest::UiFixture;

class WorkProgressTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        WorkProgressWidget::setClock([this] { return m_now; });
    }
    void TearDown() override
    {
        WorkProgressWidget::setClock(nullptr);
        UiFixture::TearDown();
    }
    static WorkStatus status(int id, int done, int total)
    {
        WorkStatus s;
        s.id = id;
        s.name = QStringLiteral("Export");
        s.completed = done;
        s.totalJobs = total;
        return s;
    }
    // The removal timer firing at `ms`.
    void tick(WorkProgressWidget& panel, qint64 ms)
    {
        m_now = ms;
        panel.removeExpired();
    }

    qint64 m_now = 1000;
};

TEST_F(WorkProgressTest, StatusesShowAsLabelFormatAndButtons)
{
    WorkProgressWidget panel;
    const struct {
        int done, total;
        bool pausable, paused, cancelable, complete, cancelled;
        const char* text;
    } cases[] = {
        {0, 0, false, false, false, false, false, "Starting"},
        {2, 5, true, false, true, false, false, "2 of 5"},
        {2, 5, true, true, false, false, false, "2 of 5"},
        {5, 5, false, false, false, true, false, "Complete"},
        {3, 5, false, false, true, true, true, "Cancelled"},
    };
    int id = 100;
    for (const auto& c : cases) {
        WorkStatus s = status(++id, c.done, c.total);
        s.description = QStringLiteral("to JPEG");
        s.pausable = c.pausable;
        s.paused = c.paused;
        s.cancelable = c.cancelable;
        s.complete = c.complete;
        s.cancelled = c.cancelled;
        panel.updateJob(s);
        WorkLineItemWidget* line = panel.line(id);
        ASSERT_NE(line, nullptr);
        // An empty bar shows no text of its own: its format is what it says.
        const QString shown = c.total > 0 ? line->progressBar()->text() : line->progressBar()->format();
        EXPECT_EQ(shown, QString::fromLatin1(c.text)) << id;
        EXPECT_EQ(line->pauseButton()->isHidden(), !c.pausable) << id;
        EXPECT_EQ(line->pauseButton()->isChecked(), c.paused) << id;
        EXPECT_EQ(line->cancelButton()->isHidden(), !c.cancelable) << id;
        EXPECT_EQ(line->toolTip(), QStringLiteral("to JPEG"));
        EXPECT_EQ(line->hasNoWork(), c.total < 1);
    }
}

TEST_F(WorkProgressTest, NamesLoseTheCopySuffixAndAreCutAt80Pixels)
{
    WorkLineItemWidget line;
    const QFontMetrics metrics = line.nameLabel()->fontMetrics();
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"Web ^^^copy", "Web"},
        {"Web ^^^copy_12", "Web"},
        {"Web ^^^copy_", "Web ^^^copy_"},
        {"Web^^^copy", "Web^^^copy"},
        {"Web ^^^Copy", "Web ^^^Copy"},
        {"Web ^^^copy_3 x", "Web ^^^copy_3 x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line.displayName(QString::fromLatin1(c.name)),
                  metrics.elidedText(QString::fromLatin1(c.shown), Qt::ElideRight, 80))
            << c.name;
    const QString longName = QStringLiteral("A very long export queue name indeed ^^^copy_2");
    const QString shown = line.displayName(longName);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), 80);
    EXPECT_FALSE(shown.contains(QStringLiteral("^^^")));
}

TEST_F(WorkProgressTest, LinesGoAfterTheirScheduledTimes)
{
    WorkProgressWidget panel;
    QSignalSpy added(&panel, &WorkProgressWidget::jobAdded);
    QSignalSpy removed(&panel, &WorkProgressWidget::jobRemoved);

    panel.updateJob(status(1, 1, 3));
    panel.updateJob(status(2, 0, 0));
    EXPECT_EQ(added.count(), 2);

    WorkStatus done = status(1, 3, 3);
    done.complete = true;
    panel.updateJob(done); // at 1000: removal at 6000
    EXPECT_EQ(panel.removals().value(1), 6000);
    EXPECT_TRUE(panel.removalTimer().isActive());
    m_now = 3000;
    panel.updateJob(done);
    EXPECT_EQ(panel.removals().value(1), 6000) << "a second complete keeps the first time";
    EXPECT_EQ(panel.line(1)->progressBar()->text(), QStringLiteral("Complete"));

    WorkStatus emptyDone = status(2, 0, 0);
    emptyDone.complete = true;
    panel.updateJob(emptyDone); // no progress: goes at the next tick
    tick(panel, 3001);
    EXPECT_EQ(panel.lineIds(), QList<int>{1});
    EXPECT_EQ(removed.count(), 1);

    tick(panel, 6000);
    EXPECT_EQ(panel.lineIds(), QList<int>{1}) << "not before its time";
    tick(panel, 6001);
    EXPECT_TRUE(panel.lineIds().isEmpty());
    EXPECT_EQ(removed.count(), 2);
}

TEST_F(WorkProgressTest, ActiveAgainKeepsTheLineAndHubRemovalsSchedule)
{
    WorkProgressWidget panel;
    QSignalSpy removed(&panel, &WorkProgressWidget::jobRemoved);
    WorkStatus done = status(1, 3, 3);
    done.complete = true;
    panel.updateJob(done);
    WorkStatus idle = status(1, 3, 3);
    idle.idle = true;
    panel.updateJob(idle);
    EXPECT_TRUE(panel.removals().contains(1)) << "idle changes nothing";
    panel.updateJob(status(1, 1, 4));
    EXPECT_FALSE(panel.removals().contains(1)) << "active again";

    panel.removeJob(1); // showed progress: now
    EXPECT_EQ(panel.removals().value(1), 1000);
    EXPECT_EQ(removed.count(), 1);
    panel.removeJob(7); // unknown: in 5 s
    EXPECT_EQ(panel.removals().value(7), 6000);
    EXPECT_EQ(removed.count(), 2);
    tick(panel, 1001);
    EXPECT_TRUE(panel.lineIds().isEmpty());
    EXPECT_EQ(removed.count(), 3) << "the line's own removal is reported too";
}

TEST_F(WorkProgressTest, TheIndicatorRunsWhileJobsAreListed)
{
    MinimizableWorkProgressWidget box;
    ASSERT_TRUE(box.movie()->isValid()) << "the animation loads";
    EXPECT_GT(box.movie()->frameCount(), 1);
    WorkProgressWidget* panel = box.progressWidget();
    EXPECT_EQ(WorkProgressPanel::s_instance, panel);
    panel->updateJob(status(1, 0, 2));
    panel->updateJob(status(2, 0, 2));
    EXPECT_FALSE(box.animationLabel()->isHidden());
    EXPECT_EQ(box.movie()->state(), QMovie::Running);
    panel->removeJob(1);
    tick(*panel, 1001); // reported twice for job 1
    EXPECT_EQ(box.jobIds(), QList<int>{2});
    EXPECT_FALSE(box.animationLabel()->isHidden());
    panel->removeJob(2);
    EXPECT_TRUE(box.animationLabel()->isHidden());
    EXPECT_EQ(box.movie()->state(), QMovie::NotRunning);
}

class Job : public Workie
{
public:
    ~Job() override { unregisterJob(); }
    QString name() override { return QStringLiteral("Web ^^^copy_2"); }
    QString description() override { return QStringLiteral("12 images"); }
    QString currentJob() override { return QString(); }
    QString currentItem() override { return QString(); }
    int remaining() override { return total - done; }
    int completed() override { return done; }
    int totalJobs() override { return total; }
    bool isPaused() override { return paused; }
    void setPaused(bool p) override { paused = p; }
    bool isIdle() override { return false; }
    void cancel() override { cancelled = true; }
    bool isPausable() override { return true; }
    bool isCancelable() override { return true; }
    bool isComplete() override { return done == total || cancelled; }
    bool isCancelled() override { return cancelled; }
    void changed() { WorkieHub::jobChanged(this); }

    int done = 4;
    int total = 12;
    std::atomic<bool> paused{false};
    std::atomic<bool> cancelled{false};
};

TEST_F(WorkProgressTest, RealJobsArePausedAndCancelledThroughTheHub)
{
    WorkProgressWidget panel;
    Job job;
    job.changed();
    QCoreApplication::sendPostedEvents();
    WorkLineItemWidget* line = panel.line(job.jobId());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->nameLabel()->text(), QStringLiteral("Web"));
    EXPECT_EQ(line->progressBar()->text(), QStringLiteral("4 of 12"));

    line->pauseButton()->click();
    EXPECT_TRUE(job.paused);
    job.changed();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(line->pauseButton()->isChecked());

    line->cancelButton()->click();
    EXPECT_TRUE(job.cancelled);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(line->progressBar()->text(), QStringLiteral("Cancelled"));

    WorkLineItemWidget fresh;
    fresh.doCancel(); // never received a status: nothing
    fresh.doPause(true);
}

// A picture for people to look at, written only by scripts/screenshots.
using WorkProgressScreenshots = WorkProgressTest;

TEST_F(WorkProgressScreenshots, OfTheProgressPanel)
{
    WorkProgressWidget panel;
    panel.resize(300, 80);
    const struct {
        const char* name;
        int done, total;
        bool paused, complete, cancelled;
    } lines[] = {
        {"Export JPEG", 7, 20, false, false, false},
        {"Web Gallery ^^^copy_2", 3, 12, true, false, false},
        {"Print", 4, 4, false, true, false},
        {"Copy to Backup", 2, 9, false, true, true},
    };
    int id = 0;
    for (const auto& l : lines) {
        WorkStatus s = status(++id, l.done, l.total);
        s.name = QString::fromLatin1(l.name);
        s.pausable = !l.complete;
        s.cancelable = !l.complete;
        s.paused = l.paused;
        s.complete = l.complete;
        s.cancelled = l.cancelled;
        panel.updateJob(s);
    }
    panel.show();
    uitest::saveScreenshot(panel, QStringLiteral("work-progress"));
}

} // namespace
