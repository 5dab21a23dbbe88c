#include "ui/frame/TarvelToolBar.h"

#include "core/state/Globals.h"
#include "core/state/StoredSetting.h"
#include "library/versions/SettingsAsset.h"
#include "settings/Settings.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/SharedIcons.h"
#include "ui/widgets/CFloatingTool.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TopToolBar.h"
#include "ui/regions/CRegionManagerView.h"
#include "ui/viewer/panels/CropToolWidget.h"
#include "ui/viewer/panels/DeveloperWidget.h"
#include "ui/viewer/scene/ImageViewportItem.h"
#include "ui/viewer/panels/RedeyeToolSetting.h"

#include <QAction>
#include <QActionGroup>
#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSlider>
#include <QToolButton>

namespace {

QAction* imageBarAction(int id)
{
    TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
    return main ? main->action(id) : nullptr;
}

QIcon imageBarIcon(const QString& file)
{
    const QString folder = globals ? globals->systemHome.toQString() : QString();
    return sharedIcon(folder + QStringLiteral("/images/") + file);
}

QWidget* fixedImageBarSpacer(int width)
{
    auto* spacer = new QWidget;
    spacer->setFixedWidth(width);
    return spacer;
}

} // namespace

TarvelToolBar::TarvelToolBar(QWidget* parent) : HotnessToolBar(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (globals && globals->style)
        globals->style->applyTo(this);
    setWindowTitle(tr("Zandrel 2 Toolbar"));
    setObjectName(QStringLiteral("TarvelToolBar"));

    m_brushIcon = imageBarIcon(QStringLiteral("region-brush-toolbar.svg"));
    TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
    m_barGroup = main ? main->group(11) : nullptr;
    m_menuGroup = main ? main->group(12) : nullptr;
    for (QActionGroup* each : {m_barGroup, m_menuGroup}) {
        if (each)
            each->setExclusive(true);
    }

    // Tool-bar action, its menu twin, the icon stem and the mode.
    struct ModeRow
    {
        int barId;
        QAction** member;
        const char* icon;
        int mode;
    };
    const ModeRow rows[] = {
        {62, &m_pan, "pan", PanMode},
        {64, &m_clickWhite, "pickgrey", ClickWhiteMode},
        {66, &m_crop, "crop", CropMode},
        {70, &m_straighten, "imagesrot", StraightenMode},
        {68, &m_redeye, "redeye", RedeyeMode},
    };
    for (const ModeRow& row : rows) {
        QAction* bar = imageBarAction(row.barId);
        *row.member = bar;
        if (bar) {
            bar->setIcon(imageBarIcon(QLatin1String(row.icon) + QStringLiteral(".svg")));
            bar->setData(row.mode);
            addAction(bar);
        }
        if (QAction* menu = imageBarAction(row.barId + 1)) {
            menu->setIcon(imageBarIcon(QLatin1String(row.icon) + QStringLiteral("-menu.svg")));
            menu->setData(row.mode);
        }
    }

    m_regionMenu = new QMenu(this);
    for (int i = 0; i < 4; ++i) {
        m_regions[i] = imageBarAction(72 + i);
        if (m_regions[i])
            m_regionMenu->addAction(m_regions[i]);
    }
    m_regionMenu->setIcon(m_brushIcon);
    m_regionAction = m_regionMenu->menuAction();
    m_regionAction->setData(m_regions[3] ? m_regions[3]->data() : QVariant(int(BrushRegionMode)));
    m_regionAction->setCheckable(true);
    m_regionAction->setToolTip(tr("Region Cursors"));
    connect(m_regionAction, &QAction::triggered, this, &TarvelToolBar::triggered);
    addAction(m_regionAction);
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(m_regionAction)))
        button->setPopupMode(QToolButton::MenuButtonPopup);

    // The developer window (raw statistics, camera profiling) is for
    // developers: the unlock value adds its action.
    if (globals && globals->settings.value(QStringLiteral("NoQuindleWishes"), 0).toInt() == 829) {
        m_profileAction = new QAction(tr("Developer"), this);
        m_profileAction->setObjectName(QStringLiteral("developerAction"));
        m_profileAction->setToolTip(tr("Developer"));
        connect(m_profileAction, &QAction::triggered, this, &TarvelToolBar::doProfile);
        addAction(m_profileAction);
    }

    m_noToolAction = new QAction(this);
    m_noToolAction->setVisible(false);
    m_noToolAction->setCheckable(true);
    if (m_barGroup)
        m_barGroup->addAction(m_noToolAction);

    for (QActionGroup* each : {m_barGroup, m_menuGroup}) {
        if (each)
            connect(each, &QActionGroup::triggered, this, qOverload<QAction*>(&TarvelToolBar::setCursorMode));
    }

    // Each panel's widget is made in its panel (moved there once built, it
    // would have its whole subtree styled again) when the panel first shows:
    // both take the hot version up when made.
    m_cropPanel = new CFloatingTool(tr("Cropping"), QStringLiteral("cropping.tool"), parentWidget(), 0);
    m_cropPanel->setWidgetMaker([this]() -> QWidget* {
        m_cropWidget = new CropToolWidget(m_cropPanel, nullptr, Qt::WindowFlags());
        return m_cropWidget;
    });
    if (m_crop)
        m_cropPanel->setFloatingTarget(widgetForAction(m_crop), 0);
    connect(this, &TarvelToolBar::cropToolEnabled, m_cropPanel, &QWidget::setVisible);
    connect(this, &TarvelToolBar::cropToolEnabled, this, [this](bool visible) {
        if (m_cropWidget)
            m_cropWidget->updateUI(visible);
    });

    m_redeyePanel = new CFloatingTool(tr("RemoveRedeye"), QStringLiteral("removeRedeye.tool"), parentWidget(),
                                      HudNoTitleBar);
    m_redeyePanel->setWidgetMaker([this]() -> QWidget* {
        m_redeyeWidget = new RedeyeToolSetting(m_redeyePanel, nullptr, Qt::WindowFlags());
        return m_redeyeWidget;
    });
    if (m_redeye)
        m_redeyePanel->setFloatingTarget(widgetForAction(m_redeye), 0);
    connect(this, &TarvelToolBar::redeyeToolEnabled, m_redeyePanel, &QWidget::setVisible);
    connect(this, &TarvelToolBar::redeyeToolEnabled, this, [this](bool visible) {
        if (m_redeyeWidget)
            m_redeyeWidget->updateUI(visible);
    });

    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    m_zoomLabel = new QLabel;
    m_zoomLabel->setObjectName(QStringLiteral("test"));
    m_zoomLabel->setFont(QFont(QStringLiteral("Lucida Grande"), 11));
    m_zoomLabel->setMinimumWidth(28);
    m_zoomLabel->setToolTip(tr("Image Zoom"));
    m_zoomLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_zoomLabel->setStyleSheet(QStringLiteral("color:#6D6D6D;"));
    m_zoomSlider = new QSlider(Qt::Horizontal);
    m_zoomSlider->setPageStep(1);
    m_zoomSlider->setFixedWidth(120);
    m_zoomSlider->setToolTip(tr("Image Zoom"));

    addWidget(m_zoomSlider);
    addWidget(fixedImageBarSpacer(8));
    addWidget(m_zoomLabel);
    m_zoomLabel->setMinimumWidth(40);
    addWidget(fixedImageBarSpacer(20));
    for (int id : {83, 86}) {
        if (QAction* each = imageBarAction(id))
            addAction(each);
    }

    if (globals && globals->smallUI) {
        setIconSize(QSize(18, 18));
        setFixedHeight(24);
    } else {
        setIconSize(QSize(24, 24));
    }

    if (main && main->topToolBar())
        connect(this, &TarvelToolBar::cursorModeChanged, main->topToolBar(), &TopToolBar::followCursorMode);
}

