#include "ui/color/CSelectiveColorWidget.h"

#include "color/ColorMath.h"
#include "core/state/Globals.h"
#include "ui/color/CColorDropper.h"
#include "ui/widgets/CColorWell.h"
#include "ui/widgets/CIconButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include <cmath>

namespace {

const char* const kShowAdvancedKey = "/Preferences/SelectiveColorWidget/showAdvancedControls";

QString selectiveText(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

QSlider* colorSlider(QWidget* form, const char* name, int low, int high)
{
    auto* slider = new QSlider(Qt::Horizontal, form);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(low, high);
    return slider;
}

QSpinBox* colorSpin(QWidget* form, const char* name, int low, int high, bool buttons)
{
    auto* spin = new QSpinBox(form);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(low, high);
    spin->setFixedSize(48, 20);
    if (!buttons)
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return spin;
}

QLabel* colorLabel(QWidget* form, const char* name)
{
    auto* label = new QLabel(form);
    label->setObjectName(QLatin1String(name));
    return label;
}

CColorWell* colorWell(QWidget* form, const char* name, QColor colour, QSize minimum)
{
    auto* well = new CColorWell(form);
    well->setObjectName(QLatin1String(name));
    well->setMinimumSize(minimum);
    well->setColor(colour);
    return well;
}

void wellHelp(CColorWell* well, const char* context)
{
    well->setToolTip(selectiveText(context, "Color Well. Select an adjustment color."));
    well->setWhatsThis(selectiveText(context, "The Color Well lets you choose an adjustment color."));
}

// The option prefix of a control: its object name without the last "_"
// part ("sc_hue_slider" gives "sc_hue").
QString controlPrefix(const QObject* control)
{
    const QString name = control ? control->objectName() : QString();
    const int cut = name.lastIndexOf(QLatin1Char('_'));
    return cut < 0 ? QString() : name.left(cut);
}

double hueOf(const QColor& colour)
{
    double h = 0, s = 0, v = 0;
    RGBtoHSV(colour.red() / 255.0, colour.green() / 255.0, colour.blue() / 255.0, &h, &s, &v);
    return h;
}

// A style sheet set again, even the same one, restyles the widget: only a
// change is written.
void setChangedStyle(QSpinBox* spin, bool changed)
{
    const QString sheet = changed ? QStringLiteral("color:#FFFFFF") : QString();
    if (spin->styleSheet() != sheet)
        spin->setStyleSheet(sheet);
}

} // namespace

void Ui_SelectiveColor::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("SelectiveColor"));
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    groupBox = new QGroupBox(form);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    gridLayout = new QGridLayout(groupBox);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(4);
    gridLayout->setContentsMargins(4, 4, 4, 4);
    struct Well
    {
        CColorWell** slot;
        const char* name;
        QColor colour;
    };
    const Well wells[12] = {
        {&btnRed, "btnRed", QColor(215, 0, 8)},        {&btnYlw, "btnYlw", QColor(217, 219, 11)},
        {&btnGrn, "btnGrn", QColor(25, 222, 7)},       {&btnCyn, "btnCyn", QColor(24, 207, 205)},
        {&btnBlu, "btnBlu", QColor(0, 0, 204)},        {&btnMag, "btnMag", QColor(202, 0, 205)},
        {&btnCstm1, "btnCstm1", QColor(255, 255, 255)}, {&btnCstm2, "btnCstm2", QColor(255, 255, 255)},
        {&btnCstm3, "btnCstm3", QColor(255, 255, 255)}, {&btnCstm4, "btnCstm4", QColor(255, 255, 255)},
        {&btnCstm5, "btnCstm5", QColor(255, 255, 255)}, {&btnCstm6, "btnCstm6", QColor(255, 255, 255)},
    };
    for (int i = 0; i < 12; ++i) {
        CColorWell* well = colorWell(groupBox, wells[i].name, wells[i].colour, QSize(10, 10));
        well->setCheckable(true);
        *wells[i].slot = well;
        gridLayout->addWidget(well, i / 6, 1 + i % 6);
    }
    innerPanel = new QWidget(groupBox);
    innerPanel->setObjectName(QStringLiteral("innerPanel"));
    gridLayout->addWidget(innerPanel, 2, 0, 1, 8);
    verticalLayout->addWidget(groupBox);
    selective_color_edit = new QLineEdit(form);
    selective_color_edit->setObjectName(QStringLiteral("selective_color_edit"));
    verticalLayout->addWidget(selective_color_edit);
    retranslateUi(form);
}

