#include "core/state/SingleInstance.h"
#include "core/state/StartupRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("Zandrel Test Instance");

// Another process taking part in the one-instance protocol.
class Helper
{
public:
    explicit Helper(const QString& folder) : m_folder(folder)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~Helper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Starts holding the instance for `ms` and waits until it does.
    bool hold(int ms)
    {
        m_process.start(QStringLiteral(ZANDREL_INSTANCE_HELPER),
                        {QStringLiteral("hold"), m_folder, kKey, QString::number(ms)});
        return waitForLine("holding");
    }
    // Sends a message to whoever holds the instance; the helper's exit code.
    int send(const QString& message)
    {
        m_process.start(QStringLiteral(ZANDREL_INSTANCE_HELPER), {QStringLiteral("send"), m_folder, kKey, message});
        if (!m_process.waitForFinished(10000))
            return -1;
        return m_process.exitCode();
    }
    bool waitForLine(const QByteArray& line, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_output.split('\n').contains(line)) {
            if (timer.elapsed() > timeoutMs || !m_process.waitForReadyRead(int(timeoutMs - timer.elapsed())))
                return false;
            m_output += m_process.readAllStandardOutput();
        }
        return true;
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Runs the event loop while waiting for the helper, so this process can
    // answer it.
    int finishWithEventLoop(int timeoutMs = 10000)
    {
        QSignalSpy finished(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        if (m_process.state() != QProcess::NotRunning && !finished.wait(timeoutMs))
            return -1;
        return m_process.exitCode();
    }
    void startSend(const QString& message)
    {
        m_process.start(QStringLiteral(ZANDREL_INSTANCE_HELPER), {QStringLiteral("send"), m_folder, kKey, message});
        m_process.waitForStarted(5000);
    }

private:
    QString m_folder;
    QProcess m_process;
    QByteArray m_output;
};

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SingleInstanceTest, LaterProcessFindsTheInstanceAndHandsItAMessage)
{
    Helper holder(m_dir.path());
    ASSERT_TRUE(holder.hold(30000));

    SingleInstance second(kKey, m_dir.path());
    EXPECT_TRUE(second.isRunning());
    EXPECT_TRUE(second.isRunning()); // asking again changes nothing
    EXPECT_TRUE(second.sendMessage(QStringLiteral("/a b/1.CR2||/c/2.work"), 5000));
    EXPECT_TRUE(holder.waitForLine("message:/a b/1.CR2||/c/2.work"));

    // A holder that dies leaves its lock behind; the next process takes over.
    holder.kill();
    EXPECT_FALSE(second.isRunning());
    EXPECT_TRUE(second.isPrimary());
}

TEST_F(SingleInstanceTest, RunningInstanceReceivesMessagesFromLaterProcesses)
{
    SingleInstance first(kKey, m_dir.path());
    ASSERT_FALSE(first.isRunning());
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    Helper sender(m_dir.path());
    sender.startSend(QStringLiteral("x.work||y.work"));
    EXPECT_EQ(sender.finishWithEventLoop(), 0);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("x.work||y.work"));
}

TEST_F(SingleInstanceTest, NoInstanceMeansNothingToSendTo)
{
    Helper sender(m_dir.path());
    EXPECT_EQ(sender.send(QStringLiteral("x")), 2);
    SingleInstance unclaimed(kKey, m_dir.path());
    EXPECT_FALSE(unclaimed.sendMessage(QStringLiteral("x"), 200));
}

TEST_F(SingleInstanceTest, OversizedMessageIsRefusedWithoutReadingIt)
{
    SingleInstance first(kKey, m_dir.path());
    ASSERT_FALSE(first.isRunning());
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    QSignalSpy disconnected(&socket, &QLocalSocket::disconnected);
    uchar header[4];
    qToBigEndian<quint32>(0x7FFFFFF0u, header);
    socket.write(reinterpret_cast<const char*>(header), 4);
    socket.write("abc");
    socket.flush();
    EXPECT_TRUE(disconnected.wait(2000));
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(SingleInstanceTest, RestartWaitsUntilThePreviousInstanceQuits)
{
    Helper holder(m_dir.path());
    ASSERT_TRUE(holder.hold(300));
    SingleInstance next(kKey, m_dir.path());
    ASSERT_TRUE(next.isRunning());

    int checks = 0;
    QElapsedTimer timer;
    timer.start();
    const bool restarted = StartupRules::waitForOtherInstance(
        [&] {
            ++checks;
            return next.isRunning();
        },
        {31, 50, 20});
    EXPECT_TRUE(restarted);
    EXPECT_GE(checks, 2);
    EXPECT_LT(checks, 31);
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_TRUE(next.isPrimary());
}

TEST_F(SingleInstanceTest, RestartGivesUpAfterItsChecks)
{
    Helper holder(m_dir.path());
    ASSERT_TRUE(holder.hold(30000));
    SingleInstance next(kKey, m_dir.path());

    int checks = 0;
    QList<int> sleeps;
    const bool restarted = StartupRules::waitForOtherInstance(
        [&] {
            ++checks;
            return next.isRunning();
        },
        StartupRules::RestartTiming(), [&sleeps](int ms) { sleeps.append(ms); });
    EXPECT_FALSE(restarted);
    EXPECT_EQ(checks, 31);
    EXPECT_EQ(sleeps, QVector<int>(31, 1000).toList());
    EXPECT_FALSE(next.isPrimary());
}
