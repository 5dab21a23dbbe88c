// The keys the whole program watches for the workspace, whatever widget
// has the focus: the pan key (held, the viewer pans whatever its tool),
// Return in the crop tool (back to panning) and Escape on the main window
// (out of the image-only view). The application object passes every event
// through filterWorkspaceKey once the workspace was shown.
#pragma once

class QEvent;
class QObject;

// True when the event is consumed.
bool filterWorkspaceKey(QObject* receiver, QEvent* event);
