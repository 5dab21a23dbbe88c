// The "Performance" page of the preferences: the cpu and io worker counts
// and the batch items in flight. The task manager and the batch engine read
// them at start-up, so a change applies after a restart. A count equal to
// the machine's default is stored as 0 ("use the default"), except the batch
// count, which is always stored as its number.
#pragma once

#include <QWidget>

class CIconButton;
class QPushButton;
class QSpinBox;

// The page's form: its widgets, their names and texts.
class Ui_PerformancePreferencesWidget
{
public:
    QSpinBox* cpu_spinbox = nullptr;
    QSpinBox* io_spinbox = nullptr;
    QSpinBox* batch_spinbox = nullptr;
    CIconButton* btnResetCPU = nullptr;
    CIconButton* btnResetIO = nullptr;
    CIconButton* btnResetBatch = nullptr;
    QPushButton* btnResetAll = nullptr;

    void setupUi(QWidget* form);
};

class PerformancePreferencesWidget : public QWidget, public Ui_PerformancePreferencesWidget
{
    Q_OBJECT

public:
    // The limits follow the machine's ideal thread count (0: the processor's).
    explicit PerformancePreferencesWidget(QWidget* parent, int idealThreads = 0);
    ~PerformancePreferencesWidget() override;

    void loadSettings();
    void saveSettings();

public slots:
    void on_btnResetCPU_clicked();
    void on_btnResetIO_clicked();
    void on_btnResetBatch_clicked();
    void on_btnResetAll_clicked();

private:
    int m_defaultCpu;
    int m_defaultIo;
    int m_defaultBatch;
};
