// The sliders of the combined spin boxes: SlimSlider jumps straight to the
// pointer instead of stepping by pages; DropSlimSlider is its pop-up form,
// hidden on release; SliderDropButton pops that one up under the pointer.
#pragma once

#include <QSlider>
#include <QToolButton>

class SlimSlider : public QSlider
{
    Q_OBJECT
public:
    explicit SlimSlider(QWidget* parent = nullptr);
    ~SlimSlider() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    void jumpTo(QMouseEvent* event);
};

class DropSlimSlider : public SlimSlider
{
    Q_OBJECT
public:
    explicit DropSlimSlider(QWidget* parent = nullptr);
    ~DropSlimSlider() override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class SliderDropButton : public QToolButton
{
    Q_OBJECT
public:
    explicit SliderDropButton(QWidget* parent = nullptr);
    ~SliderDropButton() override;

    DropSlimSlider* dropSlider() const { return m_slider; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    DropSlimSlider* m_slider;
};
