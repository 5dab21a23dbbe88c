// The layer manager panel: the hot version's layers and regions as a tree,
// buttons to add, duplicate, invert and delete, the row of region tools, and
// a box with the controls of the current layer or region. It lives in the
// top tool bar's floating "Layers" window and is refreshed only by
// updateControls, which the region manager calls after every settings
// change of the hot version.
#pragma once

#include "ui/frame/TarvelToolBar.h"

#include "ui_RegionManager.h"

#include <QItemSelection>
#include <QWidget>

class CRegionDataModel;
class CRegionManager;
class IconGroupButton;
class ILayerContextView;

class CRegionManagerView : public QWidget
{
    Q_OBJECT

public:
    CRegionManagerView(QWidget* parent, CRegionManager* manager);
    ~CRegionManagerView() override;

    void updateControls();
    // Brings the tree's rows up to date with the manager's layers at once
    // (an undo step may have deleted some), before updateControls follows.
    void syncRows();
    void updateTreeSelection();
    void updateContextBox();

    CRegionManager* manager() const { return m_manager; }
    CRegionDataModel* model() const { return m_model; }
    IconGroupButton* toolGroup() const { return m_toolGroup; }
    ILayerContextView* contextView() const { return m_contextView; }
    int lastRegionMode() const { return m_lastRegionMode; }
    const Ui_RegionManager& form() const { return m_ui; }

public slots:
    void addLayer();
    void addHealCloneLayer();
    void invertLayer();
    void duplicateLayer();
    void treeSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void deleteSelected();
    void setRegionMode(int id);
    void changeCursorMode(TarvelToolBar::cursorModes mode);

private:
    // The image tool bar of the top window, or null.
    static TarvelToolBar* imageToolBar();

    Ui_RegionManager m_ui;
    int m_lastRegionMode = TarvelToolBar::CircleRegionMode;
    CRegionManager* m_manager;
    CRegionDataModel* m_model = nullptr;
    IconGroupButton* m_toolGroup = nullptr;
    ILayerContextView* m_contextView = nullptr;
};
