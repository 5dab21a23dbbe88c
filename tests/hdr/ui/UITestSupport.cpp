#include "UITestSupport.h"

#include "app/HDRApplication.h"
#include "app/HDRTypes.h"
#include "app/scene/sources/SlideScene.h"
#include "app/scene/sources/SlideThumbnailItem.h"
#include "core/state/Globals.h"
#include "ui/widgets/controls/UIResources.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace uitest {

QString screenshotPath(QString const& name)
{
    const QString dir = qEnvironmentVariable("ZANDREL_SCREENSHOT_DIR", QDir::currentPath() + "/screenshots");
    QDir().mkpath(dir);
    return dir + "/" + name;
}

bool saveShot(QWidget* widget, QString const& name)
{
    return widget->grab().save(screenshotPath(name));
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint const& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QStringList slidePaths(SlideScene const* scene)
{
    QStringList paths;
    for (SlideThumbnailItem* slide : scene->slides())
        paths << slide->entity()->image().getFilePath();
    return paths;
}

} // namespace uitest

namespace {
class HDRUITypesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        registerHDRTypes();
        initHDRResources();
        initHDRUIResources();
        // Camera curves and getting-started pages from the source tree.
        Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_TEST_RESOURCES));
        // A home of the run's own: the adjustments step keeps its user
        // presets in the home's Documents.
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toUtf8());
        qunsetenv("XDG_DOCUMENTS_DIR");
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

const ::testing::Environment* const uiTestEnvironment = ::testing::AddGlobalTestEnvironment(new HDRUITypesEnvironment);
} // namespace
