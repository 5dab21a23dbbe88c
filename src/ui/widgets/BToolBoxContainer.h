// The body of a tool box: a scroll area holding a vertical splitter whose
// upper area is the pin panel (panels the user pinned, visible whatever tab
// is current) and whose lower area is the stack of pages, one per tab.
// Pinning moves a panel into the pin panel in its remembered order;
// unpinning puts it back at its place in its page. A page that loses its
// last panel loses its tab until a panel comes back.
#pragma once

#include <QFrame>

#include <memory>

class BToolBoxPinPanel;
class BToolBoxStackedWidget;
class DWidget;
class DWidgetPage;
class QPushButton;
namespace Ui {
class BToolBoxContainer;
}

class BToolBoxContainer : public QFrame
{
    Q_OBJECT

public:
    BToolBoxContainer(QWidget* parent, bool withResetAll);
    ~BToolBoxContainer() override;

    void setPosition(bool left);
    void addTab(const QString& name, int pageIndex);
    void addDWidget(DWidget* panel, int pageIndex, int index);
    void setCurrentPage(int pageIndex);
    int indexForPageIndex(int pageIndex) const;
    void pinDWidget(DWidget* panel);
    void unpinDWidget(DWidget* panel);
    void restorePinned();
    void adjustPanelVisibility();

    DWidgetPage* page(int pageIndex) const;
    BToolBoxPinPanel* pinPanel() const;
    BToolBoxStackedWidget* stack() const;
    QFrame* pinnedFrame() const;
    QFrame* tabFrame() const;
    QPushButton* resetAllButton() const { return m_resetAll; }

protected:
    void showEvent(QShowEvent* event) override;

signals:
    void showPinnedTab();
    void hidePinnedTab();
    void showTab(int pageIndex);
    void hideTab(int pageIndex);

private slots:
    void adjustPinPanel(bool fixSize, int height);
    void onResetAllClicked();

private:
    void setUnderline(DWidget* panel, bool on);

    QPushButton* m_resetAll = nullptr;
    std::unique_ptr<Ui::BToolBoxContainer> m_ui;
};