TarvelToolBar::~TarvelToolBar()
{
    // The developer panel has no parent.
    delete m_developerPanel;
}

int TarvelToolBar::storedCursorMode()
{
    if (!globals)
        return PanMode;
    QSettings& settings = globals->settings;
    settings.beginGroup(QStringLiteral("LastRun"));
    const int mode = settings.value(QStringLiteral("CursorMode"), int(PanMode)).toInt();
    settings.endGroup();
    return mode;
}

void TarvelToolBar::storeCursorMode(int mode)
{
    if (!globals)
        return;
    QSettings& settings = globals->settings;
    settings.beginGroup(QStringLiteral("LastRun"));
    storeSetting(settings, QStringLiteral("CursorMode"), mode);
    settings.endGroup();
}

TarvelToolBar::cursorModes TarvelToolBar::cursorMode() const
{
    return cursorModes(m_modes.isEmpty() ? storedCursorMode() : m_modes.top());
}

void TarvelToolBar::setCursorMode(TarvelToolBar::cursorModes eMode, bool overrideMode)
{
    int old;
    if (m_modes.isEmpty()) {
        old = storedCursorMode();
        if (!(overrideMode && old == eMode))
            m_modes.push(eMode);
    } else if (!overrideMode) {
        old = m_modes.pop();
        m_modes.push(eMode);
    } else {
        old = m_modes.top();
        if (eMode != old)
            m_modes.push(eMode);
    }
    const int mode = eMode;
    storeCursorMode(mode);

    if (!overrideMode) {
        // Choosing the crop or red-eye tool again shows or hides its panel.
        if (old == CropMode && mode == CropMode) {
            m_cropPanel->setVisible(!m_cropPanel->isVisible());
        } else {
            if (old == CropMode)
                emit cropToolEnabled(false);
            if (mode == CropMode)
                emit cropToolEnabled(true);
        }
        if (old == RedeyeMode && mode == RedeyeMode) {
            m_redeyePanel->setVisible(!m_redeyePanel->isVisible());
        } else {
            if (old == RedeyeMode)
                emit redeyeToolEnabled(false);
            if (mode == RedeyeMode)
                emit redeyeToolEnabled(true);
        }
        if ((old == StraightenMode) != (mode == StraightenMode))
            emit straightenEnabled(mode == StraightenMode);
    }
    if (mode == old)
        return;
    updateCheckMarks(mode);
    if (isRegionMode(mode)) {
        TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
        if (main && main->topToolBar())
            main->topToolBar()->showRMTool();
    }
    emit cursorModeChanged(eMode);
}

