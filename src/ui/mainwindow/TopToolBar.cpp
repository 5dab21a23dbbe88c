#include "ui/frame/TopToolBar.h"

#include "catalog/engine/DbManager.h"
#include "commands/bulk/BulkGroupCommands.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "core/state/Globals.h"
#include "core/state/StoredSetting.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/SharedIcons.h"
#include "ui/widgets/CFloatingTool.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/browser/parts/FilterWidget.h"
#include "ui/filter/SortFields.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/regions/CRegionManager.h"
#include "ui/regions/CRegionManagerView.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QSettings>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

namespace {

TarvelMainWindow* topBarWindow()
{
    return globals ? globals->mainWindow : nullptr;
}

QAction* topBarAction(int id)
{
    TarvelMainWindow* main = topBarWindow();
    return main ? main->action(id) : nullptr;
}

QList<QAction*> topBarGroupActions(int number)
{
    TarvelMainWindow* main = topBarWindow();
    QActionGroup* members = main ? main->group(number) : nullptr;
    return members ? members->actions() : QList<QAction*>();
}

QIcon topBarIcon(const QString& file)
{
    const QString folder = globals ? globals->systemHome.toQString() : QString();
    return sharedIcon(folder + QStringLiteral("/images/") + file);
}

// Every hot change resets and refills the buttons: an unchanged icon
// repaints nothing.
void setTopBarIcon(QAction* action, const QIcon& icon)
{
    if (action && action->icon().cacheKey() != icon.cacheKey())
        action->setIcon(icon);
}

QWidget* topBarSpacer(int width, int height)
{
    auto* spacer = new QWidget;
    spacer->setFixedSize(width, height);
    return spacer;
}

QWidget* topBarStretch()
{
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

QVariant topBarLastRun(const QString& key, const QVariant& fallback)
{
    if (!globals)
        return fallback;
    QSettings& settings = globals->settings;
    settings.beginGroup(QStringLiteral("LastRun"));
    const QVariant value = settings.value(key, fallback);
    settings.endGroup();
    return value;
}

void setTopBarLastRun(const QString& key, const QVariant& value)
{
    if (globals)
        storeSetting(globals->settings, QStringLiteral("/LastRun/") + key, value);
}

// Whether a filter word's choices of one criterion restrict anything: some
// of them set, not all.
bool restrictsFilter(quint32 choices, quint32 all)
{
    return choices != 0 && choices != all;
}

} // namespace

TopToolBar::TopToolBar(QWidget* parent) : HotnessToolBar(parent)
{
    TarvelMainWindow* main = topBarWindow();
    QWidget* panelParent = main ? static_cast<QWidget*>(main) : parent;
    if (globals && globals->style)
        globals->style->applyTo(this);
    setWindowTitle(tr("Top Toolbar"));
    setObjectName(QStringLiteral("TopToolBar"));
    setMinimumHeight(40);
    setMovable(false);

    loadIcons();
    addViewAndSortControls(panelParent);
    addRatingButtons(main);
    addLabelMenu();
    addFlagButtons(main);
    addRotateButtons();
    addLayerControls(panelParent);
    addViewingButtons();

    const bool small = globals && globals->smallUI;
    setIconSize(small ? QSize(18, 18) : QSize(24, 24));
    m_sortCombo->setFixedHeight(small ? 18 : 24);
    m_layerCombo->setFixedHeight(small ? 18 : 24);
    if (small)
        setFixedHeight(20);
}

TopToolBar::~TopToolBar() = default;

// The icons the buttons switch between as the hot photo's marks change.
void TopToolBar::loadIcons()
{
    m_noLabelIcon = topBarIcon(QStringLiteral("action-nolabel.svg"));
    const char* const lit[6] = {"action-nolabelOn.svg", "action-redOn.svg",  "action-yellowOn.svg",
                                "action-greenOn.svg",   "action-blueOn.svg", "action-purpleOn.svg"};
    for (int i = 0; i < 6; ++i)
        m_labelIcons[i] = topBarIcon(QLatin1String(lit[i]));
    const char* const flagOff[3] = {"action-pick-off.svg", "action-reject-off.svg", "action-pick-clear-off.svg"};
    const char* const flagOn[3] = {"action-pick-on.svg", "action-reject-on.svg", "action-pick-clear.svg"};
    for (int i = 0; i < 3; ++i) {
        m_flagOff[i] = topBarIcon(QLatin1String(flagOff[i]));
        m_flagOn[i] = topBarIcon(QLatin1String(flagOn[i]));
    }
    m_starOn = topBarIcon(QStringLiteral("star_on.svg"));
    m_starOff = topBarIcon(QStringLiteral("star_off.svg"));
    m_sortIn = topBarIcon(QStringLiteral("SortIn.svg"));
    m_sortOut = topBarIcon(QStringLiteral("SortOut.svg"));
    m_colourNames = QStringList{tr("None"), tr("Red"), tr("Yellow"), tr("Green"), tr("Blue"), tr("Purple")};
}

// View modes, sorting and the filter panel's button.
void TopToolBar::addViewAndSortControls(QWidget* panelParent)
{
    m_filterPanel = new CFloatingTool(tr("Filter"), QStringLiteral("filter.tool"), panelParent, 0);
    QPalette filterPalette = m_filterPanel->palette();
    filterPalette.setColor(QPalette::All, QPalette::Window, QColor(QStringLiteral("#272727")));
    m_filterPanel->setPalette(filterPalette);
    // The filter's controls are made when the panel first opens; until then
    // the filter is the one they start with.
    m_filterPanel->setWidgetMaker([this] {
        m_filterWidget = new FilterWidget;
        connect(m_filterWidget, &FilterWidget::customFilterChanged, this, &TopToolBar::customFilterChanged);
        return m_filterWidget;
    });

    const int viewIds[3] = {50, 48, 46};
    for (int i = 0; i < 3; ++i) {
        m_viewButtons[i] = new QToolButton;
        if (QAction* view = topBarAction(viewIds[i])) {
            view->setCheckable(true);
            m_viewButtons[i]->setDefaultAction(view);
        }
        addWidget(m_viewButtons[i]);
    }
    addWidget(topBarSpacer(10, 20));

    m_sortCombo = new QComboBox;
    m_sortCombo->setToolTip(tr("Select Sorting"));
    const QList<SortField> fields = SortFields::instance()->fields();
    for (int i = 0; i < fields.size(); ++i)
        m_sortCombo->addItem(fields.at(i).name, i);
    addWidget(m_sortCombo);
    m_sortCombo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    m_sortCombo->setMaxVisibleItems(qMax(1, m_sortCombo->count()));
    const int sortMode = topBarLastRun(QStringLiteral("SortMode"), 0).toInt();
    const bool descending = topBarLastRun(QStringLiteral("SortDescending"), false).toBool();
    m_sortCombo->setCurrentIndex(sortMode);

    m_orderButton = new QToolButton;
    m_orderButton->setObjectName(tr("SortTool"));
    m_orderButton->setToolTip(tr("Sort Ascending or Descending"));
    m_orderButton->setCheckable(true);
    m_orderButton->setChecked(descending);
    m_orderButton->setIcon(descending ? m_sortIn : m_sortOut);
    connect(m_orderButton, &QToolButton::toggled, this, &TopToolBar::setSortOrder);
    addWidget(m_orderButton);

    m_filterButton = new QToolButton;
    m_filterButton->setObjectName(QStringLiteral("Filter"));
    m_filterButton->setCheckable(true);
    m_filterButton->setIcon(topBarIcon(QStringLiteral("filter.svg")));
    m_filterButton->setToolTip(tr("Show Filter Tool"));
    addWidget(m_filterButton);
    m_filterPanel->setFloatingTarget(m_filterButton, 1);

    connect(m_sortCombo, qOverload<int>(&QComboBox::activated), this, &TopToolBar::sortChanged);
    connect(m_filterButton, &QToolButton::toggled, m_filterPanel, &QWidget::setVisible);
    connect(m_filterPanel, &CHudWidget::closed, this, &TopToolBar::sortFilterToolClosed);
    if (QAction* filterAction = topBarAction(124))
        connect(filterAction, &QAction::triggered, this, &TopToolBar::toggleFilterVisible);

    addWidget(topBarStretch());
}

// One button a rating, from none to five stars.
void TopToolBar::addRatingButtons(TarvelMainWindow* main)
{
    const QList<QAction*> stars = topBarGroupActions(4);
    const QList<QAction*> starMenu = topBarGroupActions(5);
    for (int i = 0; i < 6; ++i) {
        auto* button = new QToolButton;
        button->setFixedSize(20, 20);
        m_ratingButtons[i] = button;
        const QString tip = tr("Rate %1 star(s)").arg(i);
        QAction* bar = stars.value(i);
        QAction* menu = starMenu.value(i);
        for (QAction* each : {bar, menu}) {
            if (!each)
                continue;
            each->setToolTip(tip);
            each->setData(i);
        }
        if (bar)
            bar->setIcon(i == 0 ? topBarIcon(QStringLiteral("action-star0-on.svg")) : m_starOn);
        if (menu)
            menu->setIcon(topBarIcon(i == 0 ? QStringLiteral("action-star0-on.svg") : QStringLiteral("star_on-menu.svg")));
        if (bar)
            button->setDefaultAction(bar);
        connect(button, &QToolButton::triggered, this, qOverload<QAction*>(&TopToolBar::triggered));
        addWidget(button);
    }
    if (main && main->group(5))
        connect(main->group(5), &QActionGroup::triggered, this, qOverload<QAction*>(&TopToolBar::triggered));
    addWidget(topBarSpacer(5, 5));
}

// The colour label button and its menu.
void TopToolBar::addLabelMenu()
{
    m_labelMenu = new QMenu(this);
    const QList<QAction*> labels = topBarGroupActions(6);
    for (int i = 0; i < labels.size() && i < 6; ++i) {
        QAction* label = labels.at(i);
        label->setData(6 + i);
        label->setIcon(m_labelIcons[i]);
        label->setToolTip(tr("Label: ") + m_colourNames.at(i));
        m_labelMenu->addAction(label);
    }
    m_labelMenu->setIcon(m_noLabelIcon);
    m_labelMenu->setFocusPolicy(Qt::NoFocus);
    QAction* labelButton = m_labelMenu->menuAction();
    labelButton->setData(6);
    labelButton->setCheckable(true);
    labelButton->setEnabled(false);
    labelButton->setChecked(false);
    labelButton->setToolTip(tr("Color Label"));
    addAction(labelButton);
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(labelButton)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(m_labelMenu, &QMenu::triggered, this, qOverload<QAction*>(&TopToolBar::triggered));
    connect(labelButton, &QAction::triggered, this, qOverload<bool>(&TopToolBar::triggered));
    m_labelMenu->setMinimumWidth(40);
    addWidget(topBarSpacer(5, 5));
}

// Pick, reject and clear.
void TopToolBar::addFlagButtons(TarvelMainWindow* main)
{
    struct FlagRow
    {
        int barId;
        int menuId;
        const char* barIcon;
        const char* menuIcon;
        int data;
        QString tip;
    };
    const FlagRow flags[3] = {
        {31, 34, "action-pick-on.svg", "flag-menu.svg", 15, tr("Flag as Pick")},
        {33, 36, "action-reject-on.svg", "unflag-menu.svg", 16, tr("Flag as Reject")},
        {32, 35, "action-pick-clear.svg", "flag-none-menu.svg", 14, tr("Clear Flag")},
    };
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton;
        button->setFixedSize(20, 20);
        m_flagButtons[i] = button;
        if (QAction* bar = topBarAction(flags[i].barId)) {
            bar->setIcon(topBarIcon(QLatin1String(flags[i].barIcon)));
            bar->setData(flags[i].data);
            bar->setToolTip(flags[i].tip);
            button->setDefaultAction(bar);
        }
        if (QAction* menu = topBarAction(flags[i].menuId)) {
            menu->setIcon(topBarIcon(QLatin1String(flags[i].menuIcon)));
            menu->setData(flags[i].data);
            menu->setToolTip(flags[i].tip);
        }
        connect(button, &QToolButton::triggered, this, qOverload<QAction*>(&TopToolBar::triggered));
        addWidget(button);
    }
    if (main && main->group(8))
        connect(main->group(8), &QActionGroup::triggered, this, qOverload<QAction*>(&TopToolBar::triggered));
    addWidget(topBarSpacer(5, 5));
}

