// Blocking waits for tasks: plain and inside the processing dialog, with
// cancellation by button, key and close shortcut.
#include "../HDRAppTestSupport.h"

#include "app/tasks/DialogBlockTaskNotifiee.h"
#include "app/base/HDRException.h"
#include "app/tasks/ProcessingDialog.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/ProgressEvent.h"
#include "app/tasks/RunnableTask.h"
#include "app/tasks/RunningTask.h"
#include "app/tasks/TaskNotifieeEvent.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>
#include <thread>

namespace {

// Waits in a local event loop until the outcome has been handled.
class LoopNotifiee : public BlockTaskNotifiee
{
public:
    std::function<void()> whileWaiting;
    void onExecuting() override
    {
        QEventLoop loop;
        connect(this, &TaskNotifiee::finished, &loop, &QEventLoop::quit);
        if (whileWaiting)
            QTimer::singleShot(0, whileWaiting);
        loop.exec();
    }
};

class ValueTask : public RunningTask
{
public:
    explicit ValueTask(QVariant value) : m_value(std::move(value)) {}
    QVariant onRunning(QScopedPointer<ProgressDelegate> const&) override { return m_value; }

private:
    QVariant m_value;
};

class FailingTask : public RunningTask
{
public:
    QVariant onRunning(QScopedPointer<ProgressDelegate> const&) override { throw IOException("cannot read"); }
};

// Reports progress until cancelled (or for at most ten seconds).
class PollingTask : public RunningTask
{
public:
    explicit PollingTask(std::atomic<bool>* sawCancel = nullptr) : m_sawCancel(sawCancel) {}
    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override
    {
        for (int i = 0; i < 2000; ++i) {
            if (delegate && delegate->isCancelled()) {
                if (m_sawCancel)
                    *m_sawCancel = true;
                throw CancellationException();
            }
            if (delegate)
                delegate->reportProgressAsync(qMin(i, 40), ProgressRange::Default, QString());
            QThread::msleep(5);
        }
        return QStringLiteral("ran out");
    }

private:
    std::atomic<bool>* m_sawCancel;
};

TEST(BlockTaskNotifiee, ReturnsTheResultOrThrowsTheOutcome)
{
    auto notifiee = QSharedPointer<LoopNotifiee>::create();
    EXPECT_EQ(RunnableTask::blockRun(new ValueTask(7), notifiee.staticCast<BlockTaskNotifiee>()).toInt(), 7);
    try {
        RunnableTask::blockRun(new FailingTask, notifiee.staticCast<BlockTaskNotifiee>());
        FAIL();
    } catch (CancellationException const&) {
        FAIL() << "a failure is not a cancellation";
    } catch (HDRException const& e) {
        EXPECT_STREQ(e.what(), "cannot read");
    }
    // A cancellation event ends the wait with CancellationException; the
    // notifiee can be executed again afterwards.
    notifiee->whileWaiting = [&] {
        QCoreApplication::postEvent(notifiee.data(), new TaskNotifieeEvent(TaskNotifieeEvent::CancelledType));
    };
    EXPECT_THROW(notifiee->exec(), CancellationException);
    notifiee->whileWaiting = nullptr;
    EXPECT_EQ(RunnableTask::blockRun(new ValueTask("again"), notifiee.staticCast<BlockTaskNotifiee>()).toString(), "again");
}

TEST(BlockTaskNotifiee, RefusesOtherThreadsAndRecursion)
{
    auto notifiee = QSharedPointer<LoopNotifiee>::create();
    QString fromThread;
    std::thread other([&] {
        try {
            notifiee->exec();
        } catch (LogicException const& e) {
            fromThread = e.message();
        }
    });
    other.join();
    EXPECT_EQ(fromThread, "BlockTaskNotifiee can NOT execute in other than object living thread");
    EXPECT_EQ(notifiee->state(), TaskNotifiee::Created);

    QString recursive;
    notifiee->whileWaiting = [&] {
        try {
            notifiee->exec();
        } catch (LogicException const& e) {
            recursive = e.message();
        }
        QCoreApplication::postEvent(notifiee.data(), new TaskCompletedNotifieeEvent(QVariant(3)));
    };
    EXPECT_EQ(notifiee->exec().toInt(), 3);
    EXPECT_EQ(recursive, "Recursively execute detected");
}

TEST(TaskNotifiee, PartEventsPassWithoutStateChangeAndCloneIsNotSupported)
{
    LoopNotifiee notifiee;
    int finished = 0;
    QObject::connect(&notifiee, &TaskNotifiee::finished, [&] { ++finished; });
    TaskCompletedNotifieeEvent part(TaskCompletedNotifieeEvent::PartCompletedType, 1);
    QCoreApplication::sendEvent(&notifiee, &part);
    EXPECT_EQ(notifiee.state(), TaskNotifiee::Created);
    EXPECT_EQ(finished, 0);
    TaskNotifieeEvent interrupted(TaskNotifieeEvent::InterruptedType);
    EXPECT_TRUE(QCoreApplication::sendEvent(&notifiee, &interrupted));
    EXPECT_EQ(notifiee.state(), TaskNotifiee::Interrupted);
    EXPECT_EQ(finished, 1);
    EXPECT_THROW(notifiee.clone(), NotSupportedException);
}

ProcessingDialog* modalProcessingDialog()
{
    return qobject_cast<ProcessingDialog*>(QApplication::activeModalWidget());
}

TEST(DialogBlockTaskNotifiee, InstantCompletionClosesTheDialog)
{
    auto notifiee = QSharedPointer<DialogBlockTaskNotifiee>::create();
    EXPECT_EQ(RunnableTask::blockRun(new ValueTask("done"), notifiee.staticCast<BlockTaskNotifiee>()).toString(), "done");
    EXPECT_FALSE(notifiee->dialog()->isVisible());
    EXPECT_EQ(notifiee->dialog()->windowTitle(), "Processing");
    EXPECT_EQ(notifiee->dialog()->size(), QSize(315, 100));
}

TEST(DialogBlockTaskNotifiee, CancelGreysTheButtonAndThrows)
{
    auto notifiee = QSharedPointer<DialogBlockTaskNotifiee>::create();
    std::atomic<bool> sawCancel{false};
    bool buttonGreyed = false;
    bool wasModal = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ProcessingDialog* dialog = modalProcessingDialog();
        // Press Cancel once some progress has reached the bar.
        if (!dialog || dialog->progressBar()->value() < 40 || !dialog->cancelButton()->isEnabled())
            return;
        wasModal = true;
        dialog->grab().save(hdrtest::screenshotPath("hdr_processing_dialog.png"));
        dialog->cancelButton()->click();
        buttonGreyed = !dialog->cancelButton()->isEnabled();
    });
    poll.start();
    EXPECT_THROW(RunnableTask::blockRun(new PollingTask(&sawCancel), notifiee.staticCast<BlockTaskNotifiee>()),
                 CancellationException);
    poll.stop();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(wasModal);
    EXPECT_TRUE(buttonGreyed);
    EXPECT_TRUE(sawCancel.load());
    EXPECT_FALSE(notifiee->dialog()->isVisible());
}

