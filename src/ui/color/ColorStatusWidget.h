// The colour strip of the status bar: the pixel readout and four toggles
// (soft proofing with its profile menu, multi-image view, lock of position
// and zoom, clipping warning). Each toggle mirrors a checkable action of the
// main window both ways; what a toggle does is the action's business.
#pragma once

#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>

class CRGBStatusWidget;
class SoftProofingMenu;

namespace Ui {

class ColorStatus
{
public:
    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);

    QHBoxLayout* horizontalLayout = nullptr;
    CRGBStatusWidget* rgbWidget = nullptr;
    QToolButton* btnSoftProof = nullptr;
    QToolButton* btnMultiView = nullptr;
    QToolButton* btnLock = nullptr;
    QToolButton* btnWarning = nullptr;
};

} // namespace Ui

class ColorStatusWidget : public QWidget, public Ui::ColorStatus
{
    Q_OBJECT

public:
    explicit ColorStatusWidget(QWidget* parent = nullptr);

    CRGBStatusWidget* rgb() const { return rgbWidget; }
    SoftProofingMenu* softProofingMenu() const { return m_softProofingMenu; }

private:
    SoftProofingMenu* m_softProofingMenu = nullptr;
};
