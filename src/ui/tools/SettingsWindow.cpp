#include "ui/tools/SettingsWindow.h"

#include "commands/PluginHubImpl.h"
#include "core/base/BString.h"
#include "core/state/Globals.h"
#include "options/OptionList.h"
#include "plugins/PluginLibrary.h"
#include "plugins/PluginManager.h"
#include "ui/widgets/BToolBox.h"
#include "ui/widgets/DWidget.h"
#include "ui/base/MainWindowLink.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/tools/CurvesWidget.h"
#include "ui/tools/SettingsForm.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QToolButton>
#include <QWheelEvent>

QList<SettingsWindow*> SettingsWindow::s_settingsWindows;
QList<SettingsFile> SettingsWindow::s_tools;

namespace {

constexpr int kPanelMinimumWidth = 310;
const char kCurrentTabKey[] = "LastRun/Tools/currentTab";
const char kWidgetReference[] = "##widget##";

QString logQuoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString beforeFirstUnderscore(const QString& name)
{
    const int at = name.indexOf(QLatin1Char('_'));
    return at < 0 ? name : name.left(at);
}

// The main window: it docks the panel beside the inner window and keeps
// the panel's place in the state it saves. Null in tests that build a
// panel without one.
TarvelMainWindow* panelMainWindow()
{
    return globals ? globals->mainWindow : nullptr;
}

QString toolsFolder()
{
    return (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/tools");
}

} // namespace

SettingsWindow::SettingsWindow(QWidget* parent, const char* name, TabList tabs, FormMap forms, Qt::WindowFlags flags)
    : QDockWidget(parent, flags)
    , m_dockedFlags(flags)
{
    setObjectName(QStringLiteral("SettingsWindowDock"));
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);

    QPalette palette;
    if (globals && globals->style) {
        globals->style->applyTo(this);
        palette = globals->style->palette();
    } else {
        palette = this->palette();
    }
    palette.setColor(QPalette::All, QPalette::Window, QColor(QStringLiteral("#494949")));
    setPalette(palette);
    // The dock's own buttons keep the application's button colours on the
    // darker panel.
    QPalette buttons = palette;
    const QPalette application = QApplication::palette();
    buttons.setColor(QPalette::Button, application.color(QPalette::Button));
    buttons.setColor(QPalette::Window, application.color(QPalette::Window));
    for (QWidget* child : findChildren<QWidget*>()) {
        if (qstrcmp(child->metaObject()->className(), "QDockWidgetTitleButton") == 0)
            child->setPalette(buttons);
    }

    if (TarvelMainWindow* window = panelMainWindow()) {
        connect(window, &TarvelMainWindow::settingsWindowRestoreDefaultPosition, this,
                &SettingsWindow::restoreDefaultPosition);
        connect(window, &TarvelMainWindow::settingsWindowFloat, this, &SettingsWindow::askedToFloat);
        connect(window, &TarvelMainWindow::settingsWindowShowHideFloating, this,
                &SettingsWindow::askedToShowHideFloating);
        connect(window, &TarvelMainWindow::settingsWindowBeVisible, this, &SettingsWindow::askedToBeVisible);
    }
    connect(this, &QDockWidget::topLevelChanged, this, &SettingsWindow::topLevelChanged);
    connect(this, &QDockWidget::dockLocationChanged, this, &SettingsWindow::dockLocationChanged);

    if (globals && !globals->settings.contains(QLatin1String(kCurrentTabKey)))
        globals->settings.setValue(QLatin1String(kCurrentTabKey), 0);

    m_toolBox = new BToolBox(false, this, "Tools", Qt::WindowFlags(), true);
    m_toolBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    m_toolBox->setEventFilterOnSelfAndTabBar(this);
    connect(m_toolBox, &BToolBox::minimized, this, &SettingsWindow::minimize);
    connect(m_toolBox, &BToolBox::maximized, this, &SettingsWindow::maximize);

    setAllowedAreas(Qt::RightDockWidgetArea);
    setWidget(m_toolBox);
    s_settingsWindows.append(this);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);

    addTabs(tabs, forms);

    setObjectName(QString::fromLatin1(name));
    if (layout())
        layout()->setSizeConstraint(QLayout::SetNoConstraint);
}

