// The red-eye panel's content: the spot size and strength of the red-eye
// tool. Until that tool is built it is an empty panel.
#pragma once

#include <QWidget>

class RedeyeToolSetting : public QWidget
{
    Q_OBJECT

public:
    explicit RedeyeToolSetting(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

public slots:
    void updateUI(bool enable);
};
