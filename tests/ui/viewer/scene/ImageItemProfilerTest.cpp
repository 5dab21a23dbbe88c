// The image item's right-click menu of profiler mode, on a catalogued DNG
// shown in a scene, with stand-in ArgyllCMS tools; the profile it makes is
// then chosen in the camera profiling panel as the version's input profile.
#include "DngTestWriter.h"
#include "UiTestSupport.h"
#include "ViewerFixture.h"

#include "commands/selection/Commander.h"
#include "common/TestSupport.h"
#include "core/state/Globals.h"
#include "library/output/CameraProfiler.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/Pipe.h"
#include "settings/SettingsLayer.h"
#include "ui/viewer/panels/CameraProfilingWidget.h"
#include "ui/viewer/scene/ImageItem.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QThread>

namespace {

// A stand-in tool: records its arguments beside itself; colprof writes the
// file named after "-O".
void writeProfilerStandIn(const QString& folder, const QString& tool)
{
    QFile file(QDir(folder).filePath(tool));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\n"
                              ": > \"$(dirname \"$0\")/%1.args\"\n"
                              "prev=\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/%1.args\"; "
                              "[ \"$prev\" = \"-O\" ] && [ \"%1\" = colprof ] && echo icc > \"$a\"; prev=\"$a\"; done\n"
                              "exit 0\n")
                   .arg(tool)
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class ImageItemProfilerTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        m_bin = QDir(m_dir.path()).filePath(QStringLiteral("argyll-bin"));
        m_ref = QDir(m_dir.path()).filePath(QStringLiteral("argyll-ref"));
        ASSERT_TRUE(QDir().mkpath(m_bin));
        ASSERT_TRUE(QDir().mkpath(m_ref));
        writeProfilerStandIn(m_bin, QStringLiteral("scanin"));
        writeProfilerStandIn(m_bin, QStringLiteral("colprof"));
        globals->settings.setValue(QStringLiteral("ArgyllCms/binPath"), m_bin);
        globals->settings.setValue(QStringLiteral("ArgyllCms/refPath"), m_ref);
        globals->profilerMode = true;
        Pipe::discardInstances();
    }
    void TearDown() override
    {
        m_item.reset();
        Commander::instance()->setHotness(Version());
        Pipe::discardInstances();
        ViewerFixture::TearDown();
    }
    ImageItem* show(const Version& v)
    {
        m_item = std::make_unique<ImageItem>();
        m_scene.addItem(m_item.get());
        m_item->setImage(v);
        return m_item.get();
    }
    // A right-click on the item; whether the item took it.
    bool rightClick()
    {
        QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
        event.setPos(QPointF(10, 10));
        event.setScreenPos(QPoint(100, 100));
        event.ignore();
        m_scene.sendEvent(m_item.get(), &event);
        return event.isAccepted();
    }
    void choose(const QString& text)
    {
        m_runner.onMenu = [this, text](QMenu& menu) -> QAction* {
            m_entries.clear();
            QAction* pick = nullptr;
            for (QAction* a : menu.actions()) {
                m_entries << a->text();
                if (a->text() == text)
                    pick = a;
            }
            return pick;
        };
    }

    uitest::FakeRunner m_runner;
    QString m_bin;
    QString m_ref;
    QGraphicsScene m_scene;
    std::unique_ptr<ImageItem> m_item;
    QStringList m_entries;
};

} // namespace

TEST_F(ImageItemProfilerTest, MenuProfilesTheChartAndThePanelUsesTheProfile)
{
    const Version v = catalogued(QStringLiteral("chart.dng"), dngtest::dngBytes(dngtest::srgbCameraOptions(64, 40)));
    ASSERT_TRUE(v);
    show(v);
    ASSERT_TRUE(m_item->profiler());
    choose(QStringLiteral("Profile ColorChecker SG"));
    testsupport::LogCapture log;
    EXPECT_TRUE(rightClick());
    EXPECT_EQ(m_entries, (QStringList{QStringLiteral("Profile ColorChecker"), QStringLiteral("Profile ColorChecker SG"),
                                      QStringLiteral("Profile MiniColorChecker"),
                                      QStringLiteral("Profile Rotated ColorChecker SG"),
                                      QStringLiteral("Profile Rotated MiniColorChecker"),
                                      QStringLiteral("Save Profile Image")}));
    EXPECT_EQ(log.count(QStringLiteral("Color-checkerSG Profile saved to:")), 1);
    QFile args(QDir(m_bin).filePath(QStringLiteral("scanin.args")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(args.readAll()).contains(QDir(m_ref).filePath(QStringLiteral("ColorCheckerSG.cht"))));
    const QStringList profiles = QDir(globals->generatedProfilesFolder()).entryList({QStringLiteral("*.icc")}, QDir::Files);
    ASSERT_EQ(profiles.size(), 1);
    const QString profile = QDir(globals->generatedProfilesFolder()).filePath(profiles.first());

    choose(QStringLiteral("Save Profile Image"));
    EXPECT_TRUE(rightClick());
    EXPECT_EQ(log.count(QStringLiteral("Profile image saved to:")), 1);

    // The listed profile, chosen in the panel, becomes the input profile.
    Commander::instance()->setHotness(v);
    CameraProfilingWidget panel;
    QModelIndex index;
    for (int round = 0; round < 300 && !index.isValid(); ++round) {
        QCoreApplication::processEvents();
        index = panel.generatedProfiles()->index(profile);
        QThread::msleep(10);
    }
    ASSERT_TRUE(index.isValid());
    panel.lstGeneratedProfiles->setCurrentIndex(index);
    tasktest::drainNotifications();
    const AssetPtr<SettingsAsset> settings = v->settingsAsset();
    SettingsDataLocker locker(settings.get());
    const OptionList* base = settings->settings.layerByID(0)->options;
    EXPECT_EQ(base->getString(QStringLiteral("inputProfile")).toQString(), profile);
    EXPECT_TRUE(base->getBool(QStringLiteral("enableInputProfile")));
}

// Outside profiler mode the right-click is passed on; with unusable Argyll
// folders the item has no profiler and the menu's entries run nothing.
TEST_F(ImageItemProfilerTest, OutsideProfilerModeOrWithoutToolsNothingRuns)
{
    const Version v = catalogued(QStringLiteral("plain.dng"), dngtest::dngBytes(dngtest::srgbCameraOptions(64, 40)));
    ASSERT_TRUE(v);
    globals->profilerMode = false;
    show(v);
    EXPECT_FALSE(m_item->profiler());
    choose(QStringLiteral("Profile ColorChecker"));
    EXPECT_FALSE(rightClick());
    EXPECT_EQ(m_runner.menus, 0);

    globals->profilerMode = true;
    globals->settings.setValue(QStringLiteral("ArgyllCms/binPath"), QDir(m_dir.path()).filePath(QStringLiteral("none")));
    testsupport::LogCapture log;
    show(v);
    EXPECT_FALSE(m_item->profiler());
    EXPECT_EQ(log.count(QStringLiteral("Invalid Argyll bin folder:")), 1);
    EXPECT_FALSE(rightClick());
    EXPECT_EQ(m_runner.menus, 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(m_bin).filePath(QStringLiteral("scanin.args"))));
}
