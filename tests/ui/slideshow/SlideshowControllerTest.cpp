// The slideshow controller over catalogued versions rendered through the
// program's pipes: the slides it keeps loaded and preloaded as the show
// steps and wraps, quarter turns, the slide timer, versions that fail to
// load, and a seeded random run of steps checked against the show's
// invariants.
#include "DngTestWriter.h"
#include "SlideshowTestSupport.h"
#include "ViewerFixture.h"

#include "common/TestSupport.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "pipe/view/ViewFrame.h"
#include "pipe/view/ViewImage.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "core/scribe/CXMPVurivodiDiziru.h"
#include "ui/slideshow/CSlideshowController.h"
#include "ui/slideshow/CSlideshowSettings.h"
#include "ui/slideshow/CBasicImageView.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <cmath>
#include <memory>
#include <random>
#include <set>

namespace {

class SlideshowControllerTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        slideshowtest::prepareProgramState();
        globals->userHome = m_dir.path();
        m_show = std::make_unique<CSlideshowController>();
        m_view.reset(m_show->createImageView(nullptr));
        m_view->resize(400, 300);
    }
    void TearDown() override
    {
        m_view.reset();
        m_show.reset();
        tasktest::drainNotifications();
        ViewerFixture::TearDown();
    }
    // Flat-colour JPEGs, one colour each.
    QList<Version> jpegs(int count, QSize size = QSize(120, 80))
    {
        QList<Version> versions;
        for (int i = 0; i < count; ++i) {
            const QColor colour = QColor::fromHsv((i * 67) % 360, 200, 220);
            versions << catalogued(QStringLiteral("flat-%1.jpg").arg(i),
                                   slideshowtest::flatJpeg(size.width(), size.height(), colour));
            EXPECT_TRUE(versions.last());
        }
        return versions;
    }
    void show(QList<Version> versions) { m_show->setVersionList(versions); }
    // Which of `versions` each slide holds (-1 for none).
    QPair<int, int> slides(const QList<Version>& versions) const
    {
        return {versions.indexOf(m_show->slideA().version()), versions.indexOf(m_show->slideB().version())};
    }
    // Whether some frame of the slide's renderer was asked for at its
    // display size.
    bool prepared(const CSlideshowImgData& slide)
    {
        const QRect wanted = m_show->scaledImageRect(const_cast<CSlideshowImgData&>(slide));
        for (int i = 0; i < ViewImage::kFrames; ++i)
            if (slide.viewImage()->frame(i)->roi() == wanted)
                return !wanted.isEmpty();
        return false;
    }
    // The assets the controller follows: each slide's version and its
    // settings, nothing else.
    std::set<TmTask*> expectedTasks() const
    {
        std::set<TmTask*> tasks;
        for (const CSlideshowImgData* slide : {&m_show->slideA(), &m_show->slideB()})
            if (slide->version()) {
                tasks.insert(slide->version().get());
                tasks.insert(slide->version()->settingsAsset().get());
            }
        return tasks;
    }
    std::set<TmTask*> followedTasks() const
    {
        const QList<TmTask*> list = m_show->tasks();
        return std::set<TmTask*>(list.begin(), list.end());
    }

    std::unique_ptr<CSlideshowController> m_show;
    std::unique_ptr<CBasicImageView> m_view;
};