void Ui_SelectiveColor::retranslateUi(QWidget* form)
{
    form->setWindowTitle(selectiveText("SelectiveColor", "Form"));
    for (CColorWell* well : {btnRed, btnYlw, btnGrn, btnCyn, btnBlu, btnMag, btnCstm1, btnCstm2, btnCstm3, btnCstm4,
                             btnCstm5, btnCstm6})
        wellHelp(well, "SelectiveColor");
}

void Ui_ColorPanel::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("ColorPanel"));
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(4);
    btnColor = colorWell(form, "btnColor", QColor(255, 255, 255), QSize(19, 19));
    btnColorDropper = new CIconButton(form);
    btnColorDropper->setObjectName(QStringLiteral("btnColorDropper"));
    btnColorDropper->setMaximumSize(19, 19);
    btnColorDropper->setIconSize(QSize(19, 19));
    btnColorDropper->setText(QString());
    btnColorDropper->setFocusPolicy(Qt::NoFocus);
    auto* wellRow = new QHBoxLayout;
    wellRow->addStretch(1);
    wellRow->addWidget(btnColor);
    wellRow->addWidget(btnColorDropper);
    gridLayout->addLayout(wellRow, 0, 0, 1, 3);
    struct Row
    {
        QLabel** label;
        QSlider** slider;
        QSpinBox** spin;
        const char* labelName;
        const char* sliderName;
        const char* spinName;
        int low, high;
    };
    const Row rows[4] = {
        {&sc_hue_label, &sc_hue_slider, &sc_hue_edit, "sc_hue_label", "sc_hue_slider", "sc_hue_edit", -180, 180},
        {&sc_sat_label, &sc_sat_slider, &sc_sat_edit, "sc_sat_label", "sc_sat_slider", "sc_sat_edit", -100, 100},
        {&sc_lum_label, &sc_lum_slider, &sc_lum_edit, "sc_lum_label", "sc_lum_slider", "sc_lum_edit", -100, 100},
        {&sc_range_label, &sc_range_slider, &sc_range_edit, "sc_range_label", "sc_range_slider", "sc_range_edit", 0, 120},
    };
    for (int i = 0; i < 4; ++i) {
        *rows[i].label = colorLabel(form, rows[i].labelName);
        *rows[i].slider = colorSlider(form, rows[i].sliderName, rows[i].low, rows[i].high);
        *rows[i].spin = colorSpin(form, rows[i].spinName, rows[i].low, rows[i].high, false);
        gridLayout->addWidget(*rows[i].label, 1 + i, 0);
        gridLayout->addWidget(*rows[i].slider, 1 + i, 1);
        gridLayout->addWidget(*rows[i].spin, 1 + i, 2);
    }
    retranslateUi(form);
}

void Ui_ColorPanel::retranslateUi(QWidget* form)
{
    form->setWindowTitle(selectiveText("ColorPanel", "Form"));
    sc_hue_label->setText(selectiveText("ColorPanel", "Hue"));
    sc_sat_label->setText(selectiveText("ColorPanel", "Saturation"));
    sc_lum_label->setText(selectiveText("ColorPanel", "Luminance"));
    sc_range_label->setText(selectiveText("ColorPanel", "Range"));
    wellHelp(btnColor, "ColorPanel");
}