// Turning the selected photos either way.
void TopToolBar::addRotateButtons()
{
    struct RotateRow
    {
        int barId;
        int menuId;
        const char* icon;
        int data;
        QString tip;
        QToolButton** button;
    };
    const RotateRow rotations[2] = {
        {110, 112, "RotateCCW", 12, tr("Rotate Counter Clockwise"), &m_rotateCcwButton},
        {111, 113, "RotateCW", 13, tr("Rotate Clockwise"), &m_rotateCwButton},
    };
    for (const RotateRow& row : rotations) {
        auto* button = new QToolButton;
        button->setFixedSize(20, 20);
        *row.button = button;
        if (QAction* bar = topBarAction(row.barId)) {
            bar->setIcon(topBarIcon(QLatin1String(row.icon) + QStringLiteral(".svg")));
            bar->setData(row.data);
            bar->setToolTip(row.tip);
            button->setDefaultAction(bar);
        }
        if (QAction* menu = topBarAction(row.menuId)) {
            menu->setIcon(topBarIcon(QLatin1String(row.icon) + QStringLiteral("-menu.svg")));
            menu->setData(row.data);
            menu->setToolTip(row.tip);
            connect(menu, &QAction::triggered, this, qOverload<bool>(&TopToolBar::triggered));
        }
        connect(button, &QToolButton::triggered, this, qOverload<QAction*>(&TopToolBar::triggered));
        addWidget(button);
    }

    addWidget(topBarStretch());
}

