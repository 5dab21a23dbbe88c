// The collapsible "Presets" panel of the adjustments and batch panels: a
// title row with the open/close toggle, Save and an options menu (Save,
// Load, Delete, Reset) over a view of the preset tiles in two columns. The
// presets themselves live in the view's scene.
#pragma once

#include <QGraphicsView>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class PresetSaveDialog;
class PresetsController;
class PresetsScene;
class QAction;
class Ui_PresetsAccordion;

class PresetsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit PresetsView(QWidget* parent = nullptr);

    void configView();
    PresetsController* presetsController() const;
    PresetsScene* presetsScene() const { return m_scene; }
    // The next press applies even the focused preset again.
    void resetFocus();

    // The available width of the primary screen; tests replace it.
    using ScreenWidth = std::function<int()>;
    static ScreenWidth& screenWidth();

signals:
    void loadStarted();
    void loadFinished();
    void viewHeightChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void onSceneRectChanged(QRectF const& rect);

private:
    PresetsScene* m_scene;
    bool m_focusReset = false;
};

class PresetsAccordion : public QWidget
{
    Q_OBJECT
public:
    explicit PresetsAccordion(QWidget* parent = nullptr);
    ~PresetsAccordion() override;
    PresetsAccordion(PresetsAccordion const&) = delete;
    PresetsAccordion& operator=(PresetsAccordion const&) = delete;

    PresetsView* presetsView() const;
    int titleHeight() const { return 27; }
    void setToggleState(bool open);
    void setSaveEnabled(bool enabled);
    Ui_PresetsAccordion* form() const { return m_ui; }
    QAction* saveAction() const { return m_saveAction; }
    QAction* deleteAction() const { return m_deleteAction; }

    // Run the save dialog modally (a QDialog::DialogCode) and ask for a
    // preset file to load (caption, filter → path or empty); tests answer.
    using DialogRunner = std::function<int(PresetSaveDialog*)>;
    static DialogRunner& dialogRunner();
    using FileQuery = std::function<QString(QWidget*, QString const&, QString const&)>;
    static FileQuery& fileQuery();

private slots:
    void updateAccordionToggled(bool isToggled);
    void savePreset();
    void loadPreset();
    void resetPresets();
    void deletePreset();
    void enableDeleteIfHasFocusItem();
    void onViewHeightChanged();

private:
    // The scene's failures end here, told to the user, never in the event
    // dispatch.
    void guarded(char const* operation, std::function<void()> const& work);

    Ui_PresetsAccordion* m_ui;
    QAction* m_saveAction = nullptr;
    QAction* m_deleteAction = nullptr;
};
