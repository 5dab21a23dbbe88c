// A panel painted with a dark vertical gradient (the step windows' docks).
#pragma once

#include <QWidget>

class ShadowWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ShadowWidget(QWidget* parent = nullptr);
    ~ShadowWidget() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
