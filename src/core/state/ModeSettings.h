// The panel layout of one view mode of the workspace: which panels show, in
// which arrangement, with which splitter sizes and window size. The program
// keeps one record per mode in the application state, loads the eight from
// the preferences during late start-up and writes them back when the state
// goes; the workspace applies a copy when it switches to a mode and writes
// the current layout back as the user resizes its panels.
//
// Stored form, one key per mode ("/UberWindow/layout" and the mode digit): a
// string list of decimal numbers: format version 1, layout, spare, width,
// height, then (placement, hidden) for panels 0, 1 and 2, the first two
// outer sizes and every inner size.
#pragma once

#include <QList>
#include <QSize>

#include <functional>

class QSettings;

struct ModeSettings
{
    static constexpr int kModeCount = 8;

    // 0 to 7; modes m and (m + 4) % 8 are the two orientations of one view.
    int mode = -1;
    // The workspace's panel arrangement: odd stacks the viewer panel above
    // the thumbnail view, even puts the inner panels side by side in
    // placement order.
    int layout = -1;
    // Set by the default configuration and stored; not applied.
    int spare = 0;
    // Window size in this mode; (-1, -1) until loaded.
    QSize size{-1, -1};
    QList<int> outerSizes; // left panel, then the rest
    QList<int> innerSizes; // the inner splitter's parts, up to three
    // Left panel, thumbnail view, viewer panel: placement 1 goes first into
    // the inner splitter, 2 second; 0 into none of it.
    int panelPlacement[3] = {0, 0, 0};
    bool panelHidden[3] = {false, false, false};

    // Whether the record holds a layout (loaded or defaulted).
    bool isLoaded() const { return size.isValid(); }

    // The built-in layout of mode `m` (0 to 7), sized from the installed
    // size source.
    void loadDefaultConfig(int m);

    // The global records from and to the preferences of the application
    // state; loadAllModes runs during late start-up, saveAllModes when the
    // state goes. Records never loaded are not written.
    static void loadAllModes();
    static void saveAllModes();
    static void loadAll(QSettings& settings, ModeSettings* records);
    static void saveAll(QSettings& settings, const ModeSettings* records);

    // The area the default layouts are made for (the main window's central
    // widget, else the primary screen's available area); installed by the
    // interface. Without one the defaults are made for 1024 x 768.
    static void installSizeSource(std::function<QSize()> source);
    static bool hasSizeSource();

    // The mode with the other orientation of the same view.
    static int twinMode(int mode) { return (mode + 4) % 8; }
    static QString key(int mode);
};