void TarvelToolBar::setCursorMode(QAction* action)
{
    if (action)
        setCursorMode(cursorModes(action->data().toInt()), false);
}

void TarvelToolBar::restoreCursorMode()
{
    if (m_modes.isEmpty())
        return;
    m_modes.pop();
    // Emptying the stack falls back to pan, not to the stored mode.
    const int mode = m_modes.isEmpty() ? int(PanMode) : m_modes.top();
    storeCursorMode(mode);
    updateCheckMarks(mode);
    emit cursorModeChanged(cursorModes(mode));
}

void TarvelToolBar::updateCheckMarks(int mode)
{
    // Checking programmatically must not come back through the groups'
    // triggered signals.
    const bool barBlocked = m_barGroup && m_barGroup->blockSignals(true);
    const bool menuBlocked = m_menuGroup && m_menuGroup->blockSignals(true);
    if (m_remembered)
        m_remembered->setChecked(false);
    m_remembered = nullptr;
    QAction* remembered = nullptr;
    switch (mode) {
    case PanMode:
        remembered = m_pan;
        break;
    case ClickWhiteMode:
        remembered = m_clickWhite;
        break;
    case CropMode:
        remembered = m_crop;
        break;
    case RedeyeMode:
        remembered = m_redeye;
        break;
    case StraightenMode:
        remembered = m_straighten;
        break;
    case CircleRegionMode:
    case PolygonRegionMode:
    case CurveRegionMode:
    case BrushRegionMode: {
        // Region actions are not remembered: the last one stays checked in
        // the region menu, and the button keeps its mode.
        QAction* region = m_regions[mode - CircleRegionMode];
        if (region)
            region->setChecked(true);
        m_regionMenu->setIcon(mode == BrushRegionMode || !region ? m_brushIcon : region->icon());
        m_regionAction->setData(mode);
        m_regionAction->setChecked(true);
        break;
    }
    default:
        remembered = m_noToolAction;
        break;
    }
    if (!isRegionMode(mode)) {
        m_regionAction->setChecked(false);
        if (remembered) {
            remembered->setChecked(true);
            m_remembered = remembered;
        }
    }
    if (m_barGroup)
        m_barGroup->blockSignals(barBlocked);
    if (m_menuGroup)
        m_menuGroup->blockSignals(menuBlocked);
}

