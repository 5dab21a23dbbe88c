// The image tool bar under the viewer: the tools that decide what a press
// on the image does (the cursor mode), the region button and the zoom
// slider with its percentage label. It owns the cursor-mode stack, the one
// place where the current mode lives: on-image items and tools ask
// cursorMode() before acting on the mouse and follow cursorModeChanged.
// Temporary modes (the held pan key, the curves' point pickers) are pushed
// over the current one and ended by restoreCursorMode().
#pragma once

#include "ui/frame/HotnessToolBar.h"

#include <QIcon>
#include <QStack>

class CFloatingTool;
class CropToolWidget;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSlider;
class RedeyeToolSetting;

class TarvelToolBar : public HotnessToolBar
{
    Q_OBJECT

public:
    // Stored in the preferences and compared by other parts: fixed values.
    // 7 to 10 are the region modes (isRegionMode).
    enum cursorModes : int {
        NoCursorMode = -1,
        PanMode = 1,
        ClickWhiteMode = 2,
        CropMode = 3,
        RedeyeMode = 4,
        StraightenMode = 6,
        CircleRegionMode = 7,
        PolygonRegionMode = 8,
        CurveRegionMode = 9,
        BrushRegionMode = 10,
        WhitePointMode = 100,
        GreyPointMode = 101,
        BlackPointMode = 102,
    };
    Q_ENUM(cursorModes)

    static bool isRegionMode(int mode) { return unsigned(mode - CircleRegionMode) <= 3u; }

    explicit TarvelToolBar(QWidget* parent = nullptr);
    ~TarvelToolBar() override;

    // The top of the mode stack; the stored mode while the stack is empty.
    cursorModes cursorMode() const;
    // The label text of a zoom index (-10 to 6, 0 is 1:1).
    static QString zoomString(int index);

    QSlider* zoomSlider() const { return m_zoomSlider; }
    QLabel* zoomLabel() const { return m_zoomLabel; }
    CFloatingTool* cropPanel() const { return m_cropPanel; }
    CFloatingTool* redeyePanel() const { return m_redeyePanel; }
    // Developer mode only: "Developer" opens the developer window.
    QAction* profileAction() const { return m_profileAction; }
    // Null until the developer window was first opened.
    CFloatingTool* developerPanel() const { return m_developerPanel; }
    QAction* regionAction() const { return m_regionAction; }
    QAction* noToolAction() const { return m_noToolAction; }
    int modeStackDepth() const { return m_modes.size(); }

    void fitCrop();
    void cropReloadSizes();

public slots:
    void setCursorMode(TarvelToolBar::cursorModes eMode, bool overrideMode);
    void setCursorMode(TarvelToolBar::cursorModes eMode) { setCursorMode(eMode, false); }
    void setCursorMode(QAction* action);
    void restoreCursorMode();
    // The region button was clicked.
    void triggered(bool checked);
    // The mode actions only; the bar itself stays enabled.
    void setEnabled(bool enabled);
    void zoomChanged(int index);
    void zoomRangeChanged(int min, int max);
    void doProfile();

signals:
    void cropToolEnabled(bool cropping);
    void redeyeToolEnabled(bool enable);
    void straightenEnabled(bool straightening);
    void cursorModeChanged(TarvelToolBar::cursorModes eMode);

protected:
    void showEvent(QShowEvent* event) override;
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;

private:
    void updateCheckMarks(int mode);
    static int storedCursorMode();
    static void storeCursorMode(int mode);

    QAction* m_pan = nullptr;
    QAction* m_clickWhite = nullptr;
    QAction* m_straighten = nullptr;
    QAction* m_crop = nullptr;
    QAction* m_redeye = nullptr;
    QAction* m_regions[4] = {};
    QAction* m_noToolAction = nullptr;
    QAction* m_remembered = nullptr;
    // Made in developer mode only.
    QAction* m_profileAction = nullptr;
    QSlider* m_zoomSlider = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QStack<int> m_modes;
    QActionGroup* m_barGroup = nullptr;
    QActionGroup* m_menuGroup = nullptr;
    CFloatingTool* m_cropPanel = nullptr;
    CropToolWidget* m_cropWidget = nullptr;
    CFloatingTool* m_redeyePanel = nullptr;
    RedeyeToolSetting* m_redeyeWidget = nullptr;
    CFloatingTool* m_developerPanel = nullptr;
    bool m_shownOnce = false;
    QMenu* m_regionMenu = nullptr;
    QAction* m_regionAction = nullptr;
    QIcon m_brushIcon;
};