void Ui_AdvancedColorPanel::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("AdvancedColorPanel"));
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(4);
    sc_dist_label = colorLabel(form, "sc_dist_label");
    sc_dist_slider = colorSlider(form, "sc_dist_slider", 0, 180);
    sc_dist_edit = colorSpin(form, "sc_dist_edit", 0, 180, true);
    sc_satFalloff_label = colorLabel(form, "sc_satFalloff_label");
    sc_satFalloff_slider = colorSlider(form, "sc_satFalloff_slider", 0, 100);
    sc_satFalloff_edit = colorSpin(form, "sc_satFalloff_edit", 0, 100, true);
    sc_valFalloff_label = colorLabel(form, "sc_valFalloff_label");
    sc_valFalloff_slider = colorSlider(form, "sc_valFalloff_slider", 0, 100);
    sc_valFalloff_edit = colorSpin(form, "sc_valFalloff_edit", 0, 100, true);
    sc_showMask_check = new QCheckBox(form);
    sc_showMask_check->setObjectName(QStringLiteral("sc_showMask_check"));
    const std::tuple<QLabel*, QSlider*, QSpinBox*> rows[3] = {
        {sc_dist_label, sc_dist_slider, sc_dist_edit},
        {sc_satFalloff_label, sc_satFalloff_slider, sc_satFalloff_edit},
        {sc_valFalloff_label, sc_valFalloff_slider, sc_valFalloff_edit},
    };
    for (int i = 0; i < 3; ++i) {
        gridLayout->addWidget(std::get<0>(rows[i]), i, 0);
        gridLayout->addWidget(std::get<1>(rows[i]), i, 1);
        gridLayout->addWidget(std::get<2>(rows[i]), i, 2);
    }
    gridLayout->addWidget(sc_showMask_check, 3, 0, 1, 3);
    retranslateUi(form);
}

void Ui_AdvancedColorPanel::retranslateUi(QWidget* form)
{
    form->setWindowTitle(selectiveText("AdvancedColorPanel", "Form"));
    sc_dist_label->setText(selectiveText("AdvancedColorPanel", "Distance"));
    sc_satFalloff_label->setText(selectiveText("AdvancedColorPanel", "Sat. Falloff"));
    sc_valFalloff_label->setText(selectiveText("AdvancedColorPanel", "Val. Falloff"));
    sc_showMask_check->setText(selectiveText("AdvancedColorPanel", "Show Mask"));
}

CSelectiveColorWidget::CSelectiveColorWidget(QWidget* parent) : QWidget(parent)
{
    if (globals)
        m_showAdvanced = globals->settings.value(QLatin1String(kShowAdvancedKey), false).toBool();
    m_dropper = std::make_unique<CColorDropper>();
    m_group = new QButtonGroup(this);
    if (parent && parent->inherits("SettingsWidget"))
        m_settingsWidget = parent;
    else
        qDebug("CSelectiveColorWidget error getting SettingsWidget.");

    setupUi(this);
    setObjectName(QStringLiteral("selective_color_widget"));
    m_resetValues = {{QStringLiteral("sc_hue"), 0},        {QStringLiteral("sc_sat"), 0},
                     {QStringLiteral("sc_lum"), 0},        {QStringLiteral("sc_range"), 20},
                     {QStringLiteral("sc_dist"), 30},      {QStringLiteral("sc_satFalloff"), 50},
                     {QStringLiteral("sc_valFalloff"), 15}};
    m_group->setExclusive(true);
    for (int i = 0; i < kColors; ++i)
        m_group->addButton(colorButton(i), i);
    btnRed->setChecked(true);
    connect(m_group, &QButtonGroup::idClicked, this, &CSelectiveColorWidget::changeColor);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_stack = new QStackedLayout(innerPanel);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_controls << m_group << m_dropper.get();
    connect(m_dropper.get(), &CColorDropper::closed, this, &CSelectiveColorWidget::colorDropperClosed);

    updateControls();

    if (m_settingsWidget) {
        connect(selective_color_edit, SIGNAL(textChanged(QString)), m_settingsWidget, SLOT(setOption(QString)));
        connect(this, SIGNAL(dataChanged(QString)), m_settingsWidget, SLOT(setOption(QString)));
    }
    selective_color_edit->hide();
}

void CSelectiveColorWidget::ensurePages()
{
    // The twelve pages are most of the panel; a tools panel whose Color tab
    // is never opened need not build them.
    if (m_pagesBuilt)
        return;
    m_pagesBuilt = true;
    for (int i = 0; i < kColors; ++i)
        buildPage(i);
    m_stack->setCurrentIndex(std::max(0, m_group->checkedId()));
    for (QLabel* label : findChildren<QLabel*>())
        label->installEventFilter(this);
    for (QSlider* slider : findChildren<QSlider*>())
        slider->installEventFilter(this);
    updateControls();
}