void TarvelToolBar::triggered(bool checked)
{
    if (checked)
        setCursorMode(m_regionAction);
    else
        setCursorMode(PanMode, false);
}

void TarvelToolBar::setEnabled(bool enabled)
{
    for (QAction* each : {m_pan, m_clickWhite, m_crop, m_redeye, m_straighten, m_regions[0], m_regions[1],
                          m_regions[2], m_regions[3], m_profileAction}) {
        if (each)
            each->setEnabled(enabled);
    }
}

QString TarvelToolBar::zoomString(int index)
{
    const QList<double>& table = ImageViewportItem::zoomValues().values;
    const int at = index + ImageViewportItem::zoomValues().oneToOne;
    if (at < 0 || at >= table.size())
        return QString();
    return QString::number(int(table.at(at) * 100.0 + 0.5)) + QLatin1Char('%');
}

void TarvelToolBar::zoomChanged(int index)
{
    m_zoomSlider->setValue(index);
    m_zoomLabel->setText(zoomString(index));
}

void TarvelToolBar::zoomRangeChanged(int min, int max)
{
    m_zoomLabel->setText(zoomString(m_zoomSlider->value()));
    m_zoomSlider->setMinimum(min);
    m_zoomSlider->setMaximum(max);
}

void TarvelToolBar::doProfile()
{
    if (!m_developerPanel) {
        m_developerPanel = new CFloatingTool(tr("Developer"), QStringLiteral("developer.tool"), nullptr, 0);
        m_developerPanel->setWidget(new DeveloperWidget);
        if (m_profileAction)
            m_developerPanel->setFloatingTarget(widgetForAction(m_profileAction), 0);
    }
    m_developerPanel->show();
}

void TarvelToolBar::fitCrop()
{
    m_cropPanel->widget();
    if (m_cropWidget)
        m_cropWidget->fitCrop();
}

void TarvelToolBar::cropReloadSizes()
{
    if (m_cropWidget)
        m_cropWidget->reloadSettings();
}

void TarvelToolBar::showEvent(QShowEvent* event)
{
    HotnessToolBar::showEvent(event);
    if (m_shownOnce)
        return;
    // Through -1 so that pan is a real change: its action gets checked and
    // the stored mode's leaving signals go out.
    setCursorMode(NoCursorMode, false);
    setCursorMode(PanMode, false);
    m_shownOnce = true;
}

void TarvelToolBar::settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>&,
                                    Settings*, bool before)
{
    if (before)
        return;
    if (!settingsAsset)
        return;
    const quint64 generation = hotGeneration();
    {
        AutoUser user;
        const int error = settingsAsset->waitBlock(user);
        if (error != 0)
            qWarning() << "TarvelToolBar::settingsChanged: waiting for the settings ended with" << error;
    }
    // A newer hot version came during the wait: its notice sets the tips.
    if (generation != hotGeneration())
        return;
    const QString tips[5] = {tr("Region Cursors"), tr("Circle"), tr("Polygon"), tr("Curve"), tr("Brush")};
    QAction* holders[5] = {m_regionAction, m_regions[0], m_regions[1], m_regions[2], m_regions[3]};
    bool onBase;
    {
        SettingsDataLocker locker(settingsAsset.get());
        onBase = settingsAsset->settings.curLayer == Settings::kBaseLayerId;
    }
    const QString needLayer = QLatin1Char('\n') + tr("You must create a Layer in order to add regions.");
    for (int i = 0; i < 5; ++i) {
        const QString tip = onBase ? tips[i] + needLayer : tips[i];
        // Every hot change comes here: an unchanged tip repaints nothing.
        if (holders[i] && holders[i]->toolTip() != tip)
            holders[i]->setToolTip(tip);
    }
    if (onBase && isRegionMode(cursorMode()))
        setCursorMode(PanMode, false);
}