// The layer manager's button and panel, and the current layer's list.
void TopToolBar::addLayerControls(QWidget* panelParent)
{
    m_regionManager = new CRegionManager(this);
    m_layersButton = new QToolButton;
    m_layersButton->setObjectName(QStringLiteral("Layers"));
    m_layersButton->setToolTip(tr("Open Layer Manager"));
    m_layersButton->setCheckable(true);
    m_layersButton->setIcon(topBarIcon(QStringLiteral("layerManager.svg")));
    m_layersButton->setFixedSize(20, 20);
    addWidget(m_layersButton);
    m_layerCombo = new QComboBox;
    m_layerCombo->setToolTip(tr("Select Current Layer"));
    m_layerCombo->addItem(tr("Main Layer"));
    m_layerCombo->setFocusPolicy(Qt::NoFocus);
    // Follows its entries' widths from their first change on (see
    // settingsChanged): asked for now, that would make the combo's list.
    m_layerCombo->setMinimumWidth(88);
    addWidget(m_layerCombo);
    m_layersPanel = new CFloatingTool(tr("Layers"), QStringLiteral("layers.tool"), panelParent, 0);
    // The view is made when the panel first opens: until then it would only
    // follow the manager and the cursor modes, which it takes up when made.
    m_layersPanel->setWidgetMaker([this]() -> QWidget* {
        m_layerView = new CRegionManagerView(m_layersPanel, m_regionManager);
        for (int mode : {m_regionMode, m_rowMode}) {
            if (mode >= 0)
                m_layerView->changeCursorMode(TarvelToolBar::cursorModes(mode));
        }
        if (m_cursorModeCame)
            m_layerView->changeCursorMode(TarvelToolBar::cursorModes(m_cursorMode));
        if (m_regionManager->viewsUpdated())
            m_layerView->updateControls();
        return m_layerView;
    });
    m_layersPanel->setFloatingTarget(m_layersButton, 0);
    connect(m_layersButton, &QToolButton::toggled, m_layersPanel, &QWidget::setVisible);
    connect(m_layersPanel, &CHudWidget::closed, this, &TopToolBar::regionToolClosed);
    connect(m_layerCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &TopToolBar::changeLayer);

    auto* gap = new QWidget;
    gap->setFixedWidth(120);
    addWidget(gap);
}

