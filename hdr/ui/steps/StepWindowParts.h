// What the step-1 windows of merge and single-RAW mode build alike: the left
// dock's frame, the bottom dock, the window's layout, the forward request of
// "Process" and the cache stamp of a step becoming current.
#pragma once

#include "app/images/HDRImage.h"
#include "app/images/ImageMasks.h"

#include <QList>
#include <functional>

class ComposeOptions;
class NavigateItem;
class PhaseHDRImageScenePivot;
class QDockWidget;
class QMainWindow;
class QObject;
class QWidget;

namespace StepWindowParts {

// No features, no title bar, 300 pixels wide, at least 600 high.
void frameLeftDock(QDockWidget* dock);
// No features, no title bar, 140 pixels high.
QDockWidget* newBottomDock();
// The viewer in the centre, the left dock running the full height, the
// tool bar over the slide bar in the bottom dock.
void assemble(QMainWindow* window, QDockWidget* left, QDockWidget* bottom, QWidget* viewer, QWidget* toolBar,
              QWidget* slideBar);
// Posts a forward request carrying `dock`'s slot "enableInteraction()" to
// `navigator`, or to the application's navigator when that is null; false
// when there is none.
bool postForwardRequest(QObject* navigator, QObject* dock);
// The pivot of the step to compose into; InvalidArgumentException "null
// navigate item" or "current navigate item not support".
PhaseHDRImageScenePivot* composeTarget(NavigateItem* next);
// Composes `images` into `target` under the progress dialog, then posts them
// on to `next` with a fresh copy of the options and `sender` to answer.
void composeAndHandOn(PhaseHDRImageScenePivot* target, NavigateItem* next, QList<HDRImage> const& images,
                      std::function<ComposeOptions()> const& options, QList<ImageMasks> const& masks, QObject* sender);
// Sets the preview cache's step value, emptying the cache first if asked.
void stampCache(int stepValue, bool clear);

} // namespace StepWindowParts
