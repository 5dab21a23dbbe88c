// A HUD tied to a tool-bar button: by default it opens beside its target and
// follows it; once the user drags it, it stays where it was left until the
// revert button sends it back. Whether it sits at its default place is kept
// under "HudWidget/<name>/DefaultPos".
#pragma once

#include "ui/widgets/CHudWidget.h"

class QWidgetAnimator;

class CFloatingTitleBar : public IHudTitleBar
{
    Q_OBJECT

public:
    CFloatingTitleBar(const QString& title, class CFloatingTool* tool);
    void setTitle(const QString& title) override;
    QString title() const override;

signals:
    void revertClicked();
    void pinStateToggled(bool state);

private:
    QLabel* m_label;
};

class CFloatingTool : public CHudWidget
{
    Q_OBJECT

public:
    CFloatingTool(const QString& title, const QString& name, QWidget* parent = nullptr,
                  unsigned int flags = 0);
    ~CFloatingTool() override;

    void setFloatingTarget(QWidget* target, int side);
    virtual QPoint getDefaultPosition();

    bool usesDefaultPosition() const { return m_useDefaultPosition; }
    QWidgetAnimator* animator() const { return m_animator; }

public slots:
    virtual void revertToDefaultPosition();
    virtual void moveAnimationFinished(QWidget* widget);

protected:
    IHudTitleBar* createTitleBar(const QString& title, QWidget* parent) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void writeDefaultPlace();

    QWidget* m_target = nullptr;
    QWidgetAnimator* m_animator;
    int m_side = 0;
    QPoint m_position;
    bool m_useDefaultPosition = true;
    bool m_movingByProgram = true;
};
