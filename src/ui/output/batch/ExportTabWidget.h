// The output tabs of the batch settings dialog: one tab per output, then an
// add tab (a plus sign) whose click pops up the menu of outputs to add. With
// the add tab switched off (the download queue's fixed outputs) the tabs
// can be neither added, closed nor switched with the mouse.
#pragma once

#include <QTabBar>
#include <QTabWidget>

class QAction;
class QMenu;

class ExportTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit ExportTabBar(QWidget* parent = nullptr);
    ~ExportTabBar() override;

    QMenu* addTabMenu() const { return m_addMenu; }
    void setAddMenuEnable(bool on) { m_addMenuEnabled = on; }
    bool addMenuEnabled() const { return m_addMenuEnabled; }

signals:
    // The entry chosen in the add menu.
    void addActionChosen(QAction* action);

protected:
    // A press on the add tab pops the add menu up; with the menu switched
    // off every press is ignored.
    void mousePressEvent(QMouseEvent* event) override;

private:
    QMenu* m_addMenu;
    bool m_addMenuEnabled = true;
};

class ExportTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit ExportTabWidget(QWidget* parent = nullptr);

    QMenu* addTabMenu() const { return m_bar->addTabMenu(); }
    ExportTabBar* exportTabBar() const { return m_bar; }
    // Appends the disabled add tab; false when there is one.
    bool createAddTab();
    // Switches the add tab and the add menu on or off.
    void setAddTabEnable(bool on);
    QWidget* addTabPage() const { return m_addTab; }
    // Output tabs, without the add tab.
    int outputCount() const;

protected:
    // A new output goes before the add tab and becomes current.
    void tabInserted(int index) override;
    // Closing the tab before the add tab never leaves the add tab current.
    void tabRemoved(int index) override;

private:
    ExportTabBar* m_bar;
    QWidget* m_addTab = nullptr;
    bool m_addTabEnabled = true;
};
