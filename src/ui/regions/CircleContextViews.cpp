#include "ui/regions/CircleContextViews.h"

#include "core/state/Globals.h"
#include "regions/CircularRegions.h"
#include "settings/ICloneRegion.h"
#include "settings/SettingsLayer.h"
#include "ui/regions/CRegionManager.h"

#include <QIcon>

#include <algorithm>
#include <memory>

namespace {

// Heal spots stay small: a size of at most 100 (inner radius 50) and a
// feather of at most 75.
constexpr int kHealMaxSize = 100;
constexpr int kHealMaxFeather = 75;
constexpr int kCloneMaxSize = 1000;
constexpr int kCloneMaxFeather = 400;

// Posts the changed copy (which the change takes) and makes what it holds
// the start of the next circle of its kind (`which` of savePrefs).
void postAndRemember(const SettingsLayer* layer, CircularSettingsRegion* copy, const QString& text, int which)
{
    const std::unique_ptr<SettingsRegion> remembered(copy->duplicate());
    CRegionManager::instance()->postRegionChange(layer, copy, text);
    remembered->savePrefs(which);
}

} // namespace

CircleContextView::CircleContextView(QWidget* parent, bool embedded) : ILayerContextView(parent)
{
    setupUi(formHost(embedded));
    sldrSize->setTracking(false);
    sldrFeather->setTracking(false);
    sldrSize->setMinimumWidth(100);
    sldrFeather->setMinimumWidth(100);
    connect(sldrSize, &QSlider::valueChanged, this, &CircleContextView::sizeAction);
    connect(txtSize, &QLineEdit::editingFinished, this, &CircleContextView::sizeAction);
    connect(sldrFeather, &QSlider::valueChanged, this, &CircleContextView::featherAction);
    connect(txtFeather, &QLineEdit::editingFinished, this, &CircleContextView::featherAction);
    connect(sldrFeather, &QSlider::sliderMoved, this, &CircleContextView::featherSliderMoved);
    connect(sldrSize, &QSlider::sliderMoved, this, &CircleContextView::sizeSliderMoved);
    connect(comboBlend, qOverload<int>(&QComboBox::currentIndexChanged), this, &CircleContextView::blendingChanged);
}

CircleContextView::~CircleContextView()
{
    blockControlSignals(true);
}

void CircleContextView::update(ILayer* item)
{
    auto* circle = ownKind<CircularSettingsRegion>(item);
    if (!circle)
        return;
    const bool clone = dynamic_cast<ICloneRegion*>(circle) != nullptr;
    lblBlend->setVisible(!clone);
    comboBlend->setVisible(!clone);
    if (!rememberRegion(circle))
        return;
    blockControlSignals(true);
    const int size = 2 * circle->rad1();
    const int feather = circle->rad2() - circle->rad1();
    sldrSize->setValue(size);
    txtSize->setText(QString::number(size));
    sldrFeather->setValue(feather);
    txtFeather->setText(QString::number(feather));
    comboBlend->setCurrentIndex(int(circle->blendMode()));
    blockControlSignals(false);
}

void CircleContextView::blockControlSignals(bool bBlock)
{
    for (QObject* control : {static_cast<QObject*>(sldrSize), static_cast<QObject*>(sldrFeather),
                             static_cast<QObject*>(txtSize), static_cast<QObject*>(txtFeather),
                             static_cast<QObject*>(comboBlend)})
        control->blockSignals(bBlock);
}

CircularSettingsRegion* CircleContextView::shownCircle(SettingsLayer** layer) const
{
    return dynamic_cast<CircularSettingsRegion*>(shownRegion(layer));
}

int CircleContextView::sentValue(QSlider* slider, QLineEdit* field)
{
    if (sender() == slider) {
        const int value = slider->value();
        field->setText(QString::number(value));
        return value;
    }
    bool ok = false;
    int value = field->text().toInt(&ok);
    if (!ok)
        value = 0;
    value = std::min(value, slider->maximum());
    // One typed value is one step: the slider follows without its own.
    const bool blocked = slider->blockSignals(true);
    slider->setValue(value);
    slider->blockSignals(blocked);
    return value;
}

void CircleContextView::sizeAction()
{
    SettingsLayer* layer = nullptr;
    CircularSettingsRegion* circle = shownCircle(&layer);
    CRegionManager* manager = CRegionManager::instance();
    if (!circle || !manager || !(sender() == sldrSize || sender() == txtSize))
        return;
    std::unique_ptr<CircularSettingsRegion> copy(static_cast<CircularSettingsRegion*>(circle->duplicate()));
    const int size = sentValue(sldrSize, txtSize);
    const int half = size / 2;
    copy->setRad2(std::max(sldrFeather->value() + half, copy->rad1() + 2));
    copy->setRad1(half);
    postAndRemember(layer, copy.release(), tr("Resize Circle"), 0);
}

