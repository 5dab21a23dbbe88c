// The colour identity tool's readout: a frameless tool window with the
// colour under the pointer as a swatch and as R, G and B values.
#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

class Ui_ColorIdentityWidget;

class ColorIdentityWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ColorIdentityWidget(QWidget* parent = nullptr);
    ~ColorIdentityWidget() override;

    // Places the window just below and right of `screenPoint`, or left of
    // and above it where the screen's available area ends.
    void setPosition(QPoint const& screenPoint);
    void setCurrentColor(QColor const& color);
    void setOriginalColor(QColor const& color);

    Ui_ColorIdentityWidget* ui() const { return m_ui; }

private:
    Ui_ColorIdentityWidget* m_ui;
};
