#include "ui/regions/BrushContextView.h"

#include "core/state/Globals.h"
#include "regions/BrushRegion.h"
#include "settings/SettingsLayer.h"
#include "ui/regions/CRegionManager.h"
#include "ui/viewer/scene/MultiImageView.h"
#include "ui/frame/UberWindow.h"

#include <QButtonGroup>
#include <QIcon>

#include <algorithm>
#include <cmath>
#include <memory>

namespace brushcontrols {

QButtonGroup* groupModes(Ui::BrushPopup& form, QObject* owner)
{
    const QString folder = (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images/");
    form.btnBrushAdd->setIcon(QIcon(folder + QStringLiteral("region-brush-add.svg")));
    form.btnBrushErase->setIcon(QIcon(folder + QStringLiteral("region-eraser.svg")));
    auto* modes = new QButtonGroup(owner);
    modes->setExclusive(true);
    modes->addButton(form.btnBrushAdd, CBrushStroke::eNormal);
    modes->addButton(form.btnBrushErase, CBrushStroke::eEraser);
    return modes;
}

int sentValue(QObject* sender, QSlider* slider, QLineEdit* field)
{
    if (sender == slider) {
        field->setText(QString::number(slider->value()));
        return slider->value();
    }
    if (sender != field)
        return -1;
    bool ok = false;
    int value = field->text().toInt(&ok);
    if (!ok)
        value = 0;
    value = std::clamp(value, slider->minimum(), slider->maximum());
    // One typed value is one change: the slider follows without its own.
    const bool blocked = slider->blockSignals(true);
    slider->setValue(value);
    slider->blockSignals(blocked);
    return value;
}

void show(Ui::BrushPopup& form, QButtonGroup* modes, const CBrushRegion& brush, bool withBlending)
{
    form.sldrSize->setValue(brush.brushSize());
    form.txtSize->setText(QString::number(brush.brushSize()));
    const double percent = brush.intensity() * 100;
    form.sldrIntensity->setValue(int(std::lround(percent)));
    form.txtIntensity->setText(QString::number(percent, 'g', 6));
    form.clrBrush->setColor(brush.brushColor());
    form.chkStrokes->setChecked(brush.doesShowStrokes());
    if (QAbstractButton* mode = modes->button(int(brush.paintMode())))
        mode->setChecked(true);
    if (withBlending)
        form.comboBlend->setCurrentIndex(int(brush.blendMode()));
}

} // namespace brushcontrols

BrushContextView::BrushContextView(QWidget* parent, bool inPanel) : ILayerContextView(parent)
{
    setupUi(formHost(inPanel));
    m_modes = brushcontrols::groupModes(*this, this);
    connect(sldrSize, &QSlider::valueChanged, this, &BrushContextView::sizeAction);
    connect(txtSize, &QLineEdit::editingFinished, this, &BrushContextView::sizeAction);
    connect(sldrIntensity, &QSlider::valueChanged, this, &BrushContextView::intensityAction);
    connect(txtIntensity, &QLineEdit::editingFinished, this, &BrushContextView::intensityAction);
    connect(chkStrokes, &QCheckBox::toggled, this, &BrushContextView::showStrokes);
    connect(clrBrush, &CColorWell::colorChanged, this, &BrushContextView::setBrushColor);
    connect(m_modes, &QButtonGroup::idClicked, this, &BrushContextView::setBrushMode);
    connect(comboBlend, qOverload<int>(&QComboBox::currentIndexChanged), this, &BrushContextView::blendingChanged);
}

BrushContextView::~BrushContextView()
{
    blockControlSignals(true);
}

void BrushContextView::update(ILayer* item)
{
    auto* brush = ownKind<CBrushRegion>(item);
    if (!brush)
        return;
    lblBlend->show();
    comboBlend->show();
    if (!rememberRegion(brush))
        return;
    blockControlSignals(true);
    brushcontrols::show(*this, m_modes, *brush, true);
    blockControlSignals(false);
}

void BrushContextView::blockControlSignals(bool bBlock)
{
    for (QObject* control :
         {static_cast<QObject*>(sldrSize), static_cast<QObject*>(txtSize), static_cast<QObject*>(sldrIntensity),
          static_cast<QObject*>(txtIntensity), static_cast<QObject*>(clrBrush), static_cast<QObject*>(chkStrokes),
          static_cast<QObject*>(m_modes), static_cast<QObject*>(comboBlend)})
        control->blockSignals(bBlock);
}

CBrushRegion* BrushContextView::shownBrush(SettingsLayer** layer) const
{
    return dynamic_cast<CBrushRegion*>(shownRegion(layer));
}

void BrushContextView::sizeAction()
{
    CBrushRegion* brush = shownBrush();
    const int value = brushcontrols::sentValue(sender(), sldrSize, txtSize);
    if (brush && value >= 0)
        brush->setBrushSize(value);
}

void BrushContextView::intensityAction()
{
    CBrushRegion* brush = shownBrush();
    const int value = brushcontrols::sentValue(sender(), sldrIntensity, txtIntensity);
    if (brush && value >= 0)
        brush->setIntensity(value * 0.01);
}

void BrushContextView::showStrokes(bool b)
{
    CBrushRegion* brush = shownBrush();
    if (!brush)
        return;
    brush->setShowStrokes(b);
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    if (auto* view = top ? top->multiImageView() : nullptr)
        view->guiSettingsChanged();
}

void BrushContextView::setBrushColor(QColor clr)
{
    if (CBrushRegion* brush = shownBrush())
        brush->setBrushColor(clr);
}

void BrushContextView::setBrushMode(int n)
{
    if (CBrushRegion* brush = shownBrush())
        brush->setPaintMode(CBrushStroke::PaintMode(n));
}

void BrushContextView::blendingChanged(int n)
{
    SettingsLayer* layer = nullptr;
    CBrushRegion* brush = shownBrush(&layer);
    postBlendMode(layer, brush, n);
}
