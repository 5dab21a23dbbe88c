// Progress conversion, sequences, proxies, cancellation and the engine adapter.
#include "../HDRAppTestSupport.h"

#include "app/tasks/DefaultProgressDelegate.h"
#include "app/run/EngineCommandEvent.h"
#include "app/tasks/ProgressEvent.h"
#include "app/tasks/SequenceProgressDelegateProxy.h"

#include <QCoreApplication>
#include <QSharedPointer>
#include <QVariant>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Seen
{
    QEvent::Type type;
    int value;
    unsigned count;
    unsigned index;
};

// Records every progress event it receives and can ask for cancellation.
class Receiver : public QObject
{
    Q_OBJECT
public:
    std::vector<Seen> seen;

    bool event(QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (t == ProgressEvent::StartedType || t == ProgressEvent::ChangedType || t == ProgressEvent::FinishedType ||
            t == ProgressEvent::CancelledType) {
            seen.push_back({t, static_cast<ProgressEvent*>(e)->value(), 0, 0});
            return true;
        }
        if (t == SequenceProgressEvent::PieceStartedType || t == SequenceProgressEvent::PieceFinishedType) {
            auto* s = static_cast<SequenceProgressEvent*>(e);
            seen.push_back({t, s->value(), s->count(), s->index()});
            return true;
        }
        return QObject::event(e);
    }

    void deliver() { QCoreApplication::sendPostedEvents(this); }

signals:
    void tryCancelled();
};

using Recorder = hdrtest::RecordingDelegate;

TEST(ProgressDelegate, ConvertsTheSourceScaleIntoTheTarget)
{
    struct Case
    {
        ProgressRange target;
        ProgressRange source;
        int value;
        int expected;
    };
    const Case cases[] = {
        {ProgressRange(0, 100), ProgressRange(0, 100), 37, 37},
        {ProgressRange(0, 100), ProgressRange(0, 50), 25, 50},
        {ProgressRange(10, 20), ProgressRange(0, 100), 55, 15},
        {ProgressRange(100, 200), ProgressRange(0, 100), 30, 130},
        {ProgressRange(0, 100), ProgressRange(0, 3), 1, 33},
    };
    for (const Case& c : cases) {
        auto receiver = QSharedPointer<Receiver>::create();
        DefaultProgressDelegate delegate(receiver, c.target);
        delegate.reportProgressAsync(c.value, c.source, QString());
        receiver->deliver();
        ASSERT_EQ(receiver->seen.size(), 1u);
        EXPECT_EQ(receiver->seen[0].type, ProgressEvent::ChangedType);
        EXPECT_EQ(receiver->seen[0].value, c.expected) << c.value << " onto " << c.target.min() << ".." << c.target.max();
    }
}

TEST(ProgressDelegate, EachReportPostsItsTypeAndAGoneReceiverDropsThem)
{
    auto receiver = QSharedPointer<Receiver>::create();
    DefaultProgressDelegate delegate(receiver, ProgressRange::Default);
    delegate.reportStartedAsync(0, ProgressRange::Default, QString());
    delegate.reportFinishedAsync(100, ProgressRange::Default, QString());
    delegate.commitCancelledAsync(0, ProgressRange::Default, QString());
    receiver->deliver();
    ASSERT_EQ(receiver->seen.size(), 3u);
    EXPECT_EQ(receiver->seen[0].type, ProgressEvent::StartedType);
    EXPECT_EQ(receiver->seen[1].type, ProgressEvent::FinishedType);
    EXPECT_EQ(receiver->seen[2].type, ProgressEvent::CancelledType);

    receiver.reset();
    delegate.reportProgressAsync(50, ProgressRange::Default, QString());  // must not crash nor leak
    EXPECT_FALSE(delegate.testCancelled());
}