SettingsWindow::SettingsWindow(QWidget* parent, Qt::WindowFlags flags)
    : QDockWidget(parent, flags)
    , m_dockedFlags(flags)
{
    setObjectName(QStringLiteral("SettingsWindowDock"));
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
}

SettingsWindow::~SettingsWindow()
{
    s_settingsWindows.removeAll(this);
}

void SettingsWindow::addTabs(TabList tabs, FormMap forms)
{
    if (forms.isEmpty()) {
        qDebug("SettingsWindow::addTabs() - list is empty");
        return;
    }
    for (const auto& tab : tabs)
        m_toolBox->addTab(tab.first, tab.second);

    for (const QString& tab : forms.uniqueKeys()) {
        if (!m_toolBox->hasTab(tab)) {
            qDebug().noquote() << "SettingsWindow::addTabs() - Tab doesn't exist :" << logQuoted(tab);
            continue;
        }
        // The multi-map gives one tab's entries newest first; that entry
        // is the tab's first panel, and a skipped one leaves none marked.
        const QList<QPair<int, QString>> entries = forms.values(tab);
        bool first = true;
        for (const auto& entry : entries) {
            const bool markFirst = first;
            first = false;
            const QString& reference = entry.second;
            const bool widgetReference = reference.startsWith(QLatin1String(kWidgetReference));
            QWidget* added = nullptr;
            DWidget* panel = nullptr;
            QString formName;
            if (widgetReference) {
                const QStringList parts = reference.split(QStringLiteral("||"), Qt::SkipEmptyParts);
                if (parts.size() != 3) {
                    qDebug().noquote() << "SettingsWindow::addTabs() - malformed ##widget##:" << logQuoted(reference);
                    continue;
                }
                bool ok = false;
                const int index = parts.at(2).toInt(&ok, 10);
                const QList<QWidget*> widgets = PluginHubImpl::instance()->toolWidgets(parts.at(1));
                if (!ok || index < 0 || index >= widgets.size()) {
                    qDebug().noquote()
                        << "SettingsWindow::addTabs() - malformed ##widget## toolWidgetsListIndex out of range:"
                        << logQuoted(reference);
                    continue;
                }
                added = widgets.at(index);
            } else {
                const QFileInfo file(reference);
                if (!file.exists()) {
                    qDebug().noquote() << "SettingsWindow::addTabs() - ui file missing:"
                                       << logQuoted(file.absoluteFilePath());
                    continue;
                }
                formName = file.completeBaseName();
                // Made inside its panel on the page: loaded and filled under
                // its final styled parents, the form is never moved.
                panel = m_toolBox->newPanel(tab);
                added = new SettingsForm(file.absoluteFilePath(), panel->contentParent(), Qt::WindowFlags(), false);
            }
            m_lastWidget = added;
            if (panel)
                m_toolBox->addWidget(panel, added, tab, entry.first, true, markFirst);
            else
                m_toolBox->addWidget(added, tab, entry.first, true, markFirst);
            added->setVisible(true);
            if (formName == QLatin1String("Curves"))
                wireCurvesForm(added);
            if (auto* form = qobject_cast<SettingsForm*>(added))
                PluginHubImpl::instance()->settingWidgetCreated(form->rootWidget());
        }
    }
    m_toolBox->restorePinned();
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
}

void SettingsWindow::wireCurvesForm(QWidget* form)
{
    auto* curves = form->findChild<CurvesWidget*>(QStringLiteral("curvesWidget"));
    if (!curves)
        return;
    static const char* const kPointTools[][2] = {
        {"Black Point Tool", "ClickBlack_pushbutton"},
        {"Grey Point Tool", "ClickGrey_pushbutton"},
        {"White Point Tool", "ClickWhite_pushbutton"},
    };
    for (const auto& tool : kPointTools) {
        QAction* action = MainWindowLink::action(QString::fromLatin1(tool[0]));
        if (!action)
            continue;
        connect(action, &QAction::triggered, curves, &CurvesWidget::curvesDropper);
        // The form's button is the action itself, so it shows the tool's
        // state and starts it.
        if (auto* button = form->findChild<QToolButton*>(QString::fromLatin1(tool[1])))
            button->setDefaultAction(action);
    }
}

