// The "Color Management" page of the preferences: the monitor profile (the
// system's, or a file the user picks) and the input profiles assumed for JPEG
// and TIFF files without an embedded one. Picked profiles are checked before
// they are taken; values are stored through the global state's setters when
// the dialog saves.
#pragma once

#include "core/base/BString.h"

#include <QWidget>

class CIconButton;
class QCheckBox;
class QLabel;
class QPushButton;

// The page's form: its widgets, their names and texts.
class Ui_ColorPreferencesWidget
{
public:
    QCheckBox* chkSystemDefault = nullptr;
    QLabel* m_profileEdit = nullptr;
    CIconButton* m_selectButton = nullptr;
    QPushButton* m_resetButton = nullptr;
    QLabel* m_defaultJPEGProfileEdit = nullptr;
    CIconButton* m_selectJPEGProfile = nullptr;
    QPushButton* m_btnResetJPEG = nullptr;
    QLabel* m_defaultTIFFProfileEdit = nullptr;
    CIconButton* m_selectTIFFProfile = nullptr;
    QPushButton* m_btnResetTIFF = nullptr;

    void setupUi(QWidget* form);
};

class ColorPreferencesWidget : public QWidget, public Ui_ColorPreferencesWidget
{
    Q_OBJECT

public:
    explicit ColorPreferencesWidget(QWidget* parent, const char* name = nullptr,
                                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~ColorPreferencesWidget() override;

    void loadSettings();
    void saveSettings();
    // The monitor-profile controls are enabled exactly without System Default.
    void updateUi();

    // The monitor profile the page will store.
    QString pendingProfile() const { return m_pendingProfile.toQString(); }
    // The system's monitor profile at this moment.
    static QString systemProfile();

public slots:
    virtual void resetProfile();
    virtual void resetJpegProfile();
    virtual void resetTiffProfile();
    virtual void selectProfile();
    virtual void selectJPEGProfile();
    virtual void selectTIFFProfile();
    void on_chkSystemDefault_toggled(bool on);

private:
    void selectInputProfile(const QString& caption, QLabel* label, void (ColorPreferencesWidget::*reset)());

    BString m_pendingProfile;
    bool m_useSystemProfile = true;
};
