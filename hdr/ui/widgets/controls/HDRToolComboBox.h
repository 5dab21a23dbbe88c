// A combo box whose list can open above the box instead of below it (the
// crop tool's bottom bar near the lower edge of the scene).
#pragma once

#include <QComboBox>

class HDRToolComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit HDRToolComboBox(QWidget* parent = nullptr);
    ~HDRToolComboBox() override;

    void showPopup() override;

    // Written directly by the owner.
    bool popupAbove = false;
};