bool SettingsWindow::init(const QString& folder)
{
    const QString scanned = toolsFolder() + QLatin1Char('/') + folder;
    const QDir dir(scanned);
    if (!dir.exists())
        return true;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        if (entry.isDir()) {
            init(folder + entry.fileName() + QLatin1Char('/'));
            continue;
        }
        if (entry.completeSuffix() != QLatin1String("ui"))
            continue;
        SettingsFile file;
        file.folder = folder;
        file.formPath = dir.filePath(entry.fileName());
        file.baseName = entry.baseName();
        file.toolName = beforeFirstUnderscore(file.baseName);
        s_tools.append(file);
    }
    return true;
}

void SettingsWindow::defaultSetup()
{
    const bool smallUI = globals && globals->smallUI;
    const QString tools = toolsFolder();
    PluginManager* plugins = PluginManager::instance();
    QStringList pluginIds;
    if (plugins) {
        for (PluginLibrary* library : plugins->libraries()) {
            const QString id = library->fileData().identifier();
            if (!id.isEmpty())
                pluginIds.append(id);
        }
    }

    ToolLayout::CustomLayout custom;
    const QString customPath =
        QDir(globals ? globals->userHome.toQString() : QString()).filePath(ToolLayout::customFileName());
    QFile file(customPath);
    if (file.exists() && file.open(QIODevice::ReadOnly))
        custom = ToolLayout::readCustom(file, customPath, tools, smallUI, pluginIds);
    ToolLayout::Layout layout;
    if (custom.inUse) {
        qDebug("using customToolsUI.txt");
        layout = custom.layout;
    } else {
        layout = ToolLayout::builtIn(tools, smallUI);
    }

    if (plugins) {
        QList<ToolLayout::PluginForms> pluginForms;
        PluginHubImpl* hub = PluginHubImpl::instance();
        for (PluginLibrary* library : plugins->libraries()) {
            ToolLayout::PluginForms forms;
            forms.identifier = library->fileData().identifier();
            if (forms.identifier.isEmpty())
                continue;
            forms.forms = library->fileData().absoluteUiFiles() + hub->toolFiles(forms.identifier);
            const int widgets = hub->toolWidgets(forms.identifier).size();
            for (int i = 0; i < widgets; ++i)
                forms.forms.append(ToolLayout::widgetReference(forms.identifier, i));
            pluginForms.append(forms);
        }
        ToolLayout::addPluginForms(layout, pluginForms, custom.inUse, smallUI);
    }

    TarvelMainWindow* window = panelMainWindow();
    auto* panel = new SettingsWindow(window, "Default Tool Setup", layout.tabs, layout.forms);
    if (globals && globals->style)
        globals->style->applyTo(panel);
    if (window && !window->restoreDockWidget(panel))
        window->addDockWidget(Qt::RightDockWidgetArea, panel);
    panel->setVisible(true);

    const bool open = !globals
                      || globals->settings.value(QStringLiteral("LastRun/") + panel->toolBox()->objectName()
                                                     + QStringLiteral("/isVisible"),
                                                 true)
                             .toBool();
    if (open)
        panel->toolBox()->disclose();
    else
        panel->toolBox()->undisclose();
}

SettingsWindow* SettingsWindow::findByName(const QString& name, bool byTitle)
{
    for (SettingsWindow* panel : s_settingsWindows) {
        if ((byTitle ? panel->windowTitle() : panel->m_toolName) == name)
            return panel;
    }
    return nullptr;
}

SettingsWindow* SettingsWindow::findSimilarName(const QString& name, bool byTitle)
{
    const QString wanted = beforeFirstUnderscore(name);
    for (SettingsWindow* panel : s_settingsWindows) {
        if ((byTitle ? panel->windowTitle() : beforeFirstUnderscore(panel->m_toolName)) == wanted)
            return panel;
    }
    return nullptr;
}

