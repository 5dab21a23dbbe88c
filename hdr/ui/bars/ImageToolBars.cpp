#include "ui/bars/ImageToolBars.h"

#include <QIcon>
#include <QKeySequence>
#include <QToolBar>
#include <QToolButton>

char const* const Private::ImageToolBarConstants::StyleSheetPath = ":/resources/style/imageviewingtoolbar.css";

void DefaultActionsInitViewingToolBarPolicy::initActions(QToolBar* bar, ImageViewingToolBarActions& actions)
{
    actions.fitWindowAction = new QAction(bar);
    actions.fitWindowAction->setCheckable(true);
    actions.fitWindowAction->setEnabled(false);
    actions.zoomNormalAction = new QAction(bar);
    actions.zoomNormalAction->setCheckable(true);
    actions.zoomNormalAction->setEnabled(false);
    actions.zoomInAction = new QAction(bar);
    actions.zoomInAction->setEnabled(false);
    actions.zoomOutAction = new QAction(bar);
    actions.zoomOutAction->setEnabled(false);
    actions.zoomSlider = new ZoomSlider;
    actions.zoomSlider->setEnabled(false);
    actions.zoomSlider->setValue((actions.zoomSlider->maximum() - actions.zoomSlider->minimum()) / 2);
    actions.zoomSlider->setFixedWidth(100);
    actions.panAction = new PanAction(bar);
    actions.panAction->setEnabled(false);
}

void ColoredIconSetViewingToolBarPolicy::setIcons(ImageViewingToolBarActions& actions)
{
    actions.fitWindowAction->setIcon(QIcon(QStringLiteral(":/resources/images/FittoWindow.png")));
    actions.zoomNormalAction->setIcon(QIcon(QStringLiteral(":/resources/images/NormalViewing.png")));
    actions.zoomInAction->setIcon(QIcon(QStringLiteral(":/resources/images/ColoredZoomIn.png")));
    actions.zoomOutAction->setIcon(QIcon(QStringLiteral(":/resources/images/ColoredZoomOut.png")));
    actions.panAction->setIcon(QIcon(QStringLiteral(":/resources/images/Pan.png")));
}

void ForColoredTipsShortcutsSetViewingToolBarPolicy::setTipsShortcuts(ImageViewingToolBarActions& actions)
{
    const auto tips = [](QAction* action, QString const& tool, QString const& status) {
        action->setToolTip(tool);
        action->setStatusTip(status);
        action->setProperty("SyncStatusBar", true);
    };
    tips(actions.fitWindowAction, QObject::tr("Fit to Window"), QObject::tr("Zoom the current image to fit the window size"));
    tips(actions.zoomNormalAction, QObject::tr("Zoom to 100%"), QObject::tr("View the image normally, with no zoom factor"));
    tips(actions.zoomOutAction, QObject::tr("Zoom out"), QObject::tr("Zoom out(decreases apparent size)"));
    tips(actions.zoomInAction, QObject::tr("Zoom in"), QObject::tr("Zoom in(increases apparent size)"));
    tips(actions.panAction, QObject::tr("Pan"), QObject::tr("Pan Tool: Use to pan large images"));
}

void PanStandsRightSideLayoutViewingToolBarPolicy::addActions(QToolBar* bar, ImageViewingToolBarActions& actions)
{
    bar->addAction(actions.zoomNormalAction);
    bar->addAction(actions.fitWindowAction);
    bar->addSeparator();
    bar->addAction(actions.zoomOutAction);
    bar->addWidget(actions.zoomSlider);
    bar->addAction(actions.zoomInAction);
    bar->addSeparator();
    bar->addWidget(actions.panAction->toolButton());
    actions.panAction->setShowProxyViewEnable(true);
    actions.panAction->setChecked(false);
    actions.panAction->setCheckable(false);
}

void FitViewNextToPanLayoutViewingToolBarPolicy::addActions(QToolBar* bar, ImageViewingToolBarActions& actions)
{
    bar->addAction(actions.zoomNormalAction);
    bar->addAction(actions.fitWindowAction);
    bar->addWidget(actions.panAction->toolButton());
    actions.zoomNormalAction->setCheckable(false);
    actions.fitWindowAction->setCheckable(false);
    actions.panAction->setShowProxyViewEnable(false);
    actions.panAction->setEnabled(true);
    actions.panAction->setCheckable(true);
    bar->addSeparator();
    bar->addAction(actions.zoomOutAction);
    bar->addWidget(actions.zoomSlider);
    bar->addAction(actions.zoomInAction);
}

void DefaultActionsManipToolBarPolicy::initActions(QToolBar* bar, ImageManipulateToolBarActions& actions)
{
    actions.rotateLeftAction = new QAction(bar);
    actions.rotateRightAction = new QAction(bar);
    actions.undoAction = new QAction(bar);
    actions.undoAction->setEnabled(false);
    actions.redoAction = new QAction(bar);
    actions.redoAction->setEnabled(false);
}

void ColoredIconSetManipToolBarPolicy::setIcons(ImageManipulateToolBarActions& actions)
{
    actions.rotateLeftAction->setIcon(QIcon(QStringLiteral(":/resources/images/RotateLeft.png")));
    actions.rotateRightAction->setIcon(QIcon(QStringLiteral(":/resources/images/RotateRight.png")));
    actions.undoAction->setIcon(QIcon(QStringLiteral(":/resources/images/Undo.png")));
    actions.redoAction->setIcon(QIcon(QStringLiteral(":/resources/images/Redo.png")));
}

void DefaultTipsShortcutsSetManipToolBarPolicy::setTipsShortcuts(ImageManipulateToolBarActions& actions)
{
    const auto tips = [](QAction* action, QString const& tool, QString const& status) {
        action->setToolTip(tool);
        action->setStatusTip(status);
        action->setProperty("SyncStatusBar", true);
    };
    tips(actions.rotateLeftAction, QObject::tr("Rotate Left"), QObject::tr("Rotate all layers 90 degrees counterclockwise"));
    tips(actions.rotateRightAction, QObject::tr("Rotate Right"), QObject::tr("Rotate all layers 90 degrees clockwise"));
    tips(actions.undoAction, QObject::tr("Undo (Alt+Backspace; Ctrl+Z)"), QObject::tr("Undo the last command"));
    tips(actions.redoAction, QObject::tr("Redo (Shift+Alt+Backspace; Ctrl+Alt+Z)"), QObject::tr("Redo the last command"));
    actions.undoAction->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Backspace), QKeySequence(Qt::CTRL | Qt::Key_Z)});
    actions.redoAction->setShortcuts(
        {QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Backspace), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z)});
}
