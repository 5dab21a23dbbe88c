// The developer panel's content (camera profiling); empty until profiling
// is built.
#pragma once

#include <QWidget>

class DeveloperWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DeveloperWidget(QWidget* parent = nullptr);
};
