// The report a stuck program's test prints: it must name the threads and
// say what they wait in, whether or not gdb is there to add the stacks.

#include "common/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

TEST(DescribeThreadsTest, NamesASleepingProcesssThreadAndItsState)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted(10000));
    const qint64 pid = sleeper.processId();
    const QString report = testsupport::describeThreads(pid);
    sleeper.kill();
    sleeper.waitForFinished(5000);

    const QString line = QStringLiteral("  %1 sleep ").arg(pid);
    ASSERT_TRUE(report.contains(line)) << report.toStdString();
    // Asleep, or still being started; never a state read from the name.
    const QChar state = report.mid(report.indexOf(line) + line.size(), 1).at(0);
    EXPECT_TRUE(QStringLiteral("SRD").contains(state)) << report.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
        EXPECT_TRUE(report.contains(QStringLiteral("(no gdb for the stacks)")));
    else
        EXPECT_TRUE(report.contains(QStringLiteral("#0"))) << report.toStdString();
}