// The loupe, the slideshow and full screen.
void TopToolBar::addViewingButtons()
{
    m_loupeButton = new QToolButton;
    if (QAction* loupe = topBarAction(TarvelMainWindow::MagnifierAction))
        m_loupeButton->setDefaultAction(loupe);
    addWidget(m_loupeButton);

    m_slideshow = topBarAction(55);
    if (m_slideshow) {
        m_slideshow->setIcon(topBarIcon(QStringLiteral("slideshow.svg")));
        addAction(m_slideshow);
        connect(m_slideshow, &QAction::triggered, this, &TopToolBar::doSlideshow);
    }
    if (QAction* slideshowMenu = topBarAction(56)) {
        slideshowMenu->setIcon(topBarIcon(QStringLiteral("slideshow-menu.svg")));
        connect(slideshowMenu, &QAction::triggered, this, &TopToolBar::doSlideshow);
    }

    m_fullScreenButton = new QToolButton;
    if (QAction* full = topBarAction(TarvelMainWindow::FullScreenButtonAction))
        m_fullScreenButton->setDefaultAction(full);
    addWidget(m_fullScreenButton);
}

QAction* TopToolBar::labelAction() const
{
    return m_labelMenu->menuAction();
}

void TopToolBar::triggered(QAction* action)
{
    UberWindow* workspace = globals ? globals->getTopWindow() : nullptr;
    if (!action || !workspace || !workspace->selectionList())
        return;
    TarvelMainWindow* main = topBarWindow();
    const bool activeOnly = globals->multiView && main && main->viewMode() != TarvelMainWindow::ThumbnailViewMode;
    SelectionList* selection = workspace->selectionList();
    QList<DbID> targets = activeOnly ? selection->activeDbIDs() : selection->visibleDbIDs();
    if (targets.isEmpty())
        return;
    const int n = action->data().toInt();

    // A pending edit in a text field is committed before the change.
    QWidget* focus = QApplication::focusWidget();
    if (focus && (qobject_cast<QTextEdit*>(focus) || qobject_cast<QLineEdit*>(focus))) {
        focus->clearFocus();
        focus->setFocus(Qt::OtherFocusReason);
    }

    if (n == 12 || n == 13) {
        auto* rotate = new IncrementalChangeCommand(targets, QStringLiteral("autorotate"), n == 12 ? 1 : -1, tr("Rotate"));
        // The undo entry's name.
        rotate->setText(tr("Rotate"));
        Commander::instance()->push(rotate);
        return;
    }
    if (n > 16)
        return;

    Settings change(true);
    OptionList* options = change.layerByID(Settings::kBaseLayerId)->options;
    QString message;
    if (n <= 5) {
        options->setInt(QStringLiteral("rating"), 0, n);
        message = tr("Rating = %1 Star(s)").arg(n);
    } else if (n <= 11) {
        int label = n - 6;
        const AssetPtr<VersionAsset> hot = hotVersion();
        if (hot) {
            const quint64 generation = hotGeneration();
            AutoUser user;
            const int versionError = hot->waitBlock(user);
            const AssetPtr<SettingsAsset> settings = hot->settingsAsset();
            const int settingsError = settings ? settings->waitBlock(user) : 0;
            if (versionError != 0 || settingsError != 0)
                qWarning() << "TopToolBar::triggered: waiting for the hot version ended with" << versionError
                           << settingsError;
            // Only the version still hot decides whether the label toggles.
            if (settings && generation == hotGeneration()) {
                SettingsDataLocker locker(settings.get());
                const SettingsLayer* base = settings->settings.layerByID(Settings::kBaseLayerId);
                bool ok = false;
                // Choosing the current label again clears it.
                if (base && base->options && base->options->contains(QStringLiteral("label"), 0)
                    && base->options->getInt(QStringLiteral("label"), 0, ok) == label && ok)
                    label = 0;
            }
        }
        options->setInt(QStringLiteral("label"), 0, label);
        message = tr("Label = ") + m_colourNames.value(label);
    } else {
        options->setInt(QStringLiteral("tag"), 0, n - 14);
        const QString texts[3] = {tr("Clear Flag"), tr("Flag as Pick"), tr("Flag as Reject")};
        message = texts[n - 14];
    }
    options->setBool(QStringLiteral("metaDirty"), 0, true);
    Commander::instance()->push(new BulkSettingsChangedCmd(targets, &change, message, QString()));
    Commander::instance()->showMessage(message, 1.0, false);
}

