// The panel layout of one view mode of the workspace: which panels show, in
// which arrangement, with which splitter sizes and window size. The program
// keeps one record per mode in the application state; the workspace applies
// a copy when it switches to the mode and writes the current layout back.
#pragma once

#include <QList>
#include <QSize>

struct ModeSettings
{
    // 0 to 7; modes m and (m + 4) % 8 are the two orientations of one view.
    int mode = 0;
    // The workspace's panel arrangement (odd: inner panels stacked).
    int layout = 0;
    // Set by the default configuration and stored; not applied.
    int spare = 0;
    // Window size in this mode; (-1, -1) until loaded.
    QSize size{-1, -1};
    QList<int> outerSizes; // left tool area, then the rest
    QList<int> innerSizes; // thumbnail browser and viewer area
    // Left tool area, thumbnail browser, viewer area: 1 goes first into the
    // inner splitter, 2 second.
    int panelPlacement[3] = {0, 0, 0};
    bool panelHidden[3] = {false, false, false};

    // The mode with the other orientation of the same view.
    static int twinMode(int mode) { return (mode + 4) % 8; }
};
