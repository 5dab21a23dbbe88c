// The exception family and the out-of-memory notification.
#include "app/base/EventNotifier.h"
#include "app/base/HDRException.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(HDRException, MessagesAndWhat)
{
    EXPECT_STREQ(HDRException().what(), "");
    EXPECT_STREQ(CancellationException().what(), "");
    EXPECT_STREQ(OutOfMemoryException().what(), "out of memory");
    EXPECT_STREQ(InvalidArgumentException("bad size").what(), "bad size");
    // A copy keeps its own text alive.
    HDRException copy = IOException("read failed");
    EXPECT_STREQ(copy.what(), "read failed");
    try {
        throw InvalidArgumentException("x");
    } catch (LogicException const& e) {
        EXPECT_EQ(e.message(), "x");
    }
}

TEST(DefaultEventNotifier, RecognisesOutOfMemoryInAnyCase)
{
    DefaultEventNotifier notifier;
    EXPECT_TRUE(notifier.isNotificationEvent("out of memory"));
    EXPECT_TRUE(notifier.isNotificationEvent("OUT OF MEMORY"));
    EXPECT_FALSE(notifier.isNotificationEvent("out of memory!"));
    EXPECT_FALSE(notifier.isNotificationEvent("disk full"));
}

// Counts how often the box is shown.
class ShowCounter : public QObject
{
public:
    int shows = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

TEST(DefaultEventNotifier, NotificationsWhileTheBoxIsOpenAreAbsorbed)
{
    DefaultEventNotifier notifier;
    ShowCounter counter;
    notifier.messageBox()->installEventFilter(&counter);
    EXPECT_FALSE(notifier.messageBox()->isVisible());
    EXPECT_EQ(notifier.messageBox()->windowTitle(), "Zandrel HDR");

    // The user reads the box and presses OK.
    QTimer closer;
    closer.setInterval(30);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            box->done(0);
    });
    closer.start();

    notifier.notify("out of memory", QVariant());
    notifier.notify("out of memory", QVariant());
    QCoreApplication::sendPostedEvents(notifier.messageBox());
    EXPECT_EQ(counter.shows, 1);
    EXPECT_FALSE(notifier.messageBox()->isVisible());

    notifier.notify("out of memory", QVariant());
    QCoreApplication::sendPostedEvents(notifier.messageBox());
    EXPECT_EQ(counter.shows, 2);
}

} // namespace