TEST(DialogBlockTaskNotifiee, EscapeAndTheCloseShortcutActAsCancel)
{
    // Escape, and whatever keys this platform binds to Close and Quit.
    std::vector<QKeySequence> keys{QKeySequence(Qt::Key_Escape)};
    for (QKeySequence::StandardKey standard : {QKeySequence::Close, QKeySequence::Quit})
        for (const QKeySequence& binding : QKeySequence::keyBindings(standard))
            keys.push_back(binding);
    ASSERT_GE(keys.size(), 2u);
    for (const QKeySequence& key : keys) {
        auto notifiee = QSharedPointer<DialogBlockTaskNotifiee>::create();
        std::atomic<bool> sawCancel{false};
        bool stayedOpen = false;
        QTimer::singleShot(50, [&] {
            ProcessingDialog* dialog = modalProcessingDialog();
            ASSERT_TRUE(dialog);
            const int combined = key[0];
            QKeyEvent press(QEvent::KeyPress, combined & ~Qt::KeyboardModifierMask,
                            Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
            QCoreApplication::sendEvent(dialog, &press);
            QCoreApplication::sendPostedEvents(dialog, QEvent::Close);
            // The close request only asks the task to stop; the dialog waits for it.
            stayedOpen = dialog->isVisible() && !dialog->cancelButton()->isEnabled();
        });
        EXPECT_THROW(RunnableTask::blockRun(new PollingTask(&sawCancel), notifiee.staticCast<BlockTaskNotifiee>()),
                     CancellationException)
            << key.toString().toStdString();
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_TRUE(stayedOpen) << key.toString().toStdString();
        EXPECT_TRUE(sawCancel.load()) << key.toString().toStdString();
    }
}

TEST(DialogBlockTaskNotifiee, CancelBeforeTheTaskStartsStillCancelsIt)
{
    hdrtest::PoolBlocker blocker;
    auto notifiee = QSharedPointer<DialogBlockTaskNotifiee>::create();
    std::atomic<bool> sawCancel{false};
    QTimer::singleShot(0, [&] {
        ProcessingDialog* dialog = modalProcessingDialog();
        ASSERT_TRUE(dialog);
        dialog->cancelButton()->click();
        blocker.release();  // only now may the task start and make its delegate
    });
    EXPECT_THROW(RunnableTask::blockRun(new PollingTask(&sawCancel), notifiee.staticCast<BlockTaskNotifiee>()),
                 CancellationException);
    EXPECT_TRUE(sawCancel.load());

    // The next run on the same notifiee starts uncancelled.
    EXPECT_EQ(RunnableTask::blockRun(new ValueTask(1), notifiee.staticCast<BlockTaskNotifiee>()).toInt(), 1);
    EXPECT_TRUE(notifiee->dialog()->cancelButton()->isEnabled());
}

TEST(SequenceDialogBlockTaskNotifiee, LoopedTaskMovesTheBarPartByPart)
{
    class Parts : public RunningTask, public ForIterator
    {
    public:
        bool next() override { return m_left-- > 0; }
        unsigned int iterationCount() override { return 2; }
        QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override
        {
            delegate->reportStartedAsync(0, ProgressRange::Default, QString());
            delegate->reportFinishedAsync(100, ProgressRange::Default, QString());
            return QVariant();
        }

    private:
        int m_left = 2;
    };
    auto notifiee = QSharedPointer<SequenceDialogBlockTaskNotifiee>::create(2);
    auto* task = new Parts;
    RunnableTask::blockFor(task, notifiee.staticCast<BlockTaskNotifiee>(), task);
    QCoreApplication::sendPostedEvents(notifiee->dialog());
    EXPECT_EQ(notifiee->dialog()->progressBar()->value(), 100);
}

} // namespace
