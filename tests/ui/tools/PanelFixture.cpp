#include "PanelFixture.h"

#include "ui/widgets/BToolBox.h"
#include "ui/widgets/DWidget.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/tools/SettingsWindow.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace toolstest {

void PanelFixture::SetUp()
{
    ToolsFixture::SetUp();
    globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
    QDir().mkpath(globals->systemHome.toQString());
    // The shipped forms, and the icons the main window's tool bars show.
    const QString resources = qEnvironmentVariable("ZANDREL_SOURCE_DIR") + QStringLiteral("/resources");
    ASSERT_TRUE(QFile::link(resources + QStringLiteral("/tools"), toolsFolder()));
    ASSERT_TRUE(QFile::link(resources + QStringLiteral("/images"), globals->systemHome.toQString() + QStringLiteral("/images")));
    m_window = std::make_unique<TarvelMainWindow>();
}

void PanelFixture::TearDown()
{
    hub().setHotness(VersionPtr());
    pump();
    m_window.reset();
    SettingsWindow::s_tools.clear();
    ToolsFixture::TearDown();
}

QString PanelFixture::toolsFolder()
{
    return globals->systemHome.toQString() + QStringLiteral("/tools");
}

QStringList PanelFixture::panels(const BToolBox& box)
{
    QList<DWidget*> found = box.findChildren<DWidget*>();
    std::sort(found.begin(), found.end(), [](DWidget* a, DWidget* b) {
        const QString left = a->location.toQString();
        const QString right = b->location.toQString();
        return left != right ? left < right : a->homePosition < b->homePosition;
    });
    QStringList out;
    const QString prefix = box.objectName() + QLatin1Char('/');
    for (DWidget* panel : found) {
        QWidget* content = panel->widget();
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(panel->location.toQString().mid(prefix.size()))
                   .arg(panel->homePosition)
                   .arg(content ? content->objectName() : QStringLiteral("?"))
                   .arg(panel->underline ? QStringLiteral("-") : QStringLiteral("first"));
    }
    return out;
}

} // namespace toolstest