void TopToolBar::triggered(bool)
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        triggered(action);
}

void TopToolBar::setStars(int lit)
{
    const QList<QAction*> stars = topBarGroupActions(4);
    for (int i = 1; i < 6 && i < stars.size(); ++i)
        setTopBarIcon(stars.at(i), i <= lit ? m_starOn : m_starOff);
}

void TopToolBar::setFlag(int lit)
{
    const int ids[3] = {31, 33, 32};
    for (int i = 0; i < 3; ++i)
        setTopBarIcon(topBarAction(ids[i]), i == lit ? m_flagOn[i] : m_flagOff[i]);
}

void TopToolBar::resetLabel()
{
    setTopBarIcon(m_labelMenu->menuAction(), m_noLabelIcon);
    QAction* button = m_labelMenu->menuAction();
    button->setData(6);
    button->setEnabled(false);
    button->setChecked(false);
    button->setToolTip(tr("Color Label"));
}

void TopToolBar::hotnessChanged(const AssetPtr<VersionAsset>& newhot)
{
    setStars(0);
    setFlag(-1);
    resetLabel();
    HotnessToolBar::hotnessChanged(newhot);
}

void TopToolBar::settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>&,
                                 Settings* settings, bool before)
{
    if (before || !settingsAsset)
        return;
    const quint64 generation = hotGeneration();
    {
        AutoUser user;
        const int error = settingsAsset->waitBlock(user);
        if (error != 0)
            qWarning() << "TopToolBar::settingsChanged: waiting for the settings ended with" << error;
    }
    // A newer hot version came during the wait: it fills the bar.
    if (generation != hotGeneration())
        return;
    const bool blocked = m_layerCombo->blockSignals(true);
    int current = -1;
    {
        SettingsDataLocker locker(settingsAsset.get());
        const Settings& all = settingsAsset->settings;
        if (m_layerCombo->sizeAdjustPolicy() != QComboBox::AdjustToContents)
            m_layerCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_layerCombo->clear();
        for (int j = 0; j < all.layers.size(); ++j) {
            if (j == 0) {
                m_layerCombo->addItem(tr("Main Layer"));
                continue;
            }
            const SettingsLayer* layer = all.layersByPos.value(j);
            if (!layer) {
                qDebug() << "LayerToolBar::settingsChanged layerByPos" << j << "not found";
                m_layerCombo->addItem(QString());
                continue;
            }
            m_layerCombo->addItem(layer->name.toQString());
        }
        current = all.curLayer;
        const SettingsLayer* currentLayer = current != -1 ? all.layerByID(current) : nullptr;
        if (currentLayer)
            m_layerCombo->setCurrentIndex(currentLayer->layerPos);
    }
    if (QAction* brush = topBarAction(75))
        brush->setEnabled(current != Settings::kHealCloneLayerId);
    m_layerCombo->blockSignals(blocked);

    const SettingsLayer* base = settings ? settings->layerByID(Settings::kBaseLayerId) : nullptr;
    if (!base)
        return;
    bool shown = false;
    if (const OptionList* set = base->options) {
        bool ok = false;
        if (set->contains(QStringLiteral("label"), 0)) {
            shown = true;
            const int label = set->getInt(QStringLiteral("label"), 0, ok);
            QAction* button = m_labelMenu->menuAction();
            button->setEnabled(true);
            if (label >= 1) {
                setTopBarIcon(m_labelMenu->menuAction(), m_labelIcons[qMin(label, 5)]);
                button->setChecked(true);
                button->setData(label + 6);
                button->setToolTip(tr("Clear Label"));
            } else {
                setTopBarIcon(m_labelMenu->menuAction(), m_noLabelIcon);
                button->setChecked(false);
                button->setData(7);
                button->setToolTip(tr("None Label"));
            }
        }
        if (set->contains(QStringLiteral("rating"), 0)) {
            shown = true;
            setStars(set->getInt(QStringLiteral("rating"), 0, ok));
        }
        if (set->contains(QStringLiteral("tag"), 0)) {
            shown = true;
            const int tag = set->getInt(QStringLiteral("tag"), 0, ok);
            setFlag(((tag + 2) % 3 + 3) % 3);
        }
    }
    if (shown || !base->removedOptions)
        return;
    const OptionList* removed = base->removedOptions;
    if (removed->contains(QStringLiteral("label"), 0)) {
        setTopBarIcon(m_labelMenu->menuAction(), m_noLabelIcon);
        m_labelMenu->menuAction()->setData(6);
    }
    if (removed->contains(QStringLiteral("rating"), 0))
        setStars(0);
    if (removed->contains(QStringLiteral("tag"), 0))
        setFlag(-1);
}