void SettingsWindow::makeToolsName(BString& name)
{
    QString candidate = QStringLiteral("Tools");
    for (int number = 1; findByName(candidate, true); ++number)
        candidate = QStringLiteral("Tools %1").arg(number);
    name = BString(candidate);
}

void SettingsWindow::setupToolTips()
{
    auto* widget = qobject_cast<QWidget*>(m_lastWidget);
    if (auto* form = qobject_cast<SettingsForm*>(m_lastWidget))
        widget = form->rootWidget();
    const OptionList* options = globals ? globals->referenceOptions : nullptr;
    if (!widget || !options)
        return;
    const QString group = widget->property("TARVEL_PLUGIN_GROUP").toString();
    PluginManager* plugins = PluginManager::instance();
    const int owner = group.isEmpty() ? 0 : plugins ? plugins->groupId(group) : -1;
    if (owner < 0)
        return;
    for (QWidget* control : widget->findChildren<QWidget*>()) {
        const QString objectName = control->objectName();
        const int at = objectName.lastIndexOf(QLatin1Char('_'));
        if (at < 0)
            continue;
        const QString option = objectName.left(at);
        if (!options->contains(option, owner))
            continue;
        bool ok = false;
        const QString description = options->getDescription(option, owner, ok);
        if (ok)
            control->setToolTip(description);
    }
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // With hovering off, a click is what opens the collapsed box.
    if (event->type() == QEvent::MouseButtonRelease && m_toolBox && !m_toolBox->isDisclosed()
        && !(globals && globals->allowHover))
        m_toolBox->discloseAction(nullptr);
    return QDockWidget::eventFilter(watched, event);
}

QSize SettingsWindow::sizeHint() const
{
    return QDockWidget::sizeHint();
}

QSize SettingsWindow::minimumSizeHint() const
{
    return QSize(kPanelMinimumWidth, 10);
}

void SettingsWindow::wheelEvent(QWheelEvent* event)
{
    // A wheel no control used stops here rather than scrolling the window
    // behind the panel.
    event->accept();
}

void SettingsWindow::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

void SettingsWindow::dockLocationChanged(Qt::DockWidgetArea)
{
    if (isWindow())
        return;
    QWidget* title = titleBarWidget();
    if (qobject_cast<QLabel*>(title))
        delete title;
    auto* none = new QWidget(this);
    none->setFixedHeight(0);
    none->hide();
    setTitleBarWidget(none);
    setWindowFlags(m_dockedFlags);
    if (m_toolBox)
        m_toolBox->setFloating(false);
    setVisible(true);
}

void SettingsWindow::childResized()
{
    QCoreApplication::sendPostedEvents();
    updateGeometry();
    QCoreApplication::sendPostedEvents();
    resize(100, 100);
    QCoreApplication::sendPostedEvents();
}

void SettingsWindow::topLevelChanged(bool floating)
{
    if (!floating) {
        if (m_toolBox)
            m_toolBox->setFloating(false);
        return;
    }
    delete titleBarWidget();
    auto* title = new QLabel(tr("Tools Panel"), this);
    setTitleBarWidget(title);
    title->show();
    if (m_toolBox) {
        m_toolBox->setFloating(true);
        m_toolBox->disclose();
    }
    if (width() < minimumSizeHint().width())
        resize(minimumSizeHint().width(), height());
    setWindowFlags(Qt::SplashScreen);
    if (y() <= 9)
        move(x(), 30);
    setVisible(true);
}

void SettingsWindow::restoreDefaultPosition()
{
    setWindowFlags(m_dockedFlags);
    setFloating(false);
    setVisible(true);
    if (TarvelMainWindow* window = panelMainWindow())
        window->addDockWidget(Qt::RightDockWidgetArea, this);
    setVisible(true);
}

void SettingsWindow::askedToFloat()
{
    if (!isWindow())
        setFloating(true);
}

void SettingsWindow::askedToShowHideFloating()
{
    if (!isWindow())
        return;
    setVisible(!isVisible());
}

void SettingsWindow::askedToBeVisible()
{
    show();
}

void SettingsWindow::minimize()
{
    setMaximumWidth(sizeHint().width());
}

void SettingsWindow::maximize()
{
    setMaximumWidth(QWIDGETSIZE_MAX);
}
