// The settings history panel: the hot version's develop history as a list,
// the current step selected; picking another entry returns the version to
// it as one undoable step.
#pragma once

#include <QItemSelection>
#include <QWidget>

#include <memory>

class CHistoryItem;
class CSettingsHistoryController;
class CSettingsHistoryModel;
class QListView;

namespace Ui {
class SettingsHistoryView;
}

class CSettingsHistoryWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CSettingsHistoryWidget(QWidget* parent = nullptr);
    ~CSettingsHistoryWidget() override;

    // The entries were rebuilt: shows them and selects the current one.
    virtual void dataChanged(CHistoryItem* first, CHistoryItem* last);

    CSettingsHistoryController* controller() const { return m_controller; }
    CSettingsHistoryModel* model() const { return m_model; }
    QListView* listView() const;

public slots:
    void listSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

private:
    std::unique_ptr<Ui::SettingsHistoryView> m_ui;
    CSettingsHistoryController* m_controller = nullptr;
    CSettingsHistoryModel* m_model = nullptr;
    // Set while the widget itself moves the selection: that is no revert.
    bool m_updating = false;
};
