// The developer window: the raw statistics ("RAW Stats") and, in profiler
// mode, the camera profiling panel ("Camera Profiling"), each a tab.
#pragma once

#include <QWidget>

class CameraProfilingWidget;
class DevelStats;
class QTabWidget;

class DeveloperWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DeveloperWidget(QWidget* parent = nullptr);

    QTabWidget* tabWidget = nullptr;
    DevelStats* stats = nullptr;
    // Null outside profiler mode.
    CameraProfilingWidget* profiling = nullptr;
};
