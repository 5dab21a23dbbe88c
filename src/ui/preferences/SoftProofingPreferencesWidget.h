// The "Soft Proofing" page of the preferences: the output profiles the
// soft-proofing menu offers. The rows are the page's own copies of the
// controller's entries, so additions and removals reach the controller
// (and its list file) only on apply; a chosen soft-proof profile that is no
// longer listed then switches soft proofing off.
#pragma once

#include <QTreeWidgetItem>
#include <QWidget>

#include <memory>

class QGroupBox;
class QPushButton;
class QTreeWidget;
class SoftProofingData;

// The page's form: its widgets, their names and texts.
class Ui_SoftProofingPreferencesWidget
{
public:
    QGroupBox* m_profileGroup = nullptr;
    QTreeWidget* m_formatList = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;

    void setupUi(QWidget* form);
};

// One row: owns its entry; column 0 shows the entry's full path.
class SoftProofingListViewItem : public QTreeWidgetItem
{
public:
    // Inserted after `after`, or at the top when `after` is null.
    SoftProofingListViewItem(QTreeWidget* list, QTreeWidgetItem* after, SoftProofingData* entry);
    ~SoftProofingListViewItem() override;

    SoftProofingData* entry() const { return m_entry.get(); }

private:
    std::unique_ptr<SoftProofingData> m_entry;
};

class SoftProofingPreferencesWidget : public QWidget, public Ui_SoftProofingPreferencesWidget
{
    Q_OBJECT

public:
    explicit SoftProofingPreferencesWidget(QWidget* parent, const char* name = nullptr,
                                           Qt::WindowFlags flags = Qt::WindowFlags());
    ~SoftProofingPreferencesWidget() override;

    void loadSettings();
    void saveSettings();
    bool changed() const { return m_changed; }

public slots:
    void addSoftProofProfile();
    void removeSoftProofProfile();
    void enableButtons();

private:
    void setListText(SoftProofingListViewItem* item);

    bool m_changed = false;
};
