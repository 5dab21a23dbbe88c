// The editor of the selective colour adjustment in the tools panel: twelve
// colours (six fixed hues and six the user picks with a colour well or the
// dropper), one page of controls each. Every edit becomes the whole new text
// of the adjustment, handed to the enclosing tool form, which records it; the
// form hands the option's text back, and the controls are rebuilt from it.
#pragma once

#include "filters/color/SelectiveColorFilter.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QWidget>

#include <memory>

class CColorDropper;
class CColorWell;
class CIconButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QStackedLayout;
class QVBoxLayout;

class Ui_SelectiveColor
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBox = nullptr;
    QGridLayout* gridLayout = nullptr;
    CColorWell* btnRed = nullptr;
    CColorWell* btnYlw = nullptr;
    CColorWell* btnGrn = nullptr;
    CColorWell* btnCyn = nullptr;
    CColorWell* btnBlu = nullptr;
    CColorWell* btnMag = nullptr;
    CColorWell* btnCstm1 = nullptr;
    CColorWell* btnCstm2 = nullptr;
    CColorWell* btnCstm3 = nullptr;
    CColorWell* btnCstm4 = nullptr;
    CColorWell* btnCstm5 = nullptr;
    CColorWell* btnCstm6 = nullptr;
    QWidget* innerPanel = nullptr;
    QLineEdit* selective_color_edit = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class Ui_ColorPanel
{
public:
    QGridLayout* gridLayout = nullptr;
    QLabel* sc_hue_label = nullptr;
    QSlider* sc_hue_slider = nullptr;
    QSpinBox* sc_hue_edit = nullptr;
    QLabel* sc_sat_label = nullptr;
    QSlider* sc_sat_slider = nullptr;
    QSpinBox* sc_sat_edit = nullptr;
    QLabel* sc_lum_label = nullptr;
    QSlider* sc_lum_slider = nullptr;
    QSpinBox* sc_lum_edit = nullptr;
    QLabel* sc_range_label = nullptr;
    QSlider* sc_range_slider = nullptr;
    QSpinBox* sc_range_edit = nullptr;
    CColorWell* btnColor = nullptr;
    CIconButton* btnColorDropper = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class Ui_AdvancedColorPanel
{
public:
    QGridLayout* gridLayout = nullptr;
    QLabel* sc_dist_label = nullptr;
    QSlider* sc_dist_slider = nullptr;
    QSpinBox* sc_dist_edit = nullptr;
    QLabel* sc_satFalloff_label = nullptr;
    QSlider* sc_satFalloff_slider = nullptr;
    QSpinBox* sc_satFalloff_edit = nullptr;
    QLabel* sc_valFalloff_label = nullptr;
    QSlider* sc_valFalloff_slider = nullptr;
    QSpinBox* sc_valFalloff_edit = nullptr;
    QCheckBox* sc_showMask_check = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class CSelectiveColorWidget : public QWidget, public Ui_SelectiveColor
{
    Q_OBJECT

public:
    static constexpr int kColors = CSelectiveColorData::kBands;
    static constexpr int kFixedColors = CSelectiveColorData::kFixedBands;

    explicit CSelectiveColorWidget(QWidget* parent = nullptr);
    ~CSelectiveColorWidget() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Builds the colour pages, when they are not built yet.
    void ensurePages();
    // Sets the control's field of the shown colour back to its reset value.
    virtual void resetValue(QObject* control);

    void updateControls();
    // Writes the field of `prefix` ("sc_hue" …) of the shown colour and
    // hands the new text on; an unknown prefix changes nothing.
    void setValue(const QString& prefix, int value);
    void blockControlSignals(bool block);

    const CSelectiveColorData& data() const { return m_data; }
    int currentColor() const;
    bool showsAdvanced() const { return m_showAdvanced; }
    CColorDropper* dropper() const { return m_dropper.get(); }
    QButtonGroup* buttonGroup() const { return m_group; }
    // The page of colour `index`, and the controls on it.
    QWidget* page(int index) const;
    const Ui_ColorPanel& colorPanel(int index) const;
    const Ui_AdvancedColorPanel* advancedPanel(int index) const;

signals:
    void dataChanged(QString s);

public slots:
    void changeColor(int id);
    void setDataText(QString text);

protected slots:
    void setParam(int value);
    void setParam(bool on);
    void setParam(QString text);
    void setParam(QColor colour);
    void optionChanged(QString text);
    void runColorDropper();
    void colorDropperClosed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Page
    {
        QWidget* widget = nullptr;
        Ui_ColorPanel basic;
        std::unique_ptr<Ui_AdvancedColorPanel> advanced;
    };

    void buildPage(int index);
    void selectColor(int index);
    CColorWell* colorButton(int index) const;
    void emitData();

    CSelectiveColorData m_data;
    bool m_showAdvanced = false;
    QMap<QString, int> m_resetValues;
    std::unique_ptr<CColorDropper> m_dropper;
    QButtonGroup* m_group = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_settingsWidget = nullptr;
    QList<QObject*> m_controls;
    bool m_pagesBuilt = false;
    Page m_pages[CSelectiveColorData::kBands];
};
