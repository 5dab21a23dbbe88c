// The image tool bars, assembled from policy classes that each answer one
// question (which actions, which icons, which tips and shortcuts, which
// order) and combined by class templates; a window picks a concrete tool
// bar and wires it to its viewer with the connection policy.
#pragma once

#include "app/scene/view/HDRImageViewerBase.h"
#include "app/base/Style.h"
#include "ui/widgets/views/HDRImageProxyViewer.h"
#include "ui/bars/HDRToolBar.h"
#include "ui/bars/PanAction.h"
#include "ui/widgets/controls/UIResources.h"
#include "ui/widgets/controls/ZoomSlider.h"

#include <QAction>
#include <QObject>

struct ImageViewingToolBarActions
{
    QAction* zoomNormalAction = nullptr;
    QAction* fitWindowAction = nullptr;
    QAction* zoomOutAction = nullptr;
    QAction* zoomInAction = nullptr;
    ZoomSlider* zoomSlider = nullptr;
    PanAction* panAction = nullptr;
};

struct ImageManipulateToolBarActions
{
    QAction* rotateLeftAction = nullptr;
    QAction* rotateRightAction = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
};

namespace Private {
struct ImageToolBarConstants
{
    static char const* const StyleSheetPath;
};
} // namespace Private

template <typename IconPolicy, typename LayoutPolicy, typename ActionsPolicy, typename TipsPolicy>
class ImageViewingToolBar : public HDRToolBar
{
public:
    explicit ImageViewingToolBar(QWidget* parent = nullptr) : HDRToolBar(parent)
    {
        initHDRUIResources();
        ActionsPolicy::initActions(this, actions);
        IconPolicy::setIcons(actions);
        TipsPolicy::setTipsShortcuts(actions);
        LayoutPolicy::addActions(this, actions);
        Style::applyStyleSheet(this, QString::fromLatin1(Private::ImageToolBarConstants::StyleSheetPath));
    }

    ImageViewingToolBarActions actions;
};

template <typename IconPolicy, typename ActionsPolicy, typename TipsPolicy>
class ImageManipulateToolBar : public HDRToolBar
{
public:
    explicit ImageManipulateToolBar(QWidget* parent = nullptr) : HDRToolBar(parent)
    {
        initHDRUIResources();
        ActionsPolicy::initActions(this, actions);
        IconPolicy::setIcons(actions);
        TipsPolicy::setTipsShortcuts(actions);
        addAction(actions.rotateLeftAction);
        addAction(actions.rotateRightAction);
        addSeparator();
        addAction(actions.undoAction);
        addAction(actions.redoAction);
        Style::applyStyleSheet(this, QString::fromLatin1(Private::ImageToolBarConstants::StyleSheetPath));
    }

    ImageManipulateToolBarActions actions;
};

class DefaultActionsInitViewingToolBarPolicy
{
public:
    static void initActions(QToolBar* bar, ImageViewingToolBarActions& actions);
};

class ColoredIconSetViewingToolBarPolicy
{
public:
    static void setIcons(ImageViewingToolBarActions& actions);
};

class ForColoredTipsShortcutsSetViewingToolBarPolicy
{
public:
    static void setTipsShortcuts(ImageViewingToolBarActions& actions);
};

class PanStandsRightSideLayoutViewingToolBarPolicy
{
public:
    static void addActions(QToolBar* bar, ImageViewingToolBarActions& actions);
};

class FitViewNextToPanLayoutViewingToolBarPolicy
{
public:
    static void addActions(QToolBar* bar, ImageViewingToolBarActions& actions);
};

class DefaultActionsManipToolBarPolicy
{
public:
    static void initActions(QToolBar* bar, ImageManipulateToolBarActions& actions);
};

class ColoredIconSetManipToolBarPolicy
{
public:
    static void setIcons(ImageManipulateToolBarActions& actions);
};

class DefaultTipsShortcutsSetManipToolBarPolicy
{
public:
    static void setTipsShortcuts(ImageManipulateToolBarActions& actions);
};

