// A push button that drops down one tool widget and lightens its own
// background while the drop-down is open.
#pragma once

#include <QPalette>
#include <QPushButton>

class QMenu;
class QWidgetAction;

class ToolPopButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ToolPopButton(QWidget* parent = nullptr);
    ~ToolPopButton() override;

    // Makes `tool` the drop-down's content (once per button); the button
    // then owns it.
    void addToolWidget(QWidget* tool);
    void hideMenu();

public slots:
    void setBackground();
    void restoreBackground();

signals:
    void aboutshowMenu();

private:
    QPalette m_savedPalette;
    QWidgetAction* m_action = nullptr;
    QMenu* m_menu = nullptr;
};
