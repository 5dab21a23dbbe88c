// The batch mode's controllers below the window: the result record, the
// grouping controller's translation into group engine calls, and the image
// loading from the open dialog or a list through the real reader.
#include "app/base/HDRException.h"
#include "app/controllers/batch/BatchGroupEngineController.h"
#include "app/controllers/batch/BatchImageLoaderController.h"
#include "app/controllers/batch/BatchProcessResult.h"
#include "app/images/HDRPreviewImage.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/ProgressEvent.h"
#include "app/tasks/TaskNotifieeEvent.h"

#include "../../HDRAppTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QSharedPointer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// ---- results ----

TEST(BatchProcessResult, TextCountsProcessedAndNotProcessedSets)
{
    struct Case
    {
        unsigned total;
        unsigned processed;
        char const* text;
    };
    const std::vector<Case> cases = {
        {5, 4, "Results:\nFiles processed:4\nFiles not processed:1"},
        {4, 0, "Results:\nFiles processed:0\nFiles not processed:4"},
        {0, 0, "Results:\nFiles processed:0\nFiles not processed:0"},
        {12, 12, "Results:\nFiles processed:12\nFiles not processed:0"},
    };
    for (Case const& c : cases) {
        const BatchProcessResult r("/out", c.total, c.processed);
        EXPECT_EQ(r.toString(), QString::fromUtf8(c.text)) << c.total << " " << c.processed;
        EXPECT_EQ(r.toString().split('\n').size(), 3);
    }
    const BatchProcessResult none;
    EXPECT_TRUE(none.directory.isEmpty());
    EXPECT_EQ(none.totalCount, 0u);
    EXPECT_EQ(none.processedCount, 0u);
}

TEST(BatchProcessResult, TravelsInAVariantAndRefusesOtherPayloads)
{
    const BatchProcessResult r(QStringLiteral("/tmp/dir with space"), 7, 3);
    const QVariant boxed = r.boxed();
    EXPECT_STREQ(boxed.typeName(), "BatchProcessResult");
    const BatchProcessResult back = BatchProcessResult::unboxed(boxed);
    EXPECT_EQ(back.directory, r.directory);
    EXPECT_EQ(back.totalCount, 7u);
    EXPECT_EQ(back.processedCount, 3u);

    for (QVariant const& other : {QVariant(), QVariant(7), QVariant(QStringLiteral("/tmp"))}) {
        try {
            BatchProcessResult::unboxed(other);
            ADD_FAILURE() << "accepted " << other.typeName();
        } catch (InvalidArgumentException const& e) {
            EXPECT_EQ(e.message(), "unboxed BatchProcessResult failed");
        }
    }
}

// ---- grouping ----

// Records what the controller asks of the tray.
class RecordingGroupEngine : public GroupEngine
{
public:
    struct Call
    {
        bool switched;
        int mode;
        int valueType;
        quint32 value;
    };
    void setGroupBy(GroupEngine::GroupBy mode, QVariant const& value) override
    {
        calls.push_back({true, mode, value.userType(), value.value<quint32>()});
    }
    void regroupBy(QVariant const& value) override
    {
        calls.push_back({false, -1, value.userType(), value.value<quint32>()});
    }
    QList<QList<HDRThumbnailImage>> groupThumbnails() override { return {}; }

    std::vector<Call> calls;
};

