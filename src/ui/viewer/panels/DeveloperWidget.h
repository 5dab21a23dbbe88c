// The developer window: the raw statistics ("RAW Stats") and, in profiler
// mode, the camera profiling panel ("Camera Profiling"), each a tab.
#pragma once

#include <QWidget>

class CameraProfilingWidget;
class DevelStats;
class QTabWidget;
class QVBoxLayout;

// The form "DeveloperWidget".
class Ui_DeveloperWidget
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QTabWidget* tabWidget = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class DeveloperWidget : public QWidget, public Ui_DeveloperWidget
{
    Q_OBJECT

public:
    explicit DeveloperWidget(QWidget* parent = nullptr);

    DevelStats* stats = nullptr;
    // Null outside profiler mode.
    CameraProfilingWidget* profiling = nullptr;
};
