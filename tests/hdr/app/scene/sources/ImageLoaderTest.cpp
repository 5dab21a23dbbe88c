// Loading source images off the GUI thread: the one-time list, the looping
// form that fills a tray through the notifiee, and the size constraint.
#include "../../HDRAppTestSupport.h"
#include "RawTestFiles.h"

#include "app/base/HDRException.h"
#include "app/scene/sources/ImageLoader.h"
#include "app/scene/sources/SlideController.h"
#include "app/scene/sources/SlideThumbnailItem.h"

#include "core/state/UserPrompt.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hdrtest;

namespace {

class RecordingPrompt : public UserPrompt
{
public:
    RecordingPrompt() { install(this); }
    ~RecordingPrompt() override { install(nullptr); }
    void inform(Severity severity, QString const& title, QString const& text) override
    {
        messages.append(title + QStringLiteral(" | ") + text);
        critical = critical && severity == Critical;
    }
    bool confirm(QString const&, QString const&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList messages;
    bool critical = true;
};

class FakeController : public SlideController
{
public:
    ~FakeController() override { qDeleteAll(items); }
    void addSlideThumbnailItem(HDRImage const& image, SlideThumbnailItem* item) override
    {
        added.append(image.getFilePath());
        items.append(item);
    }
    void reloadSlideThumbnailItem(HDRImage const& image, int index) override
    {
        reloaded.append(QStringLiteral("%1:%2").arg(index).arg(image.getFilePath()));
    }
    void removeSlideThumbnailItem(SlideThumbnailItem*) override {}
    void rearrange() override {}
    void rearrangeAfter(SlideThumbnailItem*) override {}
    void setManipulatable(PhasePivotsManipulatable*) override {}
    void setSelectPolicy(SelectPolicy) override {}
    void selectAll() override {}
    void selectFocus() override {}
    void switchFocusAfterAddItems() override { ++addFocus; }
    void switchFocusAfterReloadItems() override { ++reloadFocus; }
    QSharedPointer<ExifInfo> primaryImageEXIFInfo() const override { return {}; }

    QStringList added;
    QStringList reloaded;
    QList<SlideThumbnailItem*> items;
    int addFocus = 0;
    int reloadFocus = 0;
};

class LoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QImage image(24, 16, QImage::Format_RGB888);
        image.fill(Qt::darkCyan);
        for (int i = 0; i < 4; ++i) {
            jpegs << dir.filePath(QStringLiteral("shot%1.jpg").arg(i));
            ASSERT_TRUE(image.save(jpegs.last(), "JPEG"));
        }
        TestDng small;
        small.width = 32;
        small.height = 24;
        raw = dir.filePath(QStringLiteral("shot.dng"));
        ASSERT_TRUE(writeFile(raw, dngBytes(small)));
    }
    static QList<ImageLoader::LoadParameter> params(QStringList const& paths)
    {
        QList<ImageLoader::LoadParameter> list;
        for (QString const& p : paths)
            list.append({p, 0.0});
        return list;
    }
    QTemporaryDir dir;
    QStringList jpegs;
    QString raw;
};

} // namespace

TEST_F(LoaderTest, OneTimeListAndConstraint)
{
    ImageLoader loader;
    EXPECT_TRUE(loader.loadImages(params({})).isEmpty());
    QList<HDRImage> images = loader.loadImages(params(jpegs.mid(0, 3)));
    ASSERT_EQ(images.size(), 3);
    EXPECT_EQ(images[2].getFilePath(), jpegs[2]);
    // A JPEG then a RAW file: the first (8-bit) fixes the constraint and the
    // second (16-bit) fails; the failure reaches the caller.
    EXPECT_EQ(failureOf([&] { loader.loadImages(params({jpegs[0], raw})); }),
              QStringLiteral("Different size of image was detected!"));
    // A loader's own constraint applies from the first file.
    loader.setConstraint(MergeSourceConstraint(Format16Bit, 32, 24));
    EXPECT_EQ(failureOf([&] { loader.loadImages(params({jpegs[0]})); }),
              QStringLiteral("Different size of image was detected!"));
    EXPECT_EQ(loader.loadImages(params({raw})).size(), 1);

    HDRImage image(3, 2, Format8Bit);
    EXPECT_NO_THROW(MergeSourceConstraint(Format8Bit, 3, 2)(image));
    EXPECT_EQ(failureOf([&] { MergeSourceConstraint(Format8Bit, 2, 3)(image); }),
              QStringLiteral("argument constrait failed"));
    EXPECT_FALSE(MergeSourceConstraint().isSet());
}

