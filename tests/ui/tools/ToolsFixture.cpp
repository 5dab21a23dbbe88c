#include "ToolsFixture.h"

#include "ProgramPipes.h"
#include "TaskTestSupport.h"

#include "library/versions/SettingsAsset.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/requests/SettingsRequestor.h"
#include "tasks/threads/TMMangler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace toolstest {

QByteArray sceneJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool sky = y < height * 3 / 5;
            const int tone = sky ? 210 - 90 * y / height : 40 + 60 * x / width;
            image.setPixel(x, y, sky ? qRgb(tone - 40, tone - 10, tone) : qRgb(tone + 20, tone + 10, tone));
        }
    }
    QPainter painter(&image);
    painter.fillRect(QRect(width / 8, height * 2 / 3, width / 6, height / 5), QColor(190, 50, 45));
    painter.fillRect(QRect(width * 3 / 8, height * 2 / 3, width / 6, height / 5), QColor(60, 170, 55));
    painter.fillRect(QRect(width * 5 / 8, height * 2 / 3, width / 6, height / 5), QColor(50, 70, 180));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 92);
    return bytes;
}

void ToolsFixture::SetUp()
{
    tasktest::drainNotifications();
    SettingsRequestor::instance()->timer()->stop();
    VersionFixture::SetUp();
    QStandardPaths::setTestModeEnabled(true);
    // The preferences of each test stay in its own folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
    m_globals = std::make_unique<Globals>();
    globals = m_globals.get();
    m_homes = programpipes::prepare(m_dir.path());
    m_reference = std::make_unique<OptionList>(false);
    globals->referenceOptions = m_reference.get();
    // A hot change re-renders and stores the version's thumbnail on a
    // worker; here that would outlive the test's catalog.
    Commander::Hooks hooks;
    hooks.invalidateThumb = [](const VersionPtr&, int) {};
    Commander::installHooks(hooks);
    hub().clear();
}

void ToolsFixture::TearDown()
{
    // What the test set going (a form's histogram, a master's catalog row)
    // must not outlive the catalog and the globals deleted below.
    tasktest::waitUntil([] { return TMMangler::instance()->busyWorkers() == 0; });
    hub().setHotness(VersionPtr());
    hub().clear();
    Commander::installHooks(Commander::Hooks());
    tasktest::drainNotifications();
    SettingsRequestor::instance()->timer()->stop();
    programpipes::restore(m_homes);
    globals->referenceOptions = nullptr;
    globals = nullptr;
    m_globals.reset();
    m_reference.reset();
    QStandardPaths::setTestModeEnabled(false);
    VersionFixture::TearDown();
}

Version ToolsFixture::hotVersion(const QString& name, const QByteArray& bytes)
{
    const Version version = versionOf(name, bytes.isEmpty() ? sceneJpeg(160, 120) : bytes);
    if (!version)
        return version;
    ready(version);
    hub().setHotness(version);
    return version;
}

const SettingsLayer* ToolsFixture::currentLayer(const Version& version)
{
    const Settings& settings = version->settingsAsset()->settings;
    return settings.layerByID(settings.curLayer);
}

const OptionList& ToolsFixture::currentOptions(const Version& version)
{
    static const OptionList defaults(true);
    const SettingsLayer* layer = currentLayer(version);
    return layer && layer->options ? *layer->options : defaults;
}

void ToolsFixture::pump()
{
    for (int i = 0; i < 3; ++i) {
        tasktest::drainNotifications();
        QCoreApplication::processEvents();
    }
}

bool ToolsFixture::pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return tasktest::waitUntil(
        [&done] {
            pump();
            return done();
        },
        timeoutMs);
}

} // namespace toolstest