// The merge, adjustments and split windows.
class ColoredPanRightSideToolBar
    : public ImageViewingToolBar<ColoredIconSetViewingToolBarPolicy, PanStandsRightSideLayoutViewingToolBarPolicy,
                                 DefaultActionsInitViewingToolBarPolicy, ForColoredTipsShortcutsSetViewingToolBarPolicy>
{
public:
    using ImageViewingToolBar::ImageViewingToolBar;
};

// The fine-tune window.
class FitViewNextToColoredPan
    : public ImageViewingToolBar<ColoredIconSetViewingToolBarPolicy, FitViewNextToPanLayoutViewingToolBarPolicy,
                                 DefaultActionsInitViewingToolBarPolicy, ForColoredTipsShortcutsSetViewingToolBarPolicy>
{
public:
    using ImageViewingToolBar::ImageViewingToolBar;
};

class ColoredImageManipulateToolBar
    : public ImageManipulateToolBar<ColoredIconSetManipToolBarPolicy, DefaultActionsManipToolBarPolicy,
                                    DefaultTipsShortcutsSetManipToolBarPolicy>
{
public:
    using ImageManipulateToolBar::ImageManipulateToolBar;
};

// The proxy through which the pan action reads and moves each kind of viewer.
inline HDRImageProxyViewer* createImageProxyViewer(HDRImageViewer* viewer)
{
    return new HDRImageProxyViewer(viewer);
}

inline HDRImageProxyViewer* createImageProxyViewer(MergeHDRImageViewer* viewer)
{
    return new MergeHDRImageProxyViewer(viewer);
}

template <typename Viewer>
class ImageViewingConnectionPolicy
{
public:
    explicit ImageViewingConnectionPolicy(Viewer* viewer) : m_viewer(viewer) {}

    // Called once, after the tool bar and the viewer exist.
    void connect(ImageViewingToolBarActions& actions)
    {
        Viewer* viewer = static_cast<Viewer*>(m_viewer);
        ZoomSlider* slider = actions.zoomSlider;
        QObject::connect(actions.zoomNormalAction, &QAction::triggered, slider, &ZoomSlider::zoomNormal);
        QObject::connect(actions.zoomInAction, &QAction::triggered, slider, &ZoomSlider::zoomIn);
        QObject::connect(actions.zoomOutAction, &QAction::triggered, slider, &ZoomSlider::zoomOut);
        QObject::connect(actions.fitWindowAction, &QAction::triggered, viewer, &HDRImageViewerBase::fitWindow);
        QObject::connect(slider, &ZoomSlider::zoomFactorChanged, viewer, &HDRImageViewerBase::zoomView);
        QObject::connect(slider, &ZoomSlider::fitWindowChecked, actions.fitWindowAction, &QAction::setChecked);
        QObject::connect(slider, &ZoomSlider::normalWindowChecked, actions.zoomNormalAction, &QAction::setChecked);
        QObject::connect(viewer, &HDRImageViewerBase::passivelyZoomFactorChanged, slider, &ZoomSlider::zoomFit);
        QObject::connect(viewer, &HDRImageViewerBase::fitWindowChecked, actions.fitWindowAction, &QAction::setChecked);
        QObject::connect(viewer, &HDRImageViewerBase::imageViewingEnabled, actions.zoomNormalAction, &QAction::setEnabled);
        QObject::connect(viewer, &HDRImageViewerBase::imageViewingEnabled, actions.fitWindowAction, &QAction::setEnabled);
        QObject::connect(viewer, &HDRImageViewerBase::imageViewingEnabled, actions.zoomInAction, &QAction::setEnabled);
        QObject::connect(viewer, &HDRImageViewerBase::imageViewingEnabled, actions.zoomOutAction, &QAction::setEnabled);
        QObject::connect(viewer, &HDRImageViewerBase::imageViewingEnabled, slider, &QWidget::setEnabled);
        actions.panAction->setProxyView(createImageProxyViewer(viewer));
        QObject::connect(viewer, &HDRImageViewerBase::panEnabled, actions.panAction, &PanAction::onSetEnabled);
        QObject::connect(viewer, &HDRImageViewerBase::passivelyImageChanged, actions.panAction,
                         &PanAction::onViewImageChanged);
    }

private:
    QObject* m_viewer;
};
