// The last colour stage: from the pipe's linear working space to the
// monitor's colour space, with the clipping warning and soft proofing on the
// way. The display state it depends on is written by the GUI while workers
// render, so the GUI publishes it as a whole and every run takes one copy.
#pragma once

#include "core/base/BString.h"
#include "pipe/engine/PipeFilter.h"

#include <QSize>
#include <QString>

class BImage;

class WorkingToMonitor : public PipeFilter
{
public:
    // What the GUI decides about the display of rendered tiles.
    struct DisplayState {
        bool clippingWarning = false; // the clipping-warning action is checked
        bool softProofing = false;
        QString proofProfile;
        int shadowWarn = 1;     // compared with the high byte of 16-bit samples
        int highlightWarn = 254;
    };

    // Publishes the state the next runs use (GUI thread). The soft-proofing
    // switch, its profile and the warning levels come from the global state;
    // the clipping warning from the caller (the main window's action).
    static void publishDisplayState(bool clippingWarning);
    static void setDisplayState(const DisplayState& state);
    static DisplayState displayState();

    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // The processor path on one image of the tile format, with one state.
    // `source` is the profile the pixels are in; empty for the linear
    // working space. With a valid `active` size, only the image's first
    // columns and rows of that size and the pad around them are converted:
    // the rest of an edge tile lies past the image, where no reader looks.
    static void convert(BImage* image, const DisplayState& state, const BString& source = BString(),
                        QSize active = QSize());
};