TEST(ProgressDelegate, TryCancelledCancelsOnlyThatDelegate)
{
    auto receiver = QSharedPointer<Receiver>::create();
    auto other = QSharedPointer<Receiver>::create();
    DefaultProgressDelegate delegate(receiver, ProgressRange::Default);
    DefaultProgressDelegate bystander(other, ProgressRange::Default);
    EXPECT_FALSE(delegate.isCancelled());
    emit receiver->tryCancelled();
    EXPECT_TRUE(delegate.testCancelled());
    EXPECT_TRUE(delegate.isCancelled());
    EXPECT_FALSE(bystander.isCancelled());
}

TEST(ProgressDelegate, BroadcastCancellationReachesEveryDelegate)
{
    auto receiver = QSharedPointer<Receiver>::create();
    DefaultProgressDelegate delegate(receiver, ProgressRange::Default);
    setBroadcastCancelled(true);
    EXPECT_TRUE(delegate.isCancelled());
    EXPECT_FALSE(delegate.testCancelled());
    EXPECT_TRUE(qApp->property("broadcastCancelled").toBool());
    setBroadcastCancelled(false);
    EXPECT_FALSE(delegate.isCancelled());
}

TEST(SequenceProgressDelegate, MapsPartsIntoOneRange)
{
    auto receiver = QSharedPointer<Receiver>::create();
    SequenceProgressDelegate delegate(4, receiver, ProgressRange::Default);
    EXPECT_EQ(delegate.partWidth(), 25);
    delegate.reportFinishedAsync(100, ProgressRange::Default, QString());
    delegate.reportFinishedAsync(100, ProgressRange::Default, QString());
    receiver->deliver();
    receiver->seen.clear();

    delegate.reportStartedAsync(0, ProgressRange::Default, QString());
    delegate.reportProgressAsync(50, ProgressRange::Default, QString());
    delegate.reportFinishedAsync(100, ProgressRange::Default, QString());
    delegate.reportFinishedAsync(100, ProgressRange::Default, QString());
    receiver->deliver();
    ASSERT_EQ(receiver->seen.size(), 5u);
    EXPECT_EQ(receiver->seen[0].type, SequenceProgressEvent::PieceStartedType);
    EXPECT_EQ(receiver->seen[0].index, 2u);
    EXPECT_EQ(receiver->seen[0].value, 50);
    EXPECT_EQ(receiver->seen[1].type, ProgressEvent::ChangedType);
    EXPECT_EQ(receiver->seen[1].value, 62);
    EXPECT_EQ(receiver->seen[2].type, SequenceProgressEvent::PieceFinishedType);
    EXPECT_EQ(receiver->seen[2].index, 3u);
    EXPECT_EQ(receiver->seen[3].type, SequenceProgressEvent::PieceFinishedType);
    EXPECT_EQ(receiver->seen[3].index, 4u);
    EXPECT_EQ(receiver->seen[3].count, 4u);
    EXPECT_EQ(receiver->seen[3].value, 100);
    EXPECT_EQ(receiver->seen[4].type, ProgressEvent::FinishedType);
    EXPECT_EQ(receiver->seen[4].value, 100);

    // More finishes than parts keep counting without a second overall finish.
    delegate.reportFinishedAsync(100, ProgressRange::Default, QString());
    receiver->deliver();
    EXPECT_EQ(receiver->seen.size(), 6u);
    EXPECT_EQ(receiver->seen[5].type, SequenceProgressEvent::PieceFinishedType);
}

TEST(SequenceProgressDelegate, ThreePartsEndAt99AndNoPartsDoNotDivideByZero)
{
    auto receiver = QSharedPointer<Receiver>::create();
    SequenceProgressDelegate three(3, receiver, ProgressRange::Default);
    for (int i = 0; i < 3; ++i)
        three.reportFinishedAsync(100, ProgressRange::Default, QString());
    receiver->deliver();
    ASSERT_EQ(receiver->seen.size(), 4u);
    EXPECT_EQ(receiver->seen.back().type, ProgressEvent::FinishedType);
    EXPECT_EQ(receiver->seen.back().value, 99);

    receiver->seen.clear();
    SequenceProgressDelegate none(0, receiver, ProgressRange::Default);
    EXPECT_EQ(none.partWidth(), 0);
    none.reportProgressAsync(50, ProgressRange::Default, QString());
    receiver->deliver();
    ASSERT_EQ(receiver->seen.size(), 1u);
    EXPECT_EQ(receiver->seen[0].value, 0);
}

