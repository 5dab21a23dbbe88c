// Compact number entry: a spin box with a drop-down slider button beside it
// and a thin slider beneath, all three showing the same value. The sliders
// keep their 0..99 range and map linearly onto the spin box's range.
#pragma once

#include <QFrame>

#include <memory>

class Ui_ComboSpinBox;
class Ui_ComboDoubleSpinBox;
class QSpinBox;
class QDoubleSpinBox;
class SlimSlider;
class DropSlimSlider;
class SliderDropButton;

class ComboSpinBox : public QFrame
{
    Q_OBJECT
public:
    explicit ComboSpinBox(QWidget* parent = nullptr);
    ~ComboSpinBox() override;

    int value() const;
    void setRange(const int& minimum, const int& maximum);
    // Lets a panel's own style sheet style the drop-down slider.
    void applyCustomizedDropSliderStyle();

    QSpinBox* spinBox() const;
    SlimSlider* bottomSlider() const;
    DropSlimSlider* dropSlider() const;
    SliderDropButton* dropButton() const;

public slots:
    void setValue(qint32 value);
    void notifySliders(int value);
    void notifySpinboxByBottomSlider(int position);
    void notifySpinboxByDropSlider(int position);

signals:
    void valueChanged(qint32 value);

private:
    void followSlider(int position);

    std::unique_ptr<Ui_ComboSpinBox> m_ui;
    bool m_following = false;
};

class ComboDoubleSpinBox : public QFrame
{
    Q_OBJECT
public:
    explicit ComboDoubleSpinBox(QWidget* parent = nullptr);
    ~ComboDoubleSpinBox() override;

    double value() const;
    void setRange(const double& minimum, const double& maximum);

    QDoubleSpinBox* spinBox() const;
    SlimSlider* bottomSlider() const;
    DropSlimSlider* dropSlider() const;
    SliderDropButton* dropButton() const;

public slots:
    void setValue(qreal value);
    void notifySliders(double value);
    void notifySpinboxByBottomSlider(int position);
    void notifySpinboxByDropSlider(int position);

signals:
    void valueChanged(qreal value);

private:
    void followSlider(int position);

    std::unique_ptr<Ui_ComboDoubleSpinBox> m_ui;
    bool m_following = false;
};