void TopToolBar::assetChanged(const BaseAssetPtr& asset)
{
    const AssetPtr<VersionAsset> hot = hotVersion();
    bool edits = bool(hot);
    bool layers = edits;
    if (hot && asset && asset.get() == hot->imageMaster().get()) {
        const AssetPtr<ImageMasterAsset> master(asset);
        edits = master && master->fileExists.load();
        if (!edits && hot->id().catalog() == DbManager::s_tmpDb)
            layers = false;
    }
    TarvelMainWindow* main = topBarWindow();
    for (int number : {17, 18, 1, 8}) {
        if (QActionGroup* members = main ? main->group(number) : nullptr)
            members->setEnabled(edits);
    }
    m_layersPanel->setEnabled(layers);
    m_layersButton->setEnabled(layers);
}

void TopToolBar::changeLayer(int position)
{
    const AssetPtr<VersionAsset> hot = Commander::instance()->hotness();
    if (!hot)
        return;
    AutoUser user;
    const AssetPtr<SettingsAsset> settings = hot->waitBlock(user) == 0 ? hot->settingsAsset() : AssetPtr<SettingsAsset>();
    if (!settings || settings->waitBlock(user) != 0) {
        qWarning() << "TopToolBar::changeLayer: the hot version's settings could not be had";
        return;
    }
    // The command owns the change.
    auto change = std::make_unique<Settings>(false);
    QString name;
    {
        SettingsDataLocker locker(settings.get());
        const SettingsLayer* layer = settings->settings.layersByPos.value(position);
        if (!layer)
            return;
        auto* copy = new SettingsLayer(layer);
        copy->name = layer->name;
        copy->layerId = layer->layerId;
        copy->layerPos = layer->layerPos;
        name = copy->layerId == Settings::kBaseLayerId ? tr("Main Layer") : layer->name.toQString();
        change->addLayer(copy);
        change->curLayer = copy->layerId;
    }
    const QString message = tr("Select Layer: ") + name;
    QList<DbID> versions{hot->id()};
    Commander::instance()->push(new SettingsChangedCmd(versions, change.release(), message, QStringList()));
    Commander::instance()->showMessage(message, 1.0, false);
}