void CSelectiveColorWidget::showEvent(QShowEvent* event)
{
    ensurePages();
    QWidget::showEvent(event);
}

CSelectiveColorWidget::~CSelectiveColorWidget() = default;

CColorWell* CSelectiveColorWidget::colorButton(int index) const
{
    CColorWell* const buttons[kColors] = {btnRed,   btnYlw,   btnGrn,   btnCyn,   btnBlu,   btnMag,
                                          btnCstm1, btnCstm2, btnCstm3, btnCstm4, btnCstm5, btnCstm6};
    return index >= 0 && index < kColors ? buttons[index] : nullptr;
}

void CSelectiveColorWidget::buildPage(int index)
{
    Page& page = m_pages[index];
    page.widget = new QWidget(innerPanel);
    auto* column = new QVBoxLayout(page.widget);
    column->setContentsMargins(0, 0, 0, 0);
    auto* basic = new QWidget(page.widget);
    page.basic.setupUi(basic);
    column->addWidget(basic);
    if (m_showAdvanced) {
        auto* line = new QFrame(page.widget);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        column->addWidget(line);
        auto* advanced = new QWidget(page.widget);
        page.advanced = std::make_unique<Ui_AdvancedColorPanel>();
        page.advanced->setupUi(advanced);
        column->addWidget(advanced);
    }
    m_stack->addWidget(page.widget);

    const Ui_ColorPanel& ui = page.basic;
    const QString images = (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images");
    ui.btnColorDropper->setIcon(QIcon(images + QStringLiteral("/colorDropper.svg")));
    if (index < kFixedColors) {
        ui.btnColor->hide();
        ui.btnColorDropper->hide();
    }

    for (QSlider* slider : {ui.sc_hue_slider, ui.sc_sat_slider, ui.sc_lum_slider, ui.sc_range_slider})
        connect(slider, &QSlider::valueChanged, this, qOverload<int>(&CSelectiveColorWidget::setParam));
    for (QSpinBox* spin : {ui.sc_hue_edit, ui.sc_sat_edit, ui.sc_lum_edit, ui.sc_range_edit})
        connect(spin, &QSpinBox::textChanged, this, qOverload<QString>(&CSelectiveColorWidget::setParam));
    connect(ui.btnColor, &CColorWell::colorChanged, this, qOverload<QColor>(&CSelectiveColorWidget::setParam));
    connect(ui.btnColorDropper, &QAbstractButton::clicked, this, &CSelectiveColorWidget::runColorDropper);
    m_controls << ui.sc_hue_slider << ui.sc_sat_slider << ui.sc_lum_slider << ui.sc_range_slider << ui.sc_hue_edit
               << ui.sc_sat_edit << ui.sc_lum_edit << ui.sc_range_edit << ui.btnColor << ui.btnColorDropper;
    if (const Ui_AdvancedColorPanel* adv = page.advanced.get()) {
        for (QSlider* slider : {adv->sc_dist_slider, adv->sc_satFalloff_slider, adv->sc_valFalloff_slider})
            connect(slider, &QSlider::valueChanged, this, qOverload<int>(&CSelectiveColorWidget::setParam));
        connect(adv->sc_showMask_check, &QCheckBox::toggled, this, qOverload<bool>(&CSelectiveColorWidget::setParam));
        for (QSpinBox* spin : {adv->sc_dist_edit, adv->sc_satFalloff_edit, adv->sc_valFalloff_edit})
            connect(spin, &QSpinBox::textChanged, this, qOverload<QString>(&CSelectiveColorWidget::setParam));
        m_controls << adv->sc_dist_slider << adv->sc_satFalloff_slider << adv->sc_valFalloff_slider
                   << adv->sc_showMask_check << adv->sc_dist_edit << adv->sc_satFalloff_edit << adv->sc_valFalloff_edit;
    }
}

QWidget* CSelectiveColorWidget::page(int index) const
{
    const_cast<CSelectiveColorWidget*>(this)->ensurePages();
    return index >= 0 && index < kColors ? m_pages[index].widget : nullptr;
}

const Ui_ColorPanel& CSelectiveColorWidget::colorPanel(int index) const
{
    const_cast<CSelectiveColorWidget*>(this)->ensurePages();
    return m_pages[index].basic;
}

const Ui_AdvancedColorPanel* CSelectiveColorWidget::advancedPanel(int index) const
{
    const_cast<CSelectiveColorWidget*>(this)->ensurePages();
    return index >= 0 && index < kColors ? m_pages[index].advanced.get() : nullptr;
}

int CSelectiveColorWidget::currentColor() const
{
    return m_pagesBuilt ? m_stack->currentIndex() : std::max(0, m_group->checkedId());
}

void CSelectiveColorWidget::changeColor(int id)
{
    if (id < 0 || id >= kColors)
        return;
    ensurePages();
    m_stack->setCurrentIndex(id);
}

void CSelectiveColorWidget::selectColor(int index)
{
    colorButton(index)->setChecked(true);
    changeColor(index);
}

void CSelectiveColorWidget::setDataText(QString text)
{
    m_data.setData(text);
    updateControls();
}

void CSelectiveColorWidget::optionChanged(QString text)
{
    if (sender() == this)
        return;
    setDataText(text);
}

void CSelectiveColorWidget::emitData()
{
    emit dataChanged(m_data.data());
}

void CSelectiveColorWidget::setValue(const QString& prefix, int value)
{
    const int index = currentColor();
    if (index < 0 || index >= kColors)
        return;
    CSelectiveColorData::Band& band = m_data.bands[index];
    if (prefix == QLatin1String("sc_hue"))
        band.hue = value;
    else if (prefix == QLatin1String("sc_sat"))
        band.sat = value;
    else if (prefix == QLatin1String("sc_lum"))
        band.lum = value;
    else if (prefix == QLatin1String("sc_range"))
        band.window = value;
    else if (prefix == QLatin1String("sc_dist"))
        band.dist = std::max(value, 1);
    else if (prefix == QLatin1String("sc_satFalloff"))
        band.satFalloff = value * 0.01;
    else if (prefix == QLatin1String("sc_valFalloff"))
        band.valFalloff = value * 0.01;
    else
        return;
    emitData();
}

void CSelectiveColorWidget::setParam(int value)
{
    setValue(controlPrefix(sender()), value);
}

void CSelectiveColorWidget::setParam(QString text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (ok)
        setValue(controlPrefix(sender()), value);
}

void CSelectiveColorWidget::setParam(bool on)
{
    const int index = currentColor();
    if (index < 0 || index >= kColors)
        return;
    m_data.bands[index].showMask = on;
    emitData();
}

void CSelectiveColorWidget::setParam(QColor colour)
{
    if (!colour.isValid())
        return;
    const int known = m_data.indexForHue(hueOf(colour));
    if (known >= 0) {
        selectColor(known);
        return;
    }
    const int current = currentColor();
    if (current < kFixedColors || current >= kColors)
        return;
    int target = current;
    if (m_data.bands[current].deg == 0.0) {
        for (int k = kFixedColors; k < kColors; ++k)
            if (m_data.bands[k].deg == 0.0) {
                target = k;
                break;
            }
    }
    m_data.setColor(target, colour);
    if (target != current)
        selectColor(target);
    // The new colour shows at once; the form's text brings the rest.
    updateControls();
    emitData();
}

void CSelectiveColorWidget::runColorDropper()
{
    m_dropper->show();
}

void CSelectiveColorWidget::colorDropperClosed()
{
    const QColor picked = m_dropper->pickedColor();
    if (picked.isValid())
        setParam(picked);
}

void CSelectiveColorWidget::blockControlSignals(bool block)
{
    for (QObject* control : qAsConst(m_controls))
        control->blockSignals(block);
}

void CSelectiveColorWidget::updateControls()
{
    blockControlSignals(true);
    for (int i = 0; i < kColors; ++i) {
        const CSelectiveColorData::Band& b = m_data.bands[i];
        const bool changed = std::isnan(b.deg) || b.hue != 0 || b.sat != 0 || b.lum != 0 || b.window != 20
                             || b.dist != 30 || b.satFalloff != 0.5 || b.valFalloff != 0.15 || b.red != 255
                             || b.grn != 255 || b.blu != 255;
        colorButton(i)->setWindowModified(changed || b.showMask);
        colorButton(i)->update();
        if (i >= kFixedColors)
            colorButton(i)->setColor(QColor(b.red, b.grn, b.blu));
        if (!m_pagesBuilt)
            continue;

        const Ui_ColorPanel& ui = m_pages[i].basic;
        const bool enabled = i < kFixedColors || b.deg != 0.0;
        for (QWidget* control : std::initializer_list<QWidget*>{ui.sc_hue_slider, ui.sc_sat_slider, ui.sc_lum_slider,
                                                                ui.sc_range_slider, ui.sc_hue_edit, ui.sc_sat_edit,
                                                                ui.sc_lum_edit, ui.sc_range_edit, ui.sc_hue_label,
                                                                ui.sc_sat_label, ui.sc_lum_label, ui.sc_range_label})
            control->setEnabled(enabled);
        const std::tuple<QSlider*, QSpinBox*, double> fields[4] = {{ui.sc_hue_slider, ui.sc_hue_edit, b.hue},
                                                                   {ui.sc_sat_slider, ui.sc_sat_edit, b.sat},
                                                                   {ui.sc_lum_slider, ui.sc_lum_edit, b.lum},
                                                                   {ui.sc_range_slider, ui.sc_range_edit, b.window}};
        for (const auto& [slider, spin, value] : fields) {
            slider->setValue(int(value));
            spin->setValue(int(value));
        }
        setChangedStyle(ui.sc_hue_edit, b.hue != 0);
        setChangedStyle(ui.sc_sat_edit, b.sat != 0);
        setChangedStyle(ui.sc_lum_edit, b.lum != 0);
        setChangedStyle(ui.sc_range_edit, b.window != 20);
        const QColor colour(b.red, b.grn, b.blu);
        ui.btnColor->setColor(colour);

        if (const Ui_AdvancedColorPanel* adv = m_pages[i].advanced.get()) {
            for (QWidget* control : std::initializer_list<QWidget*>{
                     adv->sc_dist_slider, adv->sc_dist_edit, adv->sc_satFalloff_slider, adv->sc_satFalloff_edit,
                     adv->sc_valFalloff_slider, adv->sc_valFalloff_edit, adv->sc_showMask_check, adv->sc_dist_label,
                     adv->sc_satFalloff_label, adv->sc_valFalloff_label})
                control->setEnabled(enabled);
            adv->sc_dist_slider->setValue(int(b.dist));
            adv->sc_dist_edit->setValue(int(b.dist));
            adv->sc_satFalloff_slider->setValue(int(b.satFalloff * 100));
            adv->sc_satFalloff_edit->setValue(int(b.satFalloff * 100));
            adv->sc_valFalloff_slider->setValue(int(b.valFalloff * 100));
            adv->sc_valFalloff_edit->setValue(int(b.valFalloff * 100));
            adv->sc_showMask_check->setChecked(b.showMask);
        }
    }
    blockControlSignals(false);
}

void CSelectiveColorWidget::resetValue(QObject* control)
{
    const QString prefix = controlPrefix(control);
    const auto found = m_resetValues.constFind(prefix);
    if (found != m_resetValues.constEnd())
        setValue(prefix, found.value());
}

bool CSelectiveColorWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    if (auto* label = qobject_cast<QLabel*>(watched)) {
        if (!label->isEnabled())
            return false;
        resetValue(label);
        return true;
    }
    if (auto* slider = qobject_cast<QSlider*>(watched)) {
        if (!slider->isEnabled())
            return false;
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.singleStep = slider->singleStep();
        option.pageStep = slider->pageStep();
        option.upsideDown = slider->invertedAppearance();
        option.tickPosition = slider->tickPosition();
        option.tickInterval = slider->tickInterval();
        option.subControls = QStyle::SC_All;
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        if (!handle.contains(static_cast<QMouseEvent*>(event)->pos()))
            return false;
        resetValue(slider);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