TEST_F(SlideshowControllerTest, SlidesStepAndWrapWithTheNextOnePreloaded)
{
    const QList<Version> three = jpegs(3);
    show(three);
    EXPECT_EQ(m_show->index(), 0);
    EXPECT_EQ(slides(three), qMakePair(0, 1));
    EXPECT_TRUE(prepared(m_show->slideA()));
    EXPECT_TRUE(prepared(m_show->slideB())) << "the next slide is prepared at the size it will show";
    const struct
    {
        bool next;
        int a, b;
    } steps[] = {{true, 1, 2}, {true, 2, 0}, {true, 0, 1}, {false, 2, 0}, {false, 1, 2}, {false, 0, 1}};
    for (const auto& step : steps) {
        if (step.next)
            m_show->nextImage();
        else
            m_show->prevImage();
        EXPECT_EQ(slides(three), qMakePair(step.a, step.b)) << (step.next ? "next" : "previous");
        EXPECT_EQ(m_show->index(), step.a);
        EXPECT_FALSE(m_show->isFramePainted());
        EXPECT_TRUE(prepared(m_show->slideA()));
        // The next slide is prepared once the event loop runs, after the
        // new slide's paint.
        QCoreApplication::processEvents();
        EXPECT_TRUE(prepared(m_show->slideB()));
        EXPECT_EQ(followedTasks(), expectedTasks());
        EXPECT_EQ(m_show->tasks().size(), 4);
    }
    // The renderer moves with its version: no reload on a step.
    ViewImage* renderer = m_show->slideB().viewImage();
    m_show->nextImage();
    EXPECT_EQ(m_show->slideA().viewImage(), renderer);

    // Two versions alternate, the other one always preloaded.
    const QList<Version> two = three.mid(0, 2);
    show(two);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(slides(two), qMakePair(i % 2, 1 - i % 2));
        i % 2 ? m_show->prevImage() : m_show->nextImage();
    }
    // One version: it shows, and steps do nothing.
    show(three.mid(2, 1));
    EXPECT_EQ(m_show->slideA().version(), three.at(2));
    EXPECT_FALSE(m_show->slideB().version());
    m_show->nextImage();
    m_show->prevImage();
    EXPECT_EQ(m_show->slideA().version(), three.at(2));
    EXPECT_EQ(followedTasks(), expectedTasks());
    // An empty list changes nothing.
    QList<Version> none;
    m_show->setVersionList(none);
    EXPECT_EQ(m_show->versions().size(), 1);
    EXPECT_EQ(m_show->slideA().version(), three.at(2));
}

TEST_F(SlideshowControllerTest, QuarterTurnsSwapTheSlidesSides)
{
    const Version tiff = catalogued(QStringLiteral("big.tif"), slideshowtest::flatTiff(3000, 2000, QColor(40, 90, 160)));
    ASSERT_TRUE(tiff);
    const struct
    {
        int turns;
        QSize size;
    } cases[] = {{0, {3000, 2000}}, {1, {2000, 3000}}, {2, {3000, 2000}}, {3, {2000, 3000}}, {5, {2000, 3000}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turns);
        {
            const AssetPtr<SettingsAsset> settingsAsset = tiff->settingsAsset();
            SettingsDataLocker locker(settingsAsset.get());
            settingsAsset->settings.layerByID(0)->options->setInt(QStringLiteral("autorotate"), 0, c.turns);
        }
        show({tiff, tiff});
        EXPECT_EQ(m_show->slideA().rect(), QRect(QPoint(0, 0), c.size));
        EXPECT_EQ(m_show->slideA().orientation(), c.turns);
        EXPECT_EQ(m_show->slideA().viewImage()->orientation, c.turns);
        EXPECT_EQ(m_show->imageSize(), c.size);
        EXPECT_EQ(m_show->imageSize(tiff), QSize(3000, 2000)) << "the stack's own size, before the turn";
    }
    // A raw file turned once.
    dngtest::DngOptions options = dngtest::srgbCameraOptions(96, 64);
    const Version dng = catalogued(QStringLiteral("turned.dng"), dngtest::dngBytes(options));
    ASSERT_TRUE(dng);
    {
        const AssetPtr<SettingsAsset> settingsAsset = dng->settingsAsset();
        SettingsDataLocker locker(settingsAsset.get());
        settingsAsset->settings.layerByID(0)->options->setInt(QStringLiteral("autorotate"), 0, 1);
    }
    show({dng, tiff});
    const QSize stack = m_show->imageSize(dng);
    EXPECT_EQ(m_show->slideA().rect().size(), stack.transposed());
    EXPECT_TRUE(prepared(m_show->slideA()));
}

