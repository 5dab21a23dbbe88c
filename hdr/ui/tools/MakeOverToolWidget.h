// The makeover tools' side panel: five toggle buttons choose the brush, one
// always checked; the strength and brush size boxes show the chosen brush's
// values, which the makeover controller keeps per brush, and pass changes on
// to it. The chosen brush's one-line help goes to the status line. The panel
// owns the controller it is given.
#pragma once

#include "ui/tools/MakeoverToolsEngineController.h"

#include <QString>
#include <QWidget>

#include <memory>

class QPushButton;
class Ui_MakeOverToolWidget;

class MakeOverToolWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MakeOverToolWidget(QWidget* parent = nullptr);
    ~MakeOverToolWidget() override;
    MakeOverToolWidget(MakeOverToolWidget const&) = delete;
    MakeOverToolWidget& operator=(MakeOverToolWidget const&) = delete;

    // Deletes a former controller, then shows the new one's current brush.
    void setEngineController(MakeoverToolsEngineController* controller);
    MakeoverToolsEngineController* engineController() const;

signals:
    void currentStatusTipChanged(QString const& tip);

private slots:
    void updateCurrent();
    void onFixerPushButtonToggled(bool checked);
    void onToothPushButtonToggled(bool checked);
    void onDropPushButtonToggled(bool checked);
    void onSuntanPushButtonToggled(bool checked);
    void onThinifyPushButtonToggled(bool checked);

private:
    void toolToggled(QPushButton* button, MakeoverToolsEngineController::SupportTools tool, bool checked);

    std::unique_ptr<Ui_MakeOverToolWidget> m_ui;
    QPushButton* m_current;
    MakeoverToolsEngineController* m_controller = nullptr;
};
