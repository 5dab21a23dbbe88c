#include "../StartupTestSupport.h"

#include "common/TestSupport.h"
#include "core/base/Oner.h"
#include "core/state/ProgramArguments.h"
#include "core/state/ShutdownWait.h"
#include "core/state/StartupRules.h"
#include "core/base/StepList.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace StartupRules;

TEST(StartupRulesTest, SplashImageBySizeOfTheDesktop)
{
    const struct {
        int height;
        const char* image;
    } cases[] = {
        {800, ":/images/SplashScreen.png"},
        {1079, ":/images/SplashScreen.png"},
        {1080, ":/images/SplashScreenLarge1080.png"},
        {2559, ":/images/SplashScreenLarge1080.png"},
        {2560, ":/images/SplashScreenLarge2560.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splashImageFor(c.height), QLatin1String(c.image)) << c.height;
}

TEST(StartupRulesTest, RestartChecksOnceASecondThenSettles)
{
    QList<int> answers{true, true, false};
    QList<int> sleeps;
    const bool restarted = waitForOtherInstance([&answers] { return bool(answers.takeFirst()); }, RestartTiming(),
                                                [&sleeps](int ms) { sleeps.append(ms); });
    EXPECT_TRUE(restarted);
    EXPECT_EQ(sleeps, (QList<int>{1000, 1000, 1000, 2000}));
}

class OtherInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        testsupport::writeFile(m_dir.filePath(QStringLiteral("a.work")));
        testsupport::writeFile(m_dir.filePath(QStringLiteral("b.work")));
        testsupport::writeFile(m_dir.filePath(QStringLiteral("notes.txt")));
    }

    bool handle(const QStringList& names, bool deliver, const std::function<bool()>& isRunning = [] { return true; })
    {
        QStringList arguments{QStringLiteral("ZandrelPro")};
        for (const QString& name : names)
            arguments.append(name.startsWith(QLatin1Char('-')) ? name : m_dir.filePath(name));
        const ProgramArguments parsed(arguments);
        return handleOtherInstance(parsed, isRunning, [this, deliver](const QString& message, int timeoutMs) {
            m_sent.append(message);
            m_timeout = timeoutMs;
            return deliver;
        }, {31, 1, 1});
    }

    QTemporaryDir m_dir;
    FakePrompt m_prompt;
    QStringList m_sent;
    int m_timeout = 0;
};

TEST_F(OtherInstanceTest, FilesGoToTheRunningInstanceAndTheProcessEndsQuietly)
{
    EXPECT_FALSE(handle({QStringLiteral("a.work"), QStringLiteral("b.work")}, true));
    EXPECT_EQ(m_sent, QStringList{m_dir.filePath(QStringLiteral("a.work")) + QStringLiteral("||")
                                  + m_dir.filePath(QStringLiteral("b.work"))});
    EXPECT_EQ(m_timeout, 5000);
    EXPECT_TRUE(m_prompt.informed.isEmpty());
}

TEST_F(OtherInstanceTest, UserHearsThatTheProgramRunsWhenNothingWasHandedOver)
{
    EXPECT_FALSE(handle({QStringLiteral("a.work")}, false));
    EXPECT_FALSE(handle({}, false));
    EXPECT_EQ(m_prompt.informed.size(), 2);
    EXPECT_TRUE(m_prompt.informed.first().startsWith(QStringLiteral("Zandrel 2 is already running | ")));
}

TEST_F(OtherInstanceTest, OnlyUnsupportedFilesEndSilently)
{
    EXPECT_FALSE(handle({QStringLiteral("notes.txt")}, true));
    EXPECT_TRUE(m_sent.isEmpty());
    EXPECT_TRUE(m_prompt.informed.isEmpty());
}

TEST_F(OtherInstanceTest, RestartGoesOnOnceThePreviousInstanceQuit)
{
    int checks = 0;
    EXPECT_TRUE(handle({QStringLiteral("-restart"), QStringLiteral("a.work")}, true, [&checks] { return ++checks < 3; }));
    EXPECT_EQ(checks, 3);
    EXPECT_TRUE(m_sent.isEmpty());
    EXPECT_FALSE(handle({QStringLiteral("-restart")}, true));
    EXPECT_TRUE(m_prompt.informed.isEmpty());
}

// The archives stay in the list without a question here: the installer
// asks before each (a question here would be a second one).
TEST(InstanceMessageTest, MessagesNameEveryFileArchivesIncluded)
{
    const QString message = QStringLiteral("/p/a.CR2||/p/tool.QMZPLUG||||/p/q.work");
    FakePrompt prompt;
    EXPECT_EQ(filesFromMessage(message), message.split(QStringLiteral("||")));
    EXPECT_TRUE(prompt.questions.isEmpty());
}

TEST(StepListTest, RunsInOrderOnceAndStopsWhereAStepSaysSo)
{
    QStringList ran;
    StepList steps(QStringLiteral("Test"));
    steps.add(QStringLiteral("one"), [&ran] { ran.append(QStringLiteral("one")); });
    steps.addChecked(QStringLiteral("two"), [&ran] {
        ran.append(QStringLiteral("two"));
        return false;
    });
    steps.add(QStringLiteral("three"), [&ran] { ran.append(QStringLiteral("three")); });
    EXPECT_EQ(steps.names(), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));

    EXPECT_FALSE(steps.run());
    EXPECT_EQ(ran, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(steps.stoppedAt(), QStringLiteral("two"));
    EXPECT_FALSE(steps.run());
    EXPECT_EQ(ran.size(), 2);
}

TEST(ShutdownWaitTest, PollsUntilEveryTaskSlotIsTakenOrGivesUp)
{
    const struct {
        int haltsAtPoll; // 0: never
        int polls;
        bool halted;
    } cases[] = {{1, 1, true}, {3, 3, true}, {0, 41, false}};
    for (const auto& c : cases) {
        int polls = 0;
        ShutdownWait wait([&] { return ++polls == c.haltsAtPoll; }, 1, 40);
        QSignalSpy finished(&wait, &ShutdownWait::finished);
        wait.start();
        ASSERT_TRUE(finished.wait(5000)) << c.haltsAtPoll;
        EXPECT_EQ(wait.polls(), c.polls) << c.haltsAtPoll;
        EXPECT_EQ(polls, c.polls);
        EXPECT_EQ(finished.first().first().toBool(), c.halted);
        EXPECT_TRUE(wait.isDone());
    }
}

TEST(OnerTest, OnlyTheLastClaimantIsTheOne)
{
    Oner first(QStringLiteral("DBView"));
    Oner second(QStringLiteral("DBView"));
    Oner other(QStringLiteral("Other"));
    EXPECT_FALSE(first.theOne());
    first.beOne();
    other.beOne();
    EXPECT_TRUE(first.theOne());
    EXPECT_FALSE(second.theOne());
    second.beOne();
    EXPECT_FALSE(first.theOne());
    EXPECT_TRUE(second.theOne());
    EXPECT_TRUE(other.theOne());
    first.beOne();
    EXPECT_TRUE(first.theOne());
    {
        Oner gone(QStringLiteral("Gone"));
        gone.beOne();
    }
    Oner later(QStringLiteral("Gone"));
    EXPECT_FALSE(later.theOne());
}