TEST(SequenceProgressDelegateProxy, WeightedPartsForwardToTheTarget)
{
    Recorder target;
    SequenceProgressDelegateProxy proxy(QList<unsigned int>{10, 30, 60}, &target);
    EXPECT_EQ(proxy.range().max(), 100);
    EXPECT_EQ(proxy.sumSpecificRangeValue({10, 30, 60}, 0), 0u);
    EXPECT_EQ(proxy.sumSpecificRangeValue({10, 30, 60}, 2), 40u);
    proxy.reportFinishedAsync(100, ProgressRange::Default, QStringLiteral("ignored"));
    proxy.reportProgressAsync(50, ProgressRange::Default, QString());
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[0].kind, 'P');
    EXPECT_EQ(target.calls[0].value, 10);
    EXPECT_EQ(target.calls[1].kind, 'P');
    EXPECT_EQ(target.calls[1].value, 25);
    EXPECT_EQ(target.calls[1].max, 100);

    EXPECT_FALSE(proxy.testCancelled());
    target.cancelled = true;
    EXPECT_TRUE(proxy.isCancelled());
}

TEST(SequenceProgressDelegateProxy, TwoPartsWithoutWeights)
{
    Recorder target;
    SequenceProgressDelegateProxy proxy(2, &target);
    EXPECT_EQ(proxy.range().min(), 0);
    EXPECT_EQ(proxy.range().max(), 200);
    proxy.reportStartedAsync(0, ProgressRange::Default, QString());
    proxy.reportFinishedAsync(100, ProgressRange::Default, QString());
    proxy.reportStartedAsync(0, ProgressRange::Default, QString());  // not forwarded
    proxy.reportProgressAsync(40, ProgressRange::Default, QString());
    proxy.reportFinishedAsync(100, ProgressRange::Default, QString());
    ASSERT_EQ(target.calls.size(), 4u);
    EXPECT_EQ(target.calls[0].kind, 'S');
    EXPECT_EQ(target.calls[1].kind, 'P');
    EXPECT_EQ(target.calls[1].value, 100);
    EXPECT_EQ(target.calls[2].kind, 'P');
    EXPECT_EQ(target.calls[2].value, 140);
    EXPECT_EQ(target.calls[3].kind, 'F');
    EXPECT_EQ(target.calls[3].value, 200);

    proxy.reset();
    proxy.reportStartedAsync(0, ProgressRange::Default, QString());
    EXPECT_EQ(target.calls.back().kind, 'S');
    EXPECT_EQ(target.calls.size(), 5u);
}

TEST(EngineCommandEvent, ForwardsPercentagesAndStopsWhenCancelled)
{
    Recorder delegate;
    EngineCommandEvent event(100, &delegate);
    EXPECT_FALSE(event.m_stopped);
    EXPECT_TRUE(event.progressHandler(HDREngine::ProgressData(40)));
    delegate.cancelled = true;
    EXPECT_FALSE(event.progressHandler(HDREngine::ProgressData(60)));
    event.completeHandler();
    ASSERT_EQ(delegate.calls.size(), 2u);
    EXPECT_EQ(delegate.calls[0].kind, 'P');
    EXPECT_EQ(delegate.calls[0].value, 40);
    EXPECT_EQ(delegate.calls[0].max, 100);
    EXPECT_EQ(delegate.calls[1].kind, 'F');
    EXPECT_EQ(delegate.calls[1].value, 40);

    EngineCommandEvent free(100, nullptr);
    EXPECT_TRUE(free.progressHandler(HDREngine::ProgressData(10)));
    free.completeHandler();
}

} // namespace

#include "ProgressTest.moc"