void TopToolBar::customFilterChanged(FilterSpec filter)
{
    const quint32 word = filter.flagWord();
    QString tip;
    if (word != 0 && word != FilterSpec::kNoCondition) {
        const QString joiner = filter.matchAny ? QCoreApplication::translate("QObject", " or ")
                                               : QCoreApplication::translate("QObject", " and ");
        QStringList names;
        if (restrictsFilter(filter.rating, 0x3f))
            names << QCoreApplication::translate("QObject", "Rating");
        if (restrictsFilter(filter.label, 0x3f))
            names << QCoreApplication::translate("QObject", "Label");
        if (restrictsFilter(filter.tag, 0x7))
            names << QCoreApplication::translate("QObject", "Tag");
        if (!names.isEmpty())
            tip = QCoreApplication::translate("QObject", "Filtering by ") + names.join(joiner);
    }
    // A value that restricts no criterion (only bits outside the three
    // groups differ) reads as no filter.
    if (tip.isEmpty()) {
        m_filterButton->setIcon(topBarIcon(QStringLiteral("filter.svg")));
        m_filterButton->setToolTip(QCoreApplication::translate("QObject", "Show Filter Tool"));
    } else {
        m_filterButton->setIcon(topBarIcon(QStringLiteral("filter-on.svg")));
        m_filterButton->setToolTip(tip);
    }
    emit setFilterSpec(filter);
}

