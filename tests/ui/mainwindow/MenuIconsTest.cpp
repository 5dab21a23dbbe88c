// The icons the main window's actions and menus and a few tool widgets name
// below the support folder: each must be a file there that draws.
#include "../UiTestSupport.h"

#include "common/TestSupport.h"
#include "core/state/Globals.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/tools/SettingsWidget.h"
#include "ui/viewer/panels/DevelStats.h"
#include "ui/widgets/CIconButton.h"

#include <QAction>
#include <QtGlobal>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QPixmap>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace {

using MenuIconsTest = uitest::UiFixture;

bool draws(const QIcon& icon)
{
    return !icon.pixmap(16, 16).isNull();
}

// A scalable icon made from a missing file is only a null icon, which looks
// the same as no icon asked for; the loader's complaint names the file.
QStringList g_unopened;
QtMessageHandler g_previousHandler = nullptr;

void noteUnopened(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QStringLiteral("Cannot open file")))
        g_unopened << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

struct UnopenedWatch
{
    UnopenedWatch()
    {
        g_unopened.clear();
        g_previousHandler = qInstallMessageHandler(noteUnopened);
    }
    ~UnopenedWatch() { qInstallMessageHandler(g_previousHandler); }
};

TEST_F(MenuIconsTest, EveryIconTheWindowAndToolWidgetsNameDrawsFromTheSupportFolder)
{
    globals->userHome = m_dir.path();
    globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
    auto watch = std::make_unique<UnopenedWatch>();
    auto window = std::make_unique<TarvelMainWindow>();
    window->tarvelMenuBar()->newBrowser();

    // Every action with an icon: the window's table and the menu bar's own
    // entries and sub-menus.
    QSet<QAction*> actions;
    for (int id = 0; id < TarvelMainWindow::kActionCount; ++id) {
        if (QAction* action = window->action(id))
            actions.insert(action);
    }
    for (QAction* action : window->findChildren<QAction*>())
        actions.insert(action);
    QList<QMenu*> menus = window->findChildren<QMenu*>();
    menus += window->tarvelMenuBar()->findChildren<QMenu*>();
    for (QMenu* menu : menus) {
        actions.insert(menu->menuAction());
        for (QAction* action : menu->actions())
            actions.insert(action);
    }
    // The image tool bar shows the window's rotation and point-tool actions.
    QWidget host;
    host.setGeometry(0, 0, 780, 60);
    auto* bar = new TarvelToolBar(&host);
    for (QAction* action : bar->actions())
        actions.insert(action);
    QStringList blank;
    int withIcon = 0;
    for (QAction* action : actions) {
        if (action->icon().isNull())
            continue;
        ++withIcon;
        if (!draws(action->icon()))
            blank << action->text();
    }
    ASSERT_GT(withIcon, 0);
    EXPECT_TRUE(blank.isEmpty()) << blank.join(QStringLiteral(", ")).toStdString();

    DevelStats stats;
    auto* copy = stats.findChild<CIconButton*>(QStringLiteral("btnCopy"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(draws(copy->icon()));
    ButtonWidget pointButton(nullptr, "point", Qt::WindowFlags());
    EXPECT_TRUE(draws(pointButton.icon()));
    watch.reset();
    EXPECT_TRUE(g_unopened.isEmpty()) << g_unopened.join(QLatin1Char('\n')).toStdString();
    // The curves panel's bitmap copy button.
    EXPECT_FALSE(QPixmap(globals->systemHome.toQString() + QStringLiteral("/images/copy.png")).isNull());

    bar->resize(780, bar->sizeHint().height());
    uitest::saveScreenshot(*bar, QStringLiteral("toolbar-icons"));
    for (QAction* top : window->tarvelMenuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu)
            continue;
        const QString name = QStringLiteral("menu-icons-") + top->text().remove(QLatin1Char('&'));
        menu->adjustSize();
        uitest::saveScreenshot(*menu, name);
        for (QAction* entry : menu->actions()) {
            if (QMenu* sub = entry->menu(); sub && !sub->actions().isEmpty()) {
                sub->adjustSize();
                uitest::saveScreenshot(*sub, name + QLatin1Char('-') + entry->text().remove(QLatin1Char('&')).remove(QLatin1Char(' ')));
            }
        }
    }
}

} // namespace