TEST_F(LoaderTest, OneTimeTaskProgressAndCancellation)
{
    Private::OneTimeLoadRunningTask empty({}, MergeSourceConstraint());
    auto* recording = new RecordingDelegate;
    QScopedPointer<ProgressDelegate> delegate(recording);
    QVariant result = empty.onRunning(delegate);
    EXPECT_EQ(recording->kinds(), QStringLiteral("SF"));
    EXPECT_TRUE(result.value<HDRImages>().isEmpty());

    // Cancelled while the second of four files is read: the task throws
    // after that file, before a third is started.
    class CancelDuringSecond : public RecordingDelegate
    {
    public:
        bool testCancelled() const override
        {
            // Checks: before 1, after 1, before 2, after 2.
            return ++checks >= 4;
        }
        mutable int checks = 0;
    };
    auto* cancelling = new CancelDuringSecond;
    QScopedPointer<ProgressDelegate> cancelDelegate(cancelling);
    Private::OneTimeLoadRunningTask four(params(jpegs), MergeSourceConstraint());
    EXPECT_THROW(four.onRunning(cancelDelegate), CancellationException);
    EXPECT_EQ(cancelling->checks, 4);
    EXPECT_EQ(cancelling->kinds(), QStringLiteral("SP"));  // one file reported
    EXPECT_EQ(four.iterationCount(), 4u);
}

TEST_F(LoaderTest, TrayNotifieeAddsItemsAndReportsFailures)
{
    RecordingPrompt prompt;
    ImageLoader loader;
    {
        FakeController controller;
        auto notifiee = QSharedPointer<SlideImageLoadNotifiee>(
            new SlideImageLoadNotifiee(nullptr, &controller, 3, false), &QObject::deleteLater);
        loader.loadImages(params(jpegs.mid(0, 3)), notifiee);
        EXPECT_EQ(controller.added, jpegs.mid(0, 3));
        EXPECT_EQ(controller.addFocus, 1);
        ASSERT_EQ(controller.items.size(), 3);
        EXPECT_EQ(controller.items[0]->entity()->text(), jpegs[0]);
        EXPECT_FALSE(controller.items[0]->entity()->image().image().isNull());
        EXPECT_TRUE(prompt.messages.isEmpty());
    }
    {
        // The second of three fails: one message, failure [1], two items.
        FakeController controller;
        auto notifiee = QSharedPointer<SlideImageLoadNotifiee>(
            new SlideImageLoadNotifiee(nullptr, &controller, 3, false), &QObject::deleteLater);
        loader.loadImages(params({jpegs[0], dir.filePath(QStringLiteral("gone.jpg")), jpegs[2]}), notifiee);
        EXPECT_EQ(controller.added.size(), 2);
        EXPECT_EQ(notifiee->failures(), QList<int>{1});
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_EQ(prompt.messages[0], QStringLiteral("Zandrel HDR | File Not Found"));
        EXPECT_TRUE(prompt.critical);
        EXPECT_EQ(controller.addFocus, 1);
    }
    {
        // Reloading replaces items by index; a failing last file: no focus
        // switch.
        FakeController controller;
        auto notifiee = QSharedPointer<SlideImageLoadNotifiee>(
            new SlideImageLoadNotifiee(nullptr, &controller, 2, true), &QObject::deleteLater);
        loader.loadImages(params({jpegs[1], raw}), notifiee);
        EXPECT_EQ(controller.reloaded, QStringList{QStringLiteral("0:") + jpegs[1]});
        EXPECT_EQ(controller.reloadFocus, 0);
        EXPECT_EQ(notifiee->failures(), QList<int>{1});
    }
}