TEST(BatchGroupEngineController, PanelValuesBecomeEngineCalls)
{
    struct Case
    {
        char const* what;
        std::function<void(BatchGroupEngineController&)> act;
        bool switched;
        int mode;
        quint32 value;
    };
    const std::vector<Case> cases = {
        {"sets 3", [](BatchGroupEngineController& c) { c.setGroupBySetsEnabled(3); }, true,
         GroupEngine::GroupBySets, 3},
        {"time 1.0", [](BatchGroupEngineController& c) { c.setGroupByTimeEnabled(1.0); }, true,
         GroupEngine::GroupByDateTime, 1000},
        {"time 9.7", [](BatchGroupEngineController& c) { c.setGroupByTimeEnabled(9.7); }, true,
         GroupEngine::GroupByDateTime, 9700},
        {"time 60", [](BatchGroupEngineController& c) { c.setGroupByTimeEnabled(60.0); }, true,
         GroupEngine::GroupByDateTime, 60000},
        {"count 5", [](BatchGroupEngineController& c) { c.setGroupBySetsCount(5); }, false, -1, 5},
        {"diff 0.3", [](BatchGroupEngineController& c) { c.setGroupByTimeDiff(0.3); }, false, -1, 300},
        {"diff 4.9999", [](BatchGroupEngineController& c) { c.setGroupByTimeDiff(4.9999); }, false, -1, 4999},
        {"diff 0", [](BatchGroupEngineController& c) { c.setGroupByTimeDiff(0.0); }, false, -1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingGroupEngine engine;
        BatchGroupEngineController controller(&engine);
        EXPECT_EQ(controller.groupEngine(), &engine);
        c.act(controller);
        ASSERT_EQ(engine.calls.size(), 1u);
        EXPECT_EQ(engine.calls[0].switched, c.switched);
        EXPECT_EQ(engine.calls[0].mode, c.mode);
        EXPECT_EQ(engine.calls[0].valueType, int(QMetaType::UInt));
        EXPECT_EQ(engine.calls[0].value, c.value);
    }
}

TEST(BatchGroupEngineController, SecondsWithOneToFourDecimalsTruncateToWholeMilliseconds)
{
    // The panel shows tenths; a typed or stored value may carry more. Every
    // k / 10^d seconds must give exactly floor(k * 1000 / 10^d) ms, which a
    // plain seconds * 1000 truncation misses for values like 2.01 (2009).
    std::mt19937 random(20261231);
    for (int round = 0; round < 2000; ++round) {
        const int decimals = 1 + int(random() % 4);
        const long long scale = decimals == 1 ? 10 : decimals == 2 ? 100 : decimals == 3 ? 1000 : 10000;
        const long long k = random() % (3600 * scale);
        const double seconds = double(k) / double(scale);
        const quint32 expected = quint32(k * 1000 / scale);
        ASSERT_EQ(BatchGroupEngineController::millisecondsOf(seconds).value<quint32>(), expected)
            << k << " / " << scale;
    }
    EXPECT_EQ(BatchGroupEngineController::millisecondsOf(-2.0).value<quint32>(), 0u);
    EXPECT_EQ(BatchGroupEngineController::millisecondsOf(std::nan("")).value<quint32>(), 0u);
    EXPECT_EQ(BatchGroupEngineController::millisecondsOf(1e12).value<quint32>(), 0xFFFFFFFFu);
}

TEST(BatchGroupEngineController, WithoutAnEngineEveryCallFailsLoudly)
{
    BatchGroupEngineController controller(nullptr);
    EXPECT_THROW(controller.setGroupBySetsEnabled(3), LogicException);
    EXPECT_THROW(controller.setGroupByTimeEnabled(1.0), LogicException);
    EXPECT_THROW(controller.setGroupBySetsCount(3), LogicException);
    EXPECT_THROW(controller.setGroupByTimeDiff(1.0), LogicException);
}

// ---- loading ----

// The batch reporter as the loader sees it: the count label it would show
// ("finished/total") and the cancellation it can send.
class BatchLoadProgressRecorder : public QObject
{
    Q_OBJECT
public:
    bool event(QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (t == SequenceProgressEvent::PieceStartedType || t == SequenceProgressEvent::PieceFinishedType) {
            auto* s = static_cast<SequenceProgressEvent*>(e);
            if (t == SequenceProgressEvent::PieceStartedType && !labels.isEmpty())
                return true;
            labels << QStringLiteral("%1/%2").arg(s->index()).arg(s->count());
            texts << s->text();
            return true;
        }
        if (t == ProgressEvent::FinishedType) {
            ++finishedEvents;
            return true;
        }
        return QObject::event(e);
    }
    void cancel() { emit tryCancelled(); }

    QStringList labels;
    QStringList texts;
    int finishedEvents = 0;

signals:
    void tryCancelled();
};

// The tray's scene as the loader sees it: it takes every thumbnail event.
class ThumbnailRecorder : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() != TaskCompletedNotifieeEvent::PartCompletedType)
            return QObject::event(e);
        const QVariant result = static_cast<TaskCompletedNotifieeEvent*>(e)->result();
        EXPECT_EQ(result.userType(), qMetaTypeId<HDRThumbnailImage>());
        thumbnails.push_back(result.value<HDRThumbnailImage>());
        if (onThumbnail)
            onThumbnail();
        return true;
    }
    std::vector<HDRThumbnailImage> thumbnails;
    std::function<void()> onThumbnail;
};

class BatchImageLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        m_progress.reset(new BatchLoadProgressRecorder);
        m_scene.reset(new ThumbnailRecorder);
        m_notifiee.reset(new BatchImageLoadNotifiee(m_progress.toWeakRef(), m_scene.get()));
        m_originalQuery = BatchImageLoaderControllerImpl::filesQuery();
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        BatchImageLoaderControllerImpl::filesQuery() = m_originalQuery;
    }

    // A JPEG of `size` whose top-left pixel encodes `shade`, so the order of
    // the thumbnails can be told apart.
    QString writeBatchJpeg(QString const& name, QSize const& size, int shade)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(shade, 255 - shade, 128));
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path, "JPEG", 95));
        return path;
    }

    bool waitForLoad()
    {
        return hdrtest::waitUntil([this] { return m_notifiee->state() >= TaskNotifiee::Completed; }, 20000);
    }

    QTemporaryDir m_dir;
    QSharedPointer<BatchLoadProgressRecorder> m_progress;
    std::unique_ptr<ThumbnailRecorder> m_scene;
    QSharedPointer<BatchImageLoadNotifiee> m_notifiee;
    BatchImageLoaderControllerImpl::FilesQuery m_originalQuery;
};

TEST_F(BatchImageLoadingTest, ThreeFilesCountUpAndArriveInListOrderWithinTheBox)
{
    const QStringList paths = {writeBatchJpeg("c.jpg", QSize(600, 400), 10),
                               writeBatchJpeg("a.jpg", QSize(300, 900), 120),
                               writeBatchJpeg("b.jpg", QSize(100, 50), 240)};
    BatchImageLoaderControllerImpl loader(m_notifiee.toWeakRef());
    loader.loadImagesByList(paths);
    EXPECT_EQ(m_notifiee->sequenceCount(), 3u);
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(m_notifiee->state(), TaskNotifiee::Completed);
    EXPECT_EQ(m_progress->labels, QStringList({"0/3", "1/3", "2/3", "3/3"}));
    for (QString const& text : m_progress->texts)
        EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(m_progress->finishedEvents, 1);

    ASSERT_EQ(m_scene->thumbnails.size(), 3u);
    const std::vector<QSize> sizes = {QSize(600, 400), QSize(300, 900), QSize(100, 50)};
    const std::vector<int> shades = {10, 120, 240};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(paths[int(i)].toStdString());
        HDRThumbnailImage const& t = m_scene->thumbnails[i];
        EXPECT_EQ(t.sharedAttributes()->m_filePath, paths[int(i)]);
        const QSize got = t.image().size();
        EXPECT_LE(got.width(), 284);
        EXPECT_LE(got.height(), 284);
        EXPECT_FALSE(got.isEmpty());
        // Aspect kept within a pixel of rounding.
        EXPECT_NEAR(double(got.width()) / got.height(), double(sizes[i].width()) / sizes[i].height(),
                    2.0 / std::min(got.width(), got.height()));
        EXPECT_NEAR(qRed(t.image().pixel(got.width() / 2, got.height() / 2)), shades[i], 8);
    }
}

TEST_F(BatchImageLoadingTest, AnUnreadableFileIsLeftOutAndTheOthersArrive)
{
    const QString good1 = writeBatchJpeg("1.jpg", QSize(64, 48), 30);
    const QString bad = m_dir.filePath("2.jpg");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no picture at all");
    }
    const QString missing = m_dir.filePath("gone.jpg");
    const QString good2 = writeBatchJpeg("3.jpg", QSize(48, 64), 200);
    BatchImageLoaderControllerImpl loader(m_notifiee.toWeakRef());
    loader.loadImagesByList({good1, bad, missing, good2});
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(m_scene->thumbnails.size(), 2u);
    EXPECT_EQ(m_scene->thumbnails[0].sharedAttributes()->m_filePath, good1);
    EXPECT_EQ(m_scene->thumbnails[1].sharedAttributes()->m_filePath, good2);
    // A failed file still counts as a finished one.
    EXPECT_EQ(m_progress->labels.last(), "4/4");
}