TEST_F(SlideshowControllerTest, TheSlideTimerFollowsPlayAutoAdvanceAndSlideTime)
{
    const struct
    {
        double seconds;
        int ms;
    } intervals[] = {{2.5, 2500}, {0.29, 290}, {1.0, 1000}, {0.1004, 100}, {0.0999, 100}, {0.0, 100}, {-3.0, 100},
                     {std::nan(""), 100}, {1e300, std::numeric_limits<int>::max()}};
    for (const auto& c : intervals)
        EXPECT_EQ(CSlideshowController::intervalFor(c.seconds), c.ms) << c.seconds;

    const QList<Version> versions = jpegs(3);
    show(versions);
    QSignalSpy started(m_show.get(), &CSlideshowController::slideShowStarted);
    QSignalSpy stopped(m_show.get(), &CSlideshowController::slideShowStopped);
    CSlideshowSettings* settings = m_show->settings();

    // Without auto-advance the show plays, but only keys move it.
    settings->setDoAutoAdvance(false);
    m_show->startShow();
    EXPECT_TRUE(m_show->isPlaying());
    EXPECT_EQ(started.count(), 1);
    EXPECT_FALSE(m_show->slideTimer().isActive());
    m_show->startShow();
    EXPECT_EQ(started.count(), 1) << "already playing";
    m_show->stopShow();
    m_show->stopShow();
    EXPECT_EQ(stopped.count(), 1);

    settings->setDoAutoAdvance(true);
    settings->setSlideTime(2.5);
    m_show->startShow();
    EXPECT_TRUE(m_show->slideTimer().isActive());
    EXPECT_EQ(m_show->slideTimer().interval(), 2500);
    // A change while playing restarts the timer with the new interval.
    settings->setSlideTime(0.29);
    EXPECT_TRUE(m_show->slideTimer().isActive());
    EXPECT_EQ(m_show->slideTimer().interval(), 290);
    settings->setSlideTime(0.0);
    EXPECT_EQ(m_show->slideTimer().interval(), 100);
    // The timer moves the show on.
    EXPECT_TRUE(tasktest::waitUntil([&] { return m_show->index() == 2; }));
    m_show->stopShow();
    EXPECT_FALSE(m_show->slideTimer().isActive());
    // A timeout after the stop does nothing.
    const int at = m_show->index();
    m_show->startTransition();
    EXPECT_EQ(m_show->index(), at);
    // Hiding the docked view stops the show.
    m_view->show();
    m_show->startShow();
    m_view->hide();
    EXPECT_FALSE(m_show->isPlaying());
}

TEST_F(SlideshowControllerTest, ASlideThatFailsToLoadStaysEmptyAndTheShowGoesOn)
{
    const QList<Version> good = jpegs(2);
    dngtest::DngOptions options = dngtest::srgbCameraOptions(96, 64);
    const Version truncated = versionOf(QStringLiteral("cut.dng"), dngtest::dngBytes(options).left(600));
    ASSERT_TRUE(truncated);
    const Version missing = versionOf(QStringLiteral("gone.jpg"), slideshowtest::flatJpeg(64, 48, Qt::red));
    ASSERT_TRUE(missing);
    ASSERT_TRUE(QFile::remove(m_dir.filePath(QStringLiteral("images/gone.jpg"))));
    const QList<Version> list{good.at(0), truncated, good.at(1), missing};
    testsupport::LogCapture log;
    show(list);
    EXPECT_EQ(m_show->slideA().version(), good.at(0));
    EXPECT_FALSE(m_show->slideB().version()) << "the failed version is not held";
    EXPECT_TRUE(m_show->slideB().rect().isNull());
    EXPECT_GE(log.count(QStringLiteral("CSlideshowImgData::setVersion - Error")), 1) << log.lines().join('\n').toStdString();
    m_show->nextImage();
    EXPECT_EQ(m_show->index(), 1);
    EXPECT_FALSE(m_show->versionAsset());
    EXPECT_EQ(m_show->zoom(), 0.0) << "an empty slide has nothing to fit";
    EXPECT_EQ(m_show->slideB().version(), good.at(1));
    // Painting an empty slide draws the background only.
    m_view->resize(200, 150);
    const QImage picture = m_view->grab().toImage();
    EXPECT_EQ(picture.pixelColor(100, 75), QColor(95, 95, 95));
    m_show->nextImage();
    EXPECT_EQ(m_show->slideA().version(), good.at(1));
    EXPECT_FALSE(m_show->slideB().version()) << "the missing file";
    m_show->nextImage();
    m_show->nextImage();
    EXPECT_EQ(m_show->slideA().version(), good.at(0));
    EXPECT_FALSE(m_show->slideB().version());
    EXPECT_EQ(followedTasks(), expectedTasks());
    // Each failure is logged with its version.
    const QStringList lines = log.lines();
    for (const Version& failed : {truncated, missing}) {
        const QString id = QStringLiteral("%1 )").arg(failed->id().row());
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.contains(QStringLiteral("CSlideshowImgData::setVersion - Error")) && line.contains(id);
        })) << lines.join('\n').toStdString();
    }
}

