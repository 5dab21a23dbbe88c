// A label that reports double clicks.
#pragma once

#include <QLabel>

class BLabel : public QLabel
{
    Q_OBJECT

public:
    explicit BLabel(QWidget* parent = nullptr) : QLabel(parent) {}

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
