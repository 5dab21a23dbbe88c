// The browser tool bar under the menus: view-mode buttons, the thumbnail
// sort key and order, the filter panel, one-click rating, colour label and
// flag buttons, rotation, the layer selector with the layer manager panel,
// the loupe, the slideshow and full screen. Its edits go to the selected
// versions as undoable commands on the command hub; its buttons show the
// rating, label and flag of the hot version.
#pragma once

#include "ui/filter/FilterSpec.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/frame/HotnessToolBar.h"
#include "ui/frame/TarvelToolBar.h"

#include <QIcon>
#include <QStringList>

class CFloatingTool;
class CRegionManager;
class CRegionManagerView;
class FilterWidget;
class TarvelMainWindow;
class QAction;
class QComboBox;
class QMenu;
class QToolButton;

class TopToolBar : public HotnessToolBar
{
    Q_OBJECT

public:
    explicit TopToolBar(QWidget* parent = nullptr);
    ~TopToolBar() override;

    // Selects a sort key from outside (the thumbnail-order command's undo
    // and redo).
    void setSortCombo(int index);
    // Opens the layer manager panel.
    void showRMTool();

    // The layer manager view, made with its panel's first show or here.
    CRegionManagerView* regionManagerView() const;
    CRegionManager* regionManager() const { return m_regionManager; }
    // The filter panel's controls, made now if the panel never opened.
    FilterWidget* filterWidget();
    CFloatingTool* filterPanel() const { return m_filterPanel; }
    CFloatingTool* layersPanel() const { return m_layersPanel; }
    QComboBox* sortCombo() const { return m_sortCombo; }
    QComboBox* layerCombo() const { return m_layerCombo; }
    QToolButton* filterButton() const { return m_filterButton; }
    QToolButton* orderButton() const { return m_orderButton; }
    QToolButton* layersButton() const { return m_layersButton; }
    QAction* labelAction() const;
    QMenu* labelMenu() const { return m_labelMenu; }

public slots:
    void triggered(QAction* action);
    void triggered(bool checked);
    void hotnessChanged(const AssetPtr<VersionAsset>& newhot) override;
    void doSlideshow();
    void regionToolClosed();
    // The image tool bar's cursor mode, for the layer manager view; kept
    // while the view is not made yet.
    void followCursorMode(TarvelToolBar::cursorModes mode);
    void sortChanged(int index);
    void filterChanged(int) {}
    void customFilterChanged(FilterSpec filter);
    void setSortOrder(bool checked);
    void toggleFilterVisible();
    void pushAll();
    void sortFilterToolClosed();
    void changeLayer(int position);

signals:
    void setOrder(ThumbFilter::SortOrder order);
    void setSort1(int sort);
    void setSort2(int sort);
    void setFilterSpec(FilterSpec filter);

protected:
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;
    void assetChanged(const BaseAssetPtr& asset) override;

private:
    void loadIcons();
    void addViewAndSortControls(QWidget* panelParent);
    void addRatingButtons(TarvelMainWindow* main);
    void addLabelMenu();
    void addFlagButtons(TarvelMainWindow* main);
    void addRotateButtons();
    void addLayerControls(QWidget* panelParent);
    void addViewingButtons();
    void setStars(int lit);
    void setFlag(int lit); // -1 none lit
    void resetLabel();

    QToolButton* m_ratingButtons[6] = {};
    QToolButton* m_rotateCcwButton = nullptr;
    QToolButton* m_rotateCwButton = nullptr;
    QToolButton* m_flagButtons[3] = {}; // pick, reject, clear
    QToolButton* m_viewButtons[3] = {}; // thumbnail, standard, image
    QToolButton* m_loupeButton = nullptr;
    QToolButton* m_fullScreenButton = nullptr;
    QIcon m_noLabelIcon;
    QIcon m_labelIcons[6];
    QIcon m_flagOff[3];
    QIcon m_flagOn[3];
    QIcon m_starOn;
    QIcon m_starOff;
    QIcon m_sortIn;
    QIcon m_sortOut;
    QStringList m_colourNames;
    QAction* m_slideshow = nullptr;
    QComboBox* m_sortCombo = nullptr;
    QToolButton* m_filterButton = nullptr;
    QToolButton* m_orderButton = nullptr;
    CFloatingTool* m_filterPanel = nullptr;
    FilterWidget* m_filterWidget = nullptr;
    QToolButton* m_layersButton = nullptr;
    CFloatingTool* m_layersPanel = nullptr;
    CRegionManagerView* m_layerView = nullptr;
    // What the view's tool row holds of the cursor modes it would have
    // followed so far: the last region tool, the last pan or region tool
    // (-1 for none) and the last mode (when one came).
    int m_regionMode = -1;
    int m_rowMode = -1;
    bool m_cursorModeCame = false;
    int m_cursorMode = -1;
    CRegionManager* m_regionManager = nullptr;
    QMenu* m_labelMenu = nullptr;
    QComboBox* m_layerCombo = nullptr;
};