void CircleContextView::featherAction()
{
    SettingsLayer* layer = nullptr;
    CircularSettingsRegion* circle = shownCircle(&layer);
    CRegionManager* manager = CRegionManager::instance();
    if (!circle || !manager || !(sender() == sldrFeather || sender() == txtFeather))
        return;
    std::unique_ptr<CircularSettingsRegion> copy(static_cast<CircularSettingsRegion*>(circle->duplicate()));
    const int feather = sentValue(sldrFeather, txtFeather);
    copy->setRad2(std::max(copy->rad1() + feather, copy->rad1() + 2));
    postAndRemember(layer, copy.release(), tr("Resize Feather"), 0);
}

void CircleContextView::featherSliderMoved(int n)
{
    txtFeather->setText(QString::number(n));
}

void CircleContextView::sizeSliderMoved(int n)
{
    txtSize->setText(QString::number(n));
}

void CircleContextView::blendingChanged(int n)
{
    SettingsLayer* layer = nullptr;
    CircularSettingsRegion* circle = shownCircle(&layer);
    postBlendMode(layer, circle, n);
}

CircleCloneContextView::CircleCloneContextView(QWidget* parent) : ILayerContextView(parent)
{
    m_circle = new CircleContextView(this, true);
    setupUi(formHostBelow(m_circle));
    const QString folder = globals ? globals->systemHome.toQString() : QString();
    btnSwapSource->setIcon(QIcon(folder + QStringLiteral("/images/arrows-swap.svg")));
    // The form's slots are this view's, not the inner widget's.
    QMetaObject::connectSlotsByName(this);
}

void CircleCloneContextView::update(ILayer* item)
{
    auto* spot = ownKind<CircularCloneRegion>(item);
    if (!spot)
        return;
    if (!rememberRegion(spot))
        return;
    m_circle->update(item);
    blockControlSignals(true);
    cmbCompMode->setCurrentIndex(int(spot->compositionMode()));
    btnSwapSource->setEnabled(spot->compositionMode() != ICloneRegion::kHeal);
    updateSliderRange(spot);
    blockControlSignals(false);
}

void CircleCloneContextView::updateSliderRange(CircularCloneRegion* region)
{
    const bool heal = region && region->compositionMode() == ICloneRegion::kHeal;
    // Lowering a maximum below the value moves the slider: that is no edit.
    const bool sizeBlocked = m_circle->sldrSize->blockSignals(true);
    const bool featherBlocked = m_circle->sldrFeather->blockSignals(true);
    m_circle->sldrSize->setMaximum(heal ? kHealMaxSize : kCloneMaxSize);
    m_circle->sldrFeather->setMaximum(heal ? kHealMaxFeather : kCloneMaxFeather);
    m_circle->sldrSize->blockSignals(sizeBlocked);
    m_circle->sldrFeather->blockSignals(featherBlocked);
}

void CircleCloneContextView::blockControlSignals(bool bBlock)
{
    btnSwapSource->blockSignals(bBlock);
    cmbCompMode->blockSignals(bBlock);
}

void CircleCloneContextView::on_btnSwapSource_clicked()
{
    SettingsLayer* layer = nullptr;
    auto* spot = dynamic_cast<CircularCloneRegion*>(shownRegion(&layer));
    CRegionManager* manager = CRegionManager::instance();
    if (!spot || !manager || spot->compositionMode() == ICloneRegion::kHeal)
        return;
    std::unique_ptr<CircularCloneRegion> copy(static_cast<CircularCloneRegion*>(spot->duplicate()));
    copy->swapOffset();
    manager->postRegionChange(layer, copy.release(), tr("Swap clone source with destination."));
}

void CircleCloneContextView::on_cmbCompMode_currentIndexChanged(int nIdx)
{
    SettingsLayer* layer = nullptr;
    auto* spot = dynamic_cast<CircularCloneRegion*>(shownRegion(&layer));
    CRegionManager* manager = CRegionManager::instance();
    if (!spot || !manager)
        return;
    std::unique_ptr<CircularCloneRegion> copy(static_cast<CircularCloneRegion*>(spot->duplicate()));
    copy->setCompositionMode(ICloneRegion::eCompositionMode(nIdx));
    btnSwapSource->setEnabled(nIdx == ICloneRegion::kClone);
    if (copy->compositionMode() == ICloneRegion::kHeal) {
        if (2 * copy->rad1() > kHealMaxSize)
            copy->setRad1(kHealMaxSize / 2);
        if (copy->rad2() - copy->rad1() > kHealMaxFeather)
            copy->setRad2(copy->rad1() + kHealMaxFeather);
    }
    const QString text = tr("Change mode to %1 ").arg(nIdx == ICloneRegion::kHeal ? tr("Heal") : tr("Clone"));
    postAndRemember(layer, copy.release(), text, 1);
}
