// Preset thumbnails loaded on the pool: the load parameters of two folders,
// the events each load posts and their order, failures of one preset among
// others, a receiver that goes away, and hostile preset files met on the
// loader's own path.
#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/controllers/adjust/PresetThumbnailLoader.h"
#include "app/images/HDRImage.h"
#include "app/options/ExternalOptimizationParams.h"

#include "common/HostileXml.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSharedPointer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using Key = ExternalOptimizationParams::OptParamType;

bool writeLoaderPresetBytes(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Renders a flat picture whose grey is the preset's vibrance, so a test can
// tell which values reached the render; paths named "broken" fail.
class PaintingController : public AdjustmentsEngineController
{
public:
    HDRImage apply(ExternalOptimizationParams const& params, QSize const& size) override
    {
        ++calls;
        if (params.value(ExternalOptimizationParams::Vibrance) == 99)
            throw std::runtime_error("render refused");
        HDRImage image(size.width(), size.height() / 2, Format8Bit);
        for (int y = 0; y < image.height(); ++y)
            std::memset(image.scanLine(y), params.value(ExternalOptimizationParams::Vibrance), image.width() * 3);
        return image;
    }
    std::atomic<int> calls{0};
};

struct SeenEvent
{
    QEvent::Type type;
    int index;
    QString path;
    ExternalOptimizationParams params;
    QSize thumbnail;
    QString message;
};

class RecordingReceiver : public QObject
{
public:
    bool event(QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if (type != PresetThumbnailLoadStartedEvent::EventType && type != PresetThumbnailLoadedEvent::EventType &&
            type != PresetThumbnailLoadFailedEvent::EventType)
            return QObject::event(e);
        auto* base = static_cast<PresetThumbnailBaseEvent*>(e);
        SeenEvent seen{type, base->index(), base->path(), {}, {}, {}};
        if (type == PresetThumbnailLoadedEvent::EventType) {
            std::unique_ptr<PresetThumbnailEntity> entity(static_cast<PresetThumbnailLoadedEvent*>(e)->takeEntity());
            seen.params = entity->params();
            seen.thumbnail = entity->thumbnail().image().size();
        } else if (type == PresetThumbnailLoadFailedEvent::EventType) {
            seen.message = static_cast<PresetThumbnailLoadFailedEvent*>(e)->message();
            EXPECT_EQ(static_cast<PresetThumbnailLoadFailedEvent*>(e)->code(), -1);
        }
        events.push_back(seen);
        return true;
    }
    std::vector<SeenEvent> events;
};

QByteArray presetWithVibrance(int vibrance)
{
    return "<MoxletHDRPro>\n<COptParamDatas>\n<COptParamData>\n<Vibrance>" + QByteArray::number(vibrance) +
           "</Vibrance>\n<LocalToneBlock>8</LocalToneBlock>\n</COptParamData>\n</COptParamDatas>\n</MoxletHDRPro>\n";
}

// Runs one task to its end on the pool, then delivers what it posted.
void runTask(QVector<PresetThumbnailAsyncLoadParams> const& params,
             QSharedPointer<AdjustmentsEngineController> const& controller)
{
    Private::PresetThumbnailLoadTask::startOnPool(new Private::PresetThumbnailLoadTask(params, controller, QSize(100, 70)));
    QThreadPool::globalInstance()->waitForDone();
}

TEST(PresetLoadParams, TwoFoldersNumberOnInNameOrderIgnoringCase)
{
    QTemporaryDir provided, user;
    for (char const* name : {"b.hdrParams", "A.hdrParams", "c.hdrParams", "skipped.txt"})
        ASSERT_TRUE(writeLoaderPresetBytes(provided.filePath(name), presetWithVibrance(1)));
    for (char const* name : {"Zeta.hdrParams", "alpha.hdrParams"})
        ASSERT_TRUE(writeLoaderPresetBytes(user.filePath(name), presetWithVibrance(2)));
    QObject receiver;
    AsyncLoadParamsFactory factory({QStringLiteral("*.hdrParams")}, &receiver);
    QVector<PresetThumbnailAsyncLoadParams> params;
    factory.setPresetType(PresetThumbnailEntity::ProvidedPreset);
    factory.setDirPath(provided.path());
    factory.create(params);
    factory.setPresetType(PresetThumbnailEntity::UserPreset);
    factory.setDirPath(user.path());
    factory.create(params);
    factory.setDirPath(user.filePath("missing"));
    factory.create(params);

    const std::vector<std::pair<QString, PresetThumbnailEntity::PresetType>> expected = {
        {provided.filePath("A.hdrParams"), PresetThumbnailEntity::ProvidedPreset},
        {provided.filePath("b.hdrParams"), PresetThumbnailEntity::ProvidedPreset},
        {provided.filePath("c.hdrParams"), PresetThumbnailEntity::ProvidedPreset},
        {user.filePath("alpha.hdrParams"), PresetThumbnailEntity::UserPreset},
        {user.filePath("Zeta.hdrParams"), PresetThumbnailEntity::UserPreset}};
    ASSERT_EQ(params.size(), int(expected.size())) << "a missing folder adds nothing";
    for (int i = 0; i < params.size(); ++i) {
        EXPECT_EQ(params[i].m_index, i);
        EXPECT_EQ(params[i].m_path, expected[std::size_t(i)].first);
        EXPECT_EQ(params[i].m_type, expected[std::size_t(i)].second);
        EXPECT_EQ(params[i].m_receiver, &receiver);
    }
    factory.setDirPath(QString());
    EXPECT_THROW(factory.create(params), std::logic_error);
}

// Each preset posts started, then loaded or failed with the same index;
// started events overtake the loaded ones still queued; one failed render
// does not stop the rest; an empty file loads as zeros.
TEST(PresetThumbnailLoader, EventsPerPresetAndFailuresOfOne)
{
    QTemporaryDir dir;
    const QStringList paths = {dir.filePath("one.hdrParams"), dir.filePath("broken.hdrParams"),
                               dir.filePath("empty.hdrParams")};
    ASSERT_TRUE(writeLoaderPresetBytes(paths[0], presetWithVibrance(40)));
    ASSERT_TRUE(writeLoaderPresetBytes(paths[1], presetWithVibrance(99)));
    ASSERT_TRUE(writeLoaderPresetBytes(paths[2], QByteArray()));
    RecordingReceiver receiver;
    QVector<PresetThumbnailAsyncLoadParams> params;
    for (int i = 0; i < paths.size(); ++i)
        params << PresetThumbnailAsyncLoadParams(PresetThumbnailEntity::UserPreset, paths[i], i, &receiver);
    auto controller = QSharedPointer<PaintingController>::create();
    runTask(params, controller);
    QCoreApplication::sendPostedEvents(&receiver);

    ASSERT_EQ(receiver.events.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(receiver.events[std::size_t(i)].type, PresetThumbnailLoadStartedEvent::EventType) << i;
        EXPECT_EQ(receiver.events[std::size_t(i)].index, i);
    }
    const SeenEvent& loaded = receiver.events[3];
    EXPECT_EQ(loaded.type, PresetThumbnailLoadedEvent::EventType);
    EXPECT_EQ(loaded.index, 0);
    EXPECT_EQ(loaded.params.value(ExternalOptimizationParams::Vibrance), 40);
    EXPECT_EQ(loaded.thumbnail, QSize(100, 35)) << "the render fitted into the thumbnail size";
    EXPECT_EQ(receiver.events[4].type, PresetThumbnailLoadFailedEvent::EventType);
    EXPECT_EQ(receiver.events[4].index, 1);
    EXPECT_EQ(receiver.events[4].message, "render refused");
    const SeenEvent& empty = receiver.events[5];
    EXPECT_EQ(empty.type, PresetThumbnailLoadedEvent::EventType);
    EXPECT_EQ(empty.index, 2);
    for (int key = 0; key < 18; ++key)
        EXPECT_EQ(empty.params.value(Key(key)), 0) << "key " << key;
    EXPECT_EQ(controller->calls.load(), 3);
}

TEST(PresetThumbnailLoader, GoneOrRetiredReceiversGetNothingAndTheTaskEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("one.hdrParams");
    ASSERT_TRUE(writeLoaderPresetBytes(path, presetWithVibrance(5)));
    auto controller = QSharedPointer<PaintingController>::create();

    auto* gone = new RecordingReceiver;
    QVector<PresetThumbnailAsyncLoadParams> params{
        PresetThumbnailAsyncLoadParams(PresetThumbnailEntity::UserPreset, path, 0, gone)};
    delete gone;
    runTask(params, controller);
    EXPECT_EQ(controller->calls.load(), 0);

    // A retired batch receiver stops the load before any render.
    QSharedPointer<PresetLoadReceiver> retired(new PresetLoadReceiver, &QObject::deleteLater);
    retired->retire();
    auto* task = new Private::PresetThumbnailLoadTask(
        {PresetThumbnailAsyncLoadParams(PresetThumbnailEntity::UserPreset, path, 0, retired.data())}, controller,
        QSize(100, 70));
    task->keepReceiver(retired);
    Private::PresetThumbnailLoadTask::startOnPool(task);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(controller->calls.load(), 0);

    for (auto const& bad : {PresetThumbnailAsyncLoadParams(PresetThumbnailEntity::UserPreset, path, 0, nullptr),
                            PresetThumbnailAsyncLoadParams(PresetThumbnailEntity::UserPreset, QString(), 0, retired.data())})
        EXPECT_THROW(PresetThumbnailLoader::asyncLoadBy(controller.data(), bad, QSize(100, 70)), std::invalid_argument);
    EXPECT_THROW(PresetThumbnailLoader::loadBy(PresetThumbnailEntity::UserPreset, QString(), HDRImage()),
                 std::invalid_argument);
}

// What the bounded reader refuses arrives as a loaded preset of zeros,
// quickly, and the file is left as it was.
TEST(PresetThumbnailLoader, HostilePresetFilesLoadAsZerosWithinBounds)
{
    QTemporaryDir dir;
    const auto nested = [](int depth) {
        QByteArray text;
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    struct Case
    {
        const char* name;
        std::function<bool(QString const&)> make;
    };
    const std::vector<Case> cases = {
        {"50,000 deep", [&](QString const& p) { return writeLoaderPresetBytes(p, nested(50000)); }},
        {"9 deep", [&](QString const& p) {
             return writeLoaderPresetBytes(p, "<MoxletHDRPro><COptParamDatas><COptParamData><Vibrance><a><b><c><d><e>"
                                        "</e></d></c></b></a></Vibrance></COptParamData></COptParamDatas>"
                                        "</MoxletHDRPro>");
         }},
        {"a FIFO", [](QString const& p) { return hostilexml::make(hostilexml::Kind::Fifo, p); }},
        {"a link to /dev/zero", [](QString const& p) { return QFile::link(QStringLiteral("/dev/zero"), p); }},
        {"300 MB", [](QString const& p) { return hostilexml::make(hostilexml::Kind::Huge, p, "MoxletHDRPro"); }},
        {"a DTD with declarations", [](QString const& p) {
             return writeLoaderPresetBytes(p, "<!DOCTYPE MoxletHDRPro [<!ELEMENT MoxletHDRPro ANY>]>" + presetWithVibrance(7));
         }},
        {"billion laughs", [](QString const& p) { return hostilexml::make(hostilexml::Kind::Entities, p, "MoxletHDRPro"); }},
        {"an external entity", [](QString const& p) {
             return writeLoaderPresetBytes(p, "<!DOCTYPE MoxletHDRPro [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                                        "<MoxletHDRPro><COptParamDatas><COptParamData><Vibrance>&x;</Vibrance>"
                                        "</COptParamData></COptParamDatas></MoxletHDRPro>");
         }},
    };
    auto controller = QSharedPointer<PaintingController>::create();
    int n = 0;
    for (Case const& c : cases) {
        const QString path = dir.filePath(QStringLiteral("hostile%1.hdrParams").arg(n++));
        ASSERT_TRUE(c.make(path)) << c.name;
        const qint64 sizeBefore = QFileInfo(path).isFile() ? QFileInfo(path).size() : -1;
        RecordingReceiver receiver;
        QElapsedTimer clock;
        clock.start();
        runTask({PresetThumbnailAsyncLoadParams(PresetThumbnailEntity::UserPreset, path, 0, &receiver)}, controller);
        EXPECT_LT(clock.elapsed(), 1000) << c.name;
        QCoreApplication::sendPostedEvents(&receiver);
        ASSERT_EQ(receiver.events.size(), 2u) << c.name;
        ASSERT_EQ(receiver.events[1].type, PresetThumbnailLoadedEvent::EventType) << c.name;
        for (int key = 0; key < 18; ++key)
            EXPECT_EQ(receiver.events[1].params.value(Key(key)), 0) << c.name << " key " << key;
        if (sizeBefore >= 0) {
            EXPECT_EQ(QFileInfo(path).size(), sizeBefore) << c.name;
        }
    }
}

} // namespace