TEST_F(BatchImageLoadingTest, StopEndsTheRunAndAGoneSceneGetsNothing)
{
    const QString path = writeBatchJpeg("s.jpg", QSize(32, 32), 90);
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many << path;
    // Stop pressed as the first thumbnail shows.
    m_scene->onThumbnail = [this] { m_progress->cancel(); };
    BatchImageLoaderControllerImpl loader(m_notifiee.toWeakRef());
    loader.loadImagesByList(many);
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(m_notifiee->state(), TaskNotifiee::Cancelled);
    EXPECT_GE(m_scene->thumbnails.size(), 1u);
    EXPECT_LT(m_scene->thumbnails.size(), 2000u);

    // A second run whose scene is deleted before any thumbnail is delivered.
    auto progress = QSharedPointer<BatchLoadProgressRecorder>::create();
    auto* scene = new ThumbnailRecorder;
    QSharedPointer<BatchImageLoadNotifiee> notifiee(new BatchImageLoadNotifiee(progress.toWeakRef(), scene));
    BatchImageLoaderControllerImpl second(notifiee.toWeakRef());
    second.loadImagesByList({path, path, path});
    delete scene;
    ASSERT_TRUE(hdrtest::waitUntil([&] { return notifiee->state() >= TaskNotifiee::Completed; }, 20000));
    EXPECT_EQ(notifiee->state(), TaskNotifiee::Completed);
    EXPECT_EQ(progress->labels.last(), "3/3");
}

TEST_F(BatchImageLoadingTest, OpenDialogStartsFromAndRemembersTheFolder)
{
    const QString a = writeBatchJpeg("a.jpg", QSize(40, 30), 50);
    QDir(m_dir.path()).mkdir("sub");
    const QString b = writeBatchJpeg("sub/b.jpg", QSize(40, 30), 150);
    const auto store = [] {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Moxlet", "Zandrel HDR");
    };
    store().setValue("OpenCurrentDir", "/start/here");

    struct Asked
    {
        QWidget* parent = nullptr;
        QString caption, folder, filter;
        int times = 0;
    } asked;
    QStringList answer;
    BatchImageLoaderControllerImpl::filesQuery() = [&](QWidget* parent, QString const& caption,
                                                       QString const& folder, QString const& filter) {
        asked = {parent, caption, folder, filter, asked.times + 1};
        return answer;
    };
    BatchImageLoaderControllerImpl loader(m_notifiee.toWeakRef());

    // Cancelled: nothing starts and the folder is kept.
    loader.loadImages(nullptr);
    EXPECT_EQ(asked.times, 1);
    EXPECT_EQ(asked.caption, "Open");
    EXPECT_EQ(asked.folder, "/start/here");
    EXPECT_TRUE(asked.filter.startsWith("All Files (*.*);;BMP Windows or OS/2 Bitmap (*.bmp);;"));
    EXPECT_TRUE(asked.filter.endsWith(";;X3F sigma Raw (*.x3f)"));
    EXPECT_TRUE(asked.filter.contains(";;JPG JPEG (*.jpg *.jif *.jpe *.jpeg);;"));
    EXPECT_EQ(m_notifiee->sequenceCount(), 0u);
    EXPECT_EQ(store().value("OpenCurrentDir").toString(), "/start/here");

    // Chosen: the folder of the first file is kept, the files load in the
    // dialog's order.
    answer = QStringList({b, a});
    loader.loadImages(nullptr);
    EXPECT_EQ(asked.times, 2);
    EXPECT_EQ(store().value("OpenCurrentDir").toString(), m_dir.filePath("sub"));
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(m_scene->thumbnails.size(), 2u);
    EXPECT_EQ(m_scene->thumbnails[0].sharedAttributes()->m_filePath, b);
    EXPECT_EQ(m_scene->thumbnails[1].sharedAttributes()->m_filePath, a);
}

TEST(BatchImageLoadNotifiee, CountsMustBeSetAndNonZero)
{
    BatchImageLoadNotifiee notifiee(QWeakPointer<QObject>(), nullptr);
    try {
        notifiee.acquireDelegate();
        ADD_FAILURE() << "a delegate without a count";
    } catch (LogicException const& e) {
        EXPECT_EQ(e.message(), "0 sequence count");
    }
    try {
        notifiee.setSequenceCount(0);
        ADD_FAILURE() << "count 0 accepted";
    } catch (InvalidArgumentException const& e) {
        EXPECT_EQ(e.message(), "count can NOT be 0");
    }
    EXPECT_TRUE(notifiee.setProperty("SequenceCount", QVariant::fromValue(4u)));
    EXPECT_EQ(notifiee.sequenceCount(), 4u);
    std::unique_ptr<ProgressDelegate> delegate(notifiee.acquireDelegate());
    EXPECT_NE(delegate, nullptr);
    // An empty list starts nothing (a run of no files has no count).
    BatchImageLoaderControllerImpl loader(QSharedPointer<TaskNotifiee>().toWeakRef());
    EXPECT_NO_THROW(loader.loadImagesByList({}));
}

} // namespace

#include "BatchControllersTest.moc"