void TopToolBar::setSortOrder(bool checked)
{
    setTopBarLastRun(QStringLiteral("SortDescending"), checked);
    m_orderButton->setIcon(checked ? m_sortIn : m_sortOut);
    qDebug() << (checked ? "set sort order descending" : "set sort order ascending");
    emit setOrder(checked ? ThumbFilter::Descending : ThumbFilter::Ascending);
}

void TopToolBar::sortChanged(int index)
{
    setTopBarLastRun(QStringLiteral("SortMode"), index);
    emit setSort1(m_sortCombo->itemData(index).toInt());
}

void TopToolBar::setSortCombo(int index)
{
    m_sortCombo->setCurrentIndex(index);
    setTopBarLastRun(QStringLiteral("SortMode"), index);
    emit setSort1(index);
}

void TopToolBar::pushAll()
{
    setSortOrder(m_orderButton->isChecked());
    sortChanged(m_sortCombo->currentIndex());
    if (m_filterWidget)
        m_filterWidget->generateFilter();
    else
        customFilterChanged(FilterWidget::startSpec());
}

FilterWidget* TopToolBar::filterWidget()
{
    m_filterPanel->widget();
    return m_filterWidget;
}

void TopToolBar::toggleFilterVisible()
{
    const bool show = !m_filterPanel->isVisible();
    m_filterPanel->setVisible(show);
    m_filterButton->setChecked(show);
}

void TopToolBar::sortFilterToolClosed()
{
    m_filterButton->setChecked(false);
}

void TopToolBar::regionToolClosed()
{
    m_layersButton->setChecked(false);
}

CRegionManagerView* TopToolBar::regionManagerView() const
{
    if (!m_layerView && m_layersPanel)
        m_layersPanel->widget();
    return m_layerView;
}

void TopToolBar::followCursorMode(TarvelToolBar::cursorModes mode)
{
    m_cursorModeCame = true;
    m_cursorMode = mode;
    const bool regionTool = TarvelToolBar::isRegionMode(mode);
    if (regionTool)
        m_regionMode = mode;
    if (regionTool || mode == TarvelToolBar::PanMode)
        m_rowMode = mode;
    if (m_layerView)
        m_layerView->changeCursorMode(mode);
}

void TopToolBar::showRMTool()
{
    m_layersButton->setChecked(true);
    m_layersPanel->show();
}

void TopToolBar::doSlideshow()
{
    qDebug() << "doSlideshow";
    if (UberWindow* workspace = globals ? globals->getTopWindow() : nullptr)
        workspace->showSlideshow();
}
