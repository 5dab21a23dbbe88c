// The table of every action the main window makes at construction, in the
// order it makes them, and createAction/addAction that make and register
// them.
#include "ui/frame/TarvelMainWindow.h"
#include "ui/mainwindow/TableAction.h"

#include "core/state/Globals.h"
#include "ui/base/MainWindowLink.h"
#include "ui/base/SharedIcons.h"
#include "ui/workspace/ShortcutSettingsModel.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>

namespace {

enum ActionRowFlags : unsigned {
    kActionSeparator = 0x01,
    kActionUntranslated = 0x02,
    kActionCheckable = 0x04,
    kActionMultiViewFlag = 0x08, // starts as the multi-image-view flag
    kActionLockZoomFlag = 0x10,  // starts as the lock-zoom flag
};

enum class ActionDataKind { None, Int, Float };

struct ActionRow
{
    unsigned id;
    unsigned group;
    const char* name;
    const char* key; // portable key text, or null
    QKeySequence::StandardKey standardKey;
    const char* displayText;
    bool alwaysRegister;
    unsigned flags;
    const char* icon; // below the support folder
    ActionDataKind dataKind;
    double data;
    const char* toolTip;
};

// "Full Screen" (45) takes F11: Ctrl+F is "-50 Temp"'s, and a key held by
// two actions fires neither.
const ActionRow kMainWindowActionRows[] = {
    {44, 23, "Full Screen", nullptr, QKeySequence::UnknownKey, "Full Screen", false, 0, "/images/screen-full.svg", ActionDataKind::None, 0.0, nullptr},
    {45, 23, "Full Screen", "F11", QKeySequence::UnknownKey, "Full Screen", false, 0, "/images/screen-full-menu.svg", ActionDataKind::None, 0.0, nullptr},
    {158, 23, "Toggle Status Bar", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {52, 9, "Magnifier", nullptr, QKeySequence::UnknownKey, "Magnifier", false, 0, "/images/magnifier_big.svg", ActionDataKind::None, 0.0, nullptr},
    {53, 9, "Magnifier Menu", "`", QKeySequence::UnknownKey, "Magnifier", false, 0, "/images/magnifier_big-menu.svg", ActionDataKind::None, 0.0, nullptr},
    {54, 9, "History", "Ctrl+Shift+H", QKeySequence::UnknownKey, nullptr, false, 0, "/images/history.svg", ActionDataKind::None, 0.0, nullptr},
    {114, 9, "EXIF Viewer", "E", QKeySequence::UnknownKey, nullptr, false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {120, 9, "Next Image", "]", QKeySequence::UnknownKey, nullptr, false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {121, 9, "Previous Image", "[", QKeySequence::UnknownKey, nullptr, false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {37, 0, "Exposure Merge", nullptr, QKeySequence::UnknownKey, "Exposure Merge...", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {38, 0, "Single Raw Photo", nullptr, QKeySequence::UnknownKey, "Single Raw Photo...", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {39, 0, "Batch Merge", nullptr, QKeySequence::UnknownKey, "Batch Merge...", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {41, 1, "Revert to Initial Settings", "Ctrl+Shift+R", QKeySequence::UnknownKey, "Apply Initial Settings", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {42, 1, "Set to Current Default", "Ctrl+R", QKeySequence::UnknownKey, "Apply Default Settings", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {157, 1, "Reset all settings", "Ctrl+Alt+R", QKeySequence::UnknownKey, "Reset All Settings", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {140, 1, "Merge External Metadata", nullptr, QKeySequence::UnknownKey, "Merge External Metadata", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {156, 1, nullptr, nullptr, QKeySequence::UnknownKey, nullptr, false, kActionSeparator, nullptr, ActionDataKind::None, 0.0, nullptr},
    {0, 30, "Zandrel 2 Help", nullptr, QKeySequence::HelpContents, nullptr, false, 0, "/images/help.svg", ActionDataKind::None, 0.0, nullptr},
    {122, 30, "Zandrel 2 Learning Center", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {4, 3, "New Version from Current", "Insert", QKeySequence::UnknownKey, "New Version from Current", false, 0, "/images/version_new.svg", ActionDataKind::None, 0.0, nullptr},
    {5, 3, "New Version from Master", nullptr, QKeySequence::UnknownKey, "New Version from Master", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {6, 3, "New Version from Import", nullptr, QKeySequence::UnknownKey, "New Version from Import", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {7, 3, "New Version from Defaults", nullptr, QKeySequence::UnknownKey, "New Version from Defaults", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {156, 3, nullptr, nullptr, QKeySequence::UnknownKey, nullptr, false, kActionSeparator, nullptr, ActionDataKind::None, 0.0, nullptr},
    {8, 3, "Remove Version", nullptr, QKeySequence::Delete, "Remove Version", false, 0, "/images/version_remove.svg", ActionDataKind::None, 0.0, nullptr},
    {9, 3, "Rename Version", "F2", QKeySequence::UnknownKey, "Rename Version", false, 0, "/images/version_rename.svg", ActionDataKind::None, 0.0, nullptr},
    {156, 3, nullptr, nullptr, QKeySequence::UnknownKey, nullptr, false, kActionSeparator, nullptr, ActionDataKind::None, 0.0, nullptr},
    {139, 3, "Show Master File Location", nullptr, QKeySequence::UnknownKey, "Show Master File Location", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {1, 10, "New Catalog...", nullptr, QKeySequence::New, nullptr, false, 0, "/images/database-new.svg", ActionDataKind::None, 0.0, nullptr},
    {2, 10, "Open Catalog...", nullptr, QKeySequence::Open, nullptr, false, 0, "/images/database-open.svg", ActionDataKind::None, 0.0, nullptr},
    {3, 10, "Close Catalog", nullptr, QKeySequence::Close, nullptr, false, 0, "/images/database-close.svg", ActionDataKind::None, 0.0, nullptr},
    {156, 10, nullptr, nullptr, QKeySequence::UnknownKey, nullptr, false, kActionSeparator, nullptr, ActionDataKind::None, 0.0, nullptr},
    {137, 10, "Write standard XMP for entire catalog", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {138, 10, "Write Zandrel XMP for entire catalog", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {10, 2, "Stack", "K", QKeySequence::UnknownKey, "Stack", false, 0, "/images/stack.svg", ActionDataKind::None, 0.0, nullptr},
    {11, 2, "UnStack", "CTRL+K", QKeySequence::UnknownKey, "Unstack", false, 0, "/images/unstack.svg", ActionDataKind::None, 0.0, nullptr},
    {12, 2, "Roll/Unroll Stack", "CTRL+SHIFT+K", QKeySequence::UnknownKey, "Roll/Unroll Stack", false, 0, "/images/stack_roll.svg", ActionDataKind::None, 0.0, nullptr},
    {13, 4, "0 Stars", nullptr, QKeySequence::UnknownKey, "0 Stars", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {14, 4, "1 Star", nullptr, QKeySequence::UnknownKey, "1 Star", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {15, 4, "2 Stars", nullptr, QKeySequence::UnknownKey, "2 Stars", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {16, 4, "3 Stars", nullptr, QKeySequence::UnknownKey, "3 Stars", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {17, 4, "4 Stars", nullptr, QKeySequence::UnknownKey, "4 Stars", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {18, 4, "5 Stars", nullptr, QKeySequence::UnknownKey, "5 Stars", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {19, 5, "0 Stars Menu", "0", QKeySequence::UnknownKey, "0 Stars", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {20, 5, "1 Star Menu", "1", QKeySequence::UnknownKey, "1 Star", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {21, 5, "2 Stars Menu", "2", QKeySequence::UnknownKey, "2 Stars", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {22, 5, "3 Stars Menu", "3", QKeySequence::UnknownKey, "3 Stars", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {23, 5, "4 Stars Menu", "4", QKeySequence::UnknownKey, "4 Stars", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {24, 5, "5 Stars Menu", "5", QKeySequence::UnknownKey, "5 Stars", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {25, 6, "No Label", nullptr, QKeySequence::UnknownKey, "No Label", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {26, 6, "Red Label", nullptr, QKeySequence::UnknownKey, "Red Label", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {27, 6, "Yellow Label", nullptr, QKeySequence::UnknownKey, "Yellow Label", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {28, 6, "Green Label", nullptr, QKeySequence::UnknownKey, "Green Label", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {29, 6, "Blue Label", nullptr, QKeySequence::UnknownKey, "Blue Label", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {30, 6, "Purple Label", nullptr, QKeySequence::UnknownKey, "Purple Label", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {124, 22, "Filter Panel", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {31, 7, "Flag as Pick", nullptr, QKeySequence::UnknownKey, "Flag as Pick", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {33, 7, "Flag as Reject", nullptr, QKeySequence::UnknownKey, "Flag as Reject", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {32, 7, "Clear Flag", nullptr, QKeySequence::UnknownKey, "Clear Flag", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {34, 8, "Flag as Pick Menu", ".", QKeySequence::UnknownKey, "Flag as Pick", false, kActionUntranslated, nullptr, ActionDataKind::None, 0.0, nullptr},
    {36, 8, "Flag as Reject Menu", ",", QKeySequence::UnknownKey, "Flag as Reject", false, kActionUntranslated, nullptr, ActionDataKind::None, 0.0, nullptr},
    {35, 8, "Clear Flag Menu", "/", QKeySequence::UnknownKey, "Clear Flag", false, kActionUntranslated, nullptr, ActionDataKind::None, 0.0, nullptr},
    {62, 11, "Pan", nullptr, QKeySequence::UnknownKey, "Pan", false, kActionCheckable, nullptr, ActionDataKind::None, 0.0, nullptr},
    {63, 12, "Pan Menu", "H", QKeySequence::UnknownKey, "Pan", false, kActionCheckable, nullptr, ActionDataKind::None, 0.0, nullptr},
    {64, 11, "Click White", nullptr, QKeySequence::UnknownKey, "Click White", false, kActionCheckable, nullptr, ActionDataKind::None, 0.0, nullptr},
    {65, 12, "Click White Menu", "I", QKeySequence::UnknownKey, "Click White", false, kActionCheckable, nullptr, ActionDataKind::None, 0.0, nullptr},
    {66, 11, "Crop", nullptr, QKeySequence::UnknownKey, "Crop", false, kActionCheckable, nullptr, ActionDataKind::None, 0.0, nullptr},
    {67, 12, "Crop Menu", "C", QKeySequence::UnknownKey, "Crop", false, kActionCheckable, nullptr, ActionDataKind::None, 0.0, nullptr},
    {68, 11, "Redeye", nullptr, QKeySequence::UnknownKey, "Red Eye Removal", true, kActionCheckable, nullptr, ActionDataKind::None, 0.0, nullptr},
    {69, 12, "Redeye Menu", nullptr, QKeySequence::UnknownKey, "Redeye", true, kActionUntranslated | kActionCheckable, nullptr, ActionDataKind::None, 0.0, nullptr},
    {70, 11, "Straightening", nullptr, QKeySequence::UnknownKey, "Straightening", false, kActionCheckable, nullptr, ActionDataKind::None, 0.0, nullptr},
    {71, 12, "Straightening Menu", "S", QKeySequence::UnknownKey, "Straightening", false, kActionCheckable, nullptr, ActionDataKind::None, 0.0, nullptr},
    {72, 12, "Circle Region", nullptr, QKeySequence::UnknownKey, "Circle Region", true, kActionCheckable, "/images/region-circle.svg", ActionDataKind::Int, 7.0, nullptr},
    {73, 12, "Polygon Region", nullptr, QKeySequence::UnknownKey, "Polygon Region", true, kActionCheckable, "/images/region-polygon.svg", ActionDataKind::Int, 8.0, nullptr},
    {74, 12, "Curve Region", nullptr, QKeySequence::UnknownKey, "Curve Region", true, kActionCheckable, "/images/region-curve.svg", ActionDataKind::Int, 9.0, nullptr},
    {75, 12, "Brush Region", nullptr, QKeySequence::UnknownKey, "Brush Region", true, kActionCheckable, "/images/region-brush.svg", ActionDataKind::Int, 10.0, nullptr},
    {147, 25, "Black Point Tool", nullptr, QKeySequence::UnknownKey, "Black Point Tool", true, 0, "/images/clickblack.svg", ActionDataKind::Int, 102.0, "Black Point tool. Click the image to set the black point."},
    {148, 25, "Grey Point Tool", nullptr, QKeySequence::UnknownKey, "Grey Point Tool", true, 0, "/images/clickgrey.svg", ActionDataKind::Int, 101.0, "Grey Point tool. Click the image to set the grey point."},
    {149, 25, "White Point Tool", nullptr, QKeySequence::UnknownKey, "White Point Tool", true, 0, "/images/clickwhite.svg", ActionDataKind::Int, 100.0, "White Point tool. Click the image to set the White point."},
    {55, 30, "Slideshow...", nullptr, QKeySequence::UnknownKey, "Slideshow...", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {56, 30, "Slideshow... Menu", "V", QKeySequence::UnknownKey, "Slideshow...", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {57, 30, "Toggle Multi-Image View", "M", QKeySequence::UnknownKey, nullptr, false, kActionCheckable | kActionMultiViewFlag, "/images/thumbs.svg", ActionDataKind::None, 0.0, nullptr},
    {58, 30, "Lock Position and Zoom", "!", QKeySequence::UnknownKey, nullptr, false, kActionCheckable | kActionLockZoomFlag, nullptr, ActionDataKind::None, 0.0, nullptr},
    {40, 30, "New Library Folder...", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {59, 30, "Exit", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, "/images/exit.svg", ActionDataKind::None, 0.0, nullptr},
    {60, 30, "Preferences...", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, "/images/preferences.svg", ActionDataKind::None, 0.0, nullptr},
    {61, 23, "Toggle Orientation", "CTRL+L", QKeySequence::UnknownKey, nullptr, false, 0, "/images/screen-portrait.svg", ActionDataKind::None, 0.0, nullptr},
    {76, 30, "Toggle Left Panel", "L", QKeySequence::UnknownKey, nullptr, false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {77, 30, "Toggle Right Panel", "R", QKeySequence::UnknownKey, nullptr, false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {78, 30, "Toggle Both Left and Right Panel", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {46, 23, "Image View", nullptr, QKeySequence::UnknownKey, "Image View", false, 0, "/images/screen-image.svg", ActionDataKind::None, 0.0, nullptr},
    {47, 23, "Image View Menu", "F6", QKeySequence::UnknownKey, "Image View", false, 0, "/images/screen-image-menu.svg", ActionDataKind::None, 0.0, nullptr},
    {48, 23, "Standard View", nullptr, QKeySequence::UnknownKey, "Standard View", false, 0, "/images/screen.svg", ActionDataKind::None, 0.0, nullptr},
    {49, 23, "Standard View Menu", "F7", QKeySequence::UnknownKey, "Standard View", false, 0, "/images/screen-menu.svg", ActionDataKind::None, 0.0, nullptr},
    {50, 23, "Thumbnail View", nullptr, QKeySequence::UnknownKey, "Thumbnail View", false, 0, "/images/screen-thumb.svg", ActionDataKind::None, 0.0, nullptr},
    {51, 23, "Thumbnail View Menu", "F8", QKeySequence::UnknownKey, "Thumbnail View", false, 0, "/images/screen-thumb-menu.svg", ActionDataKind::None, 0.0, nullptr},
    {135, 13, "Open File...", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {136, 13, "Recent Files", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {132, 13, "Download...", "ALT+D", QKeySequence::UnknownKey, nullptr, false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {81, 13, "Import Photos from Folder...", "CTRL+I", QKeySequence::UnknownKey, nullptr, false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {79, 13, "Import Selected Files...", "CTRL+SHIFT+I", QKeySequence::UnknownKey, nullptr, false, 0, "/images/import-selected.svg", ActionDataKind::None, 0.0, nullptr},
    {80, 13, "Quick Import of Selected Files", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, "Import selected files using the last import settings."},
    {151, 30, "Install Plugin...", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {152, 27, "Export Files", nullptr, QKeySequence::Save, nullptr, false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {153, 27, "Make a Copy", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {154, 27, "Create a Web Gallery", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {155, 28, "New Batch Preset", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {150, 30, "Toggle Soft Proofing", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {134, 30, "Print...", nullptr, QKeySequence::Print, nullptr, false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {141, 30, "Refresh File System", "F5", QKeySequence::UnknownKey, nullptr, false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {144, 30, "Show/Hide Floating Tools Panel", nullptr, QKeySequence::UnknownKey, "Show/Hide Floating Tools Panel", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {145, 30, "Pan Override", " ", QKeySequence::UnknownKey, nullptr, false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {146, 30, "Maintain Zoom When Switching Images", nullptr, QKeySequence::UnknownKey, nullptr, true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {82, 15, "Zoom 1:1", "CTRL+ALT+0", QKeySequence::UnknownKey, "Zoom 1:1", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {83, 14, "Toggle 1:1", nullptr, QKeySequence::UnknownKey, "Toggle 1:1", false, 0, "/images/zoom-100.svg", ActionDataKind::None, 0.0, nullptr},
    {85, 15, "Toggle 1:1 Menu", nullptr, QKeySequence::UnknownKey, "Toggle 1:1", true, 0, "/images/zoom-100-menu.svg", ActionDataKind::None, 0.0, nullptr},
    {84, 15, "Zoom to Fit", "CTRL+0", QKeySequence::UnknownKey, "Zoom to Fit", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {86, 14, "Toggle Fit", nullptr, QKeySequence::UnknownKey, "Toggle Fit", false, 0, "/images/zoom-fit.svg", ActionDataKind::None, 0.0, nullptr},
    {87, 15, "Toggle Fit Menu", nullptr, QKeySequence::UnknownKey, "Toggle Fit", true, 0, "/images/zoom-fit-menu.svg", ActionDataKind::None, 0.0, nullptr},
    {88, 15, "Increase Zoom", "CTRL+=", QKeySequence::UnknownKey, "Increase Zoom", false, 0, "/images/zoom-in.svg", ActionDataKind::None, 0.0, nullptr},
    {89, 15, "Decrease Zoom", "CTRL+-", QKeySequence::UnknownKey, "Decrease Zoom", false, 0, "/images/zoom-out.svg", ActionDataKind::None, 0.0, nullptr},
    {92, 16, "Increase Magnifier Zoom", "CTRL+SHIFT+=", QKeySequence::UnknownKey, "Increase Magnifier Zoom", false, 0, "/images/magnifier_plus.svg", ActionDataKind::None, 0.0, nullptr},
    {93, 16, "Decrease Magnifier Zoom", "CTRL+SHIFT+-", QKeySequence::UnknownKey, "Decrease Magnifier Zoom", false, 0, "/images/magnifier_minus.svg", ActionDataKind::None, 0.0, nullptr},
    {90, 16, "Increase Magnifier Size", "ALT+SHIFT+=", QKeySequence::UnknownKey, "Increase Magnifier Size", false, 0, "/images/magnifier_big-menu.svg", ActionDataKind::None, 0.0, nullptr},
    {91, 16, "Decrease Magnifier Size", "ALT+SHIFT+-", QKeySequence::UnknownKey, "Decrease Magnifier Size", false, 0, "/images/magnifier_small.svg", ActionDataKind::None, 0.0, nullptr},
    {96, 17, "Add 1/10 Stop EV", "ALT+X", QKeySequence::UnknownKey, "+1/10 Stop EV", false, 0, nullptr, ActionDataKind::Float, 0.1, nullptr},
    {94, 17, "Add 1/2 Stop EV", "CTRL+ALT+SHIFT+X", QKeySequence::UnknownKey, "+1/2 Stop EV", false, 0, nullptr, ActionDataKind::Float, 0.5, nullptr},
    {95, 17, "Add 1/3 Stop EV", "ALT+SHIFT+X", QKeySequence::UnknownKey, "+1/3 Stop EV", false, 0, nullptr, ActionDataKind::Float, 0.3335, nullptr},
    {156, 17, nullptr, nullptr, QKeySequence::UnknownKey, nullptr, false, kActionSeparator, nullptr, ActionDataKind::None, 0.0, nullptr},
    {99, 17, "Subtract 1/10 Stop EV", "ALT+Z", QKeySequence::UnknownKey, "-1/10 Stop EV", false, 0, nullptr, ActionDataKind::Float, -0.1, nullptr},
    {97, 17, "Subtract 1/2 Stop EV", "CTRL+ALT+SHIFT+Z", QKeySequence::UnknownKey, "-1/2 Stop EV", false, 0, nullptr, ActionDataKind::Float, -0.5, nullptr},
    {98, 17, "Subtract 1/3 Stop EV", "ALT+SHIFT+Z", QKeySequence::UnknownKey, "-1/3 Stop EV", false, 0, nullptr, ActionDataKind::Float, -0.3335, nullptr},
    {156, 17, nullptr, nullptr, QKeySequence::UnknownKey, nullptr, false, kActionSeparator, nullptr, ActionDataKind::None, 0.0, nullptr},
    {100, 17, "Set to 0 EV", "SHIFT+Z", QKeySequence::UnknownKey, "Reset to 0 EV", false, 0, nullptr, ActionDataKind::Float, 0.0, nullptr},
    {101, 18, "+1 Tint", "CTRL+SHIFT+G", QKeySequence::UnknownKey, "+1 Tint", false, 0, nullptr, ActionDataKind::Int, 1.0, nullptr},
    {102, 18, "-1 Tint", "CTRL+SHIFT+F", QKeySequence::UnknownKey, "-1 Tint", false, 0, nullptr, ActionDataKind::Int, -1.0, nullptr},
    {103, 18, "+50 Temp", "CTRL+G", QKeySequence::UnknownKey, "+50 Temp", false, 0, nullptr, ActionDataKind::Int, 50.0, nullptr},
    {104, 18, "-50 Temp", "CTRL+F", QKeySequence::UnknownKey, "-50 Temp", false, 0, nullptr, ActionDataKind::Int, -50.0, nullptr},
    {156, 18, nullptr, nullptr, QKeySequence::UnknownKey, nullptr, false, kActionSeparator, nullptr, ActionDataKind::None, 0.0, nullptr},
    {105, 18, "Reset White Balance", "SHIFT+F", QKeySequence::UnknownKey, "Reset White Balance", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {106, 20, "Rotate 0", "ALT+I", QKeySequence::UnknownKey, "Rotate 0°", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {107, 20, "Rotate Left 90", "ALT+J", QKeySequence::UnknownKey, "Rotate Left 90°", false, 0, "/images/rotccw.svg", ActionDataKind::None, 0.0, nullptr},
    {108, 20, "Rotate 180", "ALT+K", QKeySequence::UnknownKey, "Rotate 180°", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {109, 20, "Rotate Right 90", "ALT+M", QKeySequence::UnknownKey, "Rotate Right 90°", false, 0, "/images/rotcw.svg", ActionDataKind::None, 0.0, nullptr},
    {110, 19, "Rotate CCW", nullptr, QKeySequence::UnknownKey, "Rotate CCW", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {111, 19, "Rotate CW", nullptr, QKeySequence::UnknownKey, "Rotate CW", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {112, 20, "Rotate CCW Menu", "Ctrl+[", QKeySequence::UnknownKey, "Rotate CCW", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {113, 20, "Rotate CW Menu", "Ctrl+]", QKeySequence::UnknownKey, "Rotate CW", false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {123, 30, "Toggle Clipping Warning", "W", QKeySequence::UnknownKey, nullptr, false, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {115, 1, "Save as RAW default settings...", nullptr, QKeySequence::UnknownKey, "Save as RAW default...", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {116, 1, "Save as rendered default settings...", nullptr, QKeySequence::UnknownKey, "Save as rendered default...", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {117, 1, "Save as camera default settings...", nullptr, QKeySequence::UnknownKey, "Save as camera default...", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {118, 21, "Write standard XMP files", nullptr, QKeySequence::UnknownKey, "Write standard XMP files", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
    {119, 21, "Write Zandrel XMP files", nullptr, QKeySequence::UnknownKey, "Write Zandrel XMP files", true, 0, nullptr, ActionDataKind::None, 0.0, nullptr},
};

} // namespace

QAction* TarvelMainWindow::createAction(const QString& name, Actions id, Groups group, const QKeySequence& key,
                                        const QString& displayText, bool separator, bool alwaysRegister)
{
    const QString label = displayText.isEmpty() ? name : displayText;
    QObject* owner = this;
    if (group != NoGroup && group < unsigned(kGroupCount) && m_groups[group])
        owner = m_groups[group];
    if (separator) {
        auto* line = new QAction(label, owner);
        line->setSeparator(true);
        return line;
    }
    QAction* action = new TableAction(label, owner, int(id), int(group));
    if (id < unsigned(kActionCount))
        m_actions[id] = action;
    // The frame and the kit find actions by their menu texts.
    MainWindowLink::addAction(name, action);
    if (!displayText.isEmpty() && displayText != name)
        MainWindowLink::addAction(displayText, action);
    if (!key.isEmpty() || alwaysRegister) {
        action->setShortcut(key);
        m_defaultShortcuts->addAction(action, name, displayText);
    }
    return action;
}

void TarvelMainWindow::addAction(QAction* action, Actions id)
{
    if (!action)
        return;
    if (id == NoAction) {
        QWidget::addAction(action);
    } else if (id < unsigned(kActionCount)) {
        m_actions[id] = action;
        action->setProperty("Action", int(id));
    }
    m_defaultShortcuts->addAction(action, action->text(), QString());
}

void TarvelMainWindow::createActionTable()
{
    for (const ActionRow& row : kMainWindowActionRows) {
        if (row.flags & kActionSeparator) {
            createAction(QString(), Actions(row.id), Groups(row.group), QKeySequence(), QString(), true, false);
            continue;
        }
        const bool translated = !(row.flags & kActionUntranslated);
        const QString name = translated ? QCoreApplication::translate("QMainWindow", row.name)
                                        : QString::fromUtf8(row.name);
        const QString display = row.displayText ? QCoreApplication::translate("QMainWindow", row.displayText)
                                                : QString();
        QKeySequence key;
        if (row.key)
            key = QKeySequence::fromString(QCoreApplication::translate("QMainWindow", row.key),
                                           QKeySequence::PortableText);
        else if (row.standardKey != QKeySequence::UnknownKey)
            key = QKeySequence(row.standardKey);
        QAction* action =
            createAction(name, Actions(row.id), Groups(row.group), key, display, false, row.alwaysRegister);
        if (row.icon)
            action->setIcon(sharedIcon(m_supportFolder + QLatin1String(row.icon)));
        if (row.toolTip)
            action->setToolTip(QCoreApplication::translate("QMainWindow", row.toolTip));
        if (row.dataKind == ActionDataKind::Int)
            action->setData(int(row.data));
        else if (row.dataKind == ActionDataKind::Float)
            action->setData(float(row.data));
        if (row.flags & kActionCheckable)
            action->setCheckable(true);
        if (row.flags & kActionMultiViewFlag)
            action->setChecked(globals && globals->multiView);
        if (row.flags & kActionLockZoomFlag) {
            action->setChecked(globals && globals->lockZoom);
            action->setIcon(action->isChecked() ? m_lockIcon : m_unlockIcon);
        }
        connectActionOfRow(row.id, action);
    }
}