// Random steps over lists of one to five versions; after each the slides
// show list[index] and the one after it, the controller follows exactly
// their assets, the timer runs exactly while playing with auto-advance on,
// no layout value is NaN, and the file holds the last saved settings.
TEST_F(SlideshowControllerTest, RandomStepsKeepTheShowConsistent)
{
    const QList<Version> pool = jpegs(5, QSize(64, 48));
    std::mt19937 random(170);
    QList<Version> list = pool.mid(0, 3);
    show(list);
    bool savedAutoAdvance = m_show->settings()->doesAutoAdvance();
    // The auto-advance flag takes effect when a show starts or another
    // setting changes.
    bool appliedAutoAdvance = savedAutoAdvance;
    bool anySave = false;
    const QString path = CSlideshowController::settingsPath();
    for (int step = 0; step < 80; ++step) {
        const int kind = int(random() % 9);
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind);
        CSlideshowSettings* settings = m_show->settings();
        switch (kind) {
        case 0:
        case 1: m_show->nextImage(); break;
        case 2: m_show->prevImage(); break;
        case 3:
            if (!m_show->isPlaying())
                appliedAutoAdvance = settings->doesAutoAdvance();
            m_show->startShow();
            break;
        case 4: m_show->stopShow(); break;
        case 5: m_show->setFullScreen(!m_show->isFullScreen()); break;
        case 6: {
            const int which = int(random() % 5);
            if (which == 0) {
                settings->setDoAutoAdvance(!settings->doesAutoAdvance());
            } else {
                if (which == 1)
                    settings->setSlideTime(double(random() % 400) / 100.0);
                else if (which == 2)
                    settings->setTopPad(int(random() % 400));
                else if (which == 3)
                    settings->setFrameWidth(int(random() % 120));
                else
                    settings->setFrameVisible(!settings->isFrameVisible());
                savedAutoAdvance = settings->doesAutoAdvance();
                appliedAutoAdvance = savedAutoAdvance;
                anySave = true;
            }
            break;
        }
        case 7: m_view->resize(int(100 + random() % 700), int(100 + random() % 500)); break;
        case 8: {
            list.clear();
            const int n = int(1 + random() % 5);
            for (int i = 0; i < n; ++i)
                list << pool.at(int(random() % pool.size()));
            // Distinct versions, as a browser lists them.
            std::sort(list.begin(), list.end(), [](const Version& a, const Version& b) { return a.get() < b.get(); });
            list.erase(std::unique(list.begin(), list.end()), list.end());
            std::shuffle(list.begin(), list.end(), random);
            show(list);
            break;
        }
        }
        const int n = m_show->versions().size();
        ASSERT_EQ(m_show->versions(), list);
        ASSERT_EQ(m_show->slideA().version(), list.at(m_show->index()));
        if (n >= 2) {
            ASSERT_EQ(m_show->slideB().version(), list.at((m_show->index() + 1) % n));
        } else {
            ASSERT_FALSE(m_show->slideB().version());
        }
        ASSERT_EQ(followedTasks(), expectedTasks());
        ASSERT_EQ(m_show->slideTimer().isActive(), m_show->isPlaying() && appliedAutoAdvance);
        ASSERT_EQ(m_show->currentView(), m_show->isFullScreen() ? m_show->fullScreenView() : m_view.get());
        const double zoom = m_show->zoom();
        ASSERT_TRUE(std::isfinite(zoom));
        const QRect image = m_show->imageViewRect();
        ASSERT_TRUE(image.isEmpty() || m_show->frameRect().contains(image));
        if (anySave) {
            CSlideshowSettings read;
            CXMPVurivodiDiziru scribe(QStringLiteral("SlideshowSettings"), QStringLiteral("Slideshow"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QByteArray bytes = file.readAll();
            bytes.chop(1);
            TXMPMeta<XQString> meta(bytes.constData(), XMP_StringLen(bytes.size()));
            ASSERT_TRUE(scribe.importXMP(&read, meta));
            ASSERT_EQ(read.slideTime(), settings->slideTime());
            ASSERT_EQ(read.topPad(), settings->topPad());
            ASSERT_EQ(read.frameWidth(), settings->frameWidth());
            ASSERT_EQ(read.isFrameVisible(), settings->isFrameVisible());
            ASSERT_EQ(read.doesAutoAdvance(), savedAutoAdvance);
        }
    }
    m_show->setFullScreen(false);
}

} // namespace
