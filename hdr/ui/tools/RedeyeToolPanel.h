// The red-eye tool's side panel: the size of the eye the next click
// corrects, kept in step with the red-eye controller both ways. The panel
// owns the controller it is given.
#pragma once

#include <QWidget>

#include <memory>

class RedEyeToolEngineController;
class Ui_RedeyeToolPanel;

class RedeyeToolPanel : public QWidget
{
    Q_OBJECT
public:
    explicit RedeyeToolPanel(QWidget* parent = nullptr);
    ~RedeyeToolPanel() override;
    RedeyeToolPanel(RedeyeToolPanel const&) = delete;
    RedeyeToolPanel& operator=(RedeyeToolPanel const&) = delete;

    // Deletes a former controller; the new one takes the panel's size.
    void setEngineController(RedEyeToolEngineController* controller);
    RedEyeToolEngineController* engineController() const;

private slots:
    // A size the controller adopted from a record: shown, not sent back.
    void setRedEyeSize(qint32 redEyeSize);

private:
    std::unique_ptr<Ui_RedeyeToolPanel> m_ui;
    RedEyeToolEngineController* m_controller = nullptr;
};
