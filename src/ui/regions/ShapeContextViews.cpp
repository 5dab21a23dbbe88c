#include "ui/regions/ShapeContextViews.h"

#include "core/state/Globals.h"
#include "library/versions/VersionAsset.h"
#include "regions/CurveGeometry.h"
#include "settings/CShapeRegion.h"
#include "settings/ICloneRegion.h"
#include "settings/SettingsLayer.h"
#include "ui/regions/CRegionManager.h"

#include <QIcon>

#include <algorithm>
#include <memory>

int shapeFeatherMaximum(CShapeRegion* shape, QSize image, int current)
{
    if (!shape)
        return current;
    const QRectF bounds = shape->boundingRect();
    const double w = bounds.width();
    const double h = bounds.height();
    const qint64 area = std::min<qint64>(3 * qint64(image.width()) * qint64(image.height()),
                                         qint64(CShapeRegion::kMaxRasterPixels));
    // The margin g that brings the bounds' area to the limit:
    // (w + g)(h + g) = area.
    const double c[3] = {w * h - double(area), w + h, 1.0};
    double roots[2] = {-1.0, -1.0};
    const int count = SolveQuadric(c, roots);
    double g = -1.0;
    for (int i = 0; i < count; ++i)
        g = std::max(g, roots[i]);
    if (g <= 0)
        return current;
    // The bounds grow by 1.5 radii on each side, 3 radii in all.
    return int(shape->getFeatherRadius() + g / 3);
}

ShapeContextView::ShapeContextView(QWidget* parent, bool inPanel) : ILayerContextView(parent)
{
    setupUi(formHost(inPanel));
    sldrSize->setTracking(false);
    sldrSize->setMinimumWidth(100);
    connect(sldrSize, &QSlider::valueChanged, this, &ShapeContextView::sizeAction);
    connect(sldrSize, &QSlider::sliderMoved, this, &ShapeContextView::sizeSliderMoved);
    connect(txtSize, &QLineEdit::editingFinished, this, &ShapeContextView::sizeAction);
    connect(comboBlend, qOverload<int>(&QComboBox::currentIndexChanged), this, &ShapeContextView::blendingChanged);
}

ShapeContextView::~ShapeContextView()
{
    blockControlSignals(true);
}

void ShapeContextView::update(ILayer* layer)
{
    auto* shape = ownKind<CShapeRegion>(layer);
    if (!shape)
        return;
    const bool clone = dynamic_cast<ICloneRegion*>(shape) != nullptr;
    lblBlend->setVisible(!clone);
    comboBlend->setVisible(!clone);
    if (!rememberRegion(shape))
        return;
    const AssetPtr<VersionAsset>& version = CRegionManager::instance()->hotVersion();
    const QSize image = version ? version->mipSize(0) : QSize();
    const int maximum = shapeFeatherMaximum(shape, image, sldrSize->maximum());
    blockControlSignals(true);
    sldrSize->setMaximum(maximum);
    sldrSize->setValue(shape->getFeatherRadius());
    txtSize->setText(QString::number(shape->getFeatherRadius()));
    comboBlend->setCurrentIndex(int(shape->blendMode()));
    blockControlSignals(false);
}

void ShapeContextView::blockControlSignals(bool bBlock)
{
    sldrSize->blockSignals(bBlock);
    txtSize->blockSignals(bBlock);
    comboBlend->blockSignals(bBlock);
}

void ShapeContextView::sizeAction()
{
    SettingsLayer* layer = nullptr;
    auto* shape = dynamic_cast<CShapeRegion*>(shownRegion(&layer));
    CRegionManager* manager = CRegionManager::instance();
    if (!shape || !manager || !(sender() == sldrSize || sender() == txtSize))
        return;
    std::unique_ptr<CShapeRegion> copy(static_cast<CShapeRegion*>(shape->duplicate()));
    int value = 0;
    if (sender() == sldrSize) {
        value = sldrSize->value();
        txtSize->setText(QString::number(value));
    } else {
        bool ok = false;
        value = txtSize->text().toInt(&ok);
        if (!ok)
            value = 0;
        // One typed value is one step: the slider follows without its own.
        const bool blocked = sldrSize->blockSignals(true);
        sldrSize->setValue(value);
        sldrSize->blockSignals(blocked);
    }
    copy->setFeatherRadius(value);
    manager->postRegionChange(layer, copy.release(), tr("Resize Feather"));
}

void ShapeContextView::sizeSliderMoved(int n)
{
    txtSize->setText(QString::number(n));
}

void ShapeContextView::blendingChanged(int n)
{
    SettingsLayer* layer = nullptr;
    auto* shape = dynamic_cast<CShapeRegion*>(shownRegion(&layer));
    postBlendMode(layer, shape, n);
}

ShapeCloneContextView::ShapeCloneContextView(QWidget* parent) : ILayerContextView(parent)
{
    m_shape = new ShapeContextView(this, true);
    setupUi(formHostBelow(m_shape));
    const QString folder = globals ? globals->systemHome.toQString() : QString();
    btnSwapSource->setIcon(QIcon(folder + QStringLiteral("/images/arrows-swap.svg")));
    // The form's slot is this view's, not the inner widget's.
    QMetaObject::connectSlotsByName(this);
}

void ShapeCloneContextView::update(ILayer* layer)
{
    auto* shape = ownKind<CShapeRegion>(layer);
    if (!shape)
        return;
    if (!rememberRegion(shape))
        return;
    m_shape->update(layer);
}

void ShapeCloneContextView::blockControlSignals(bool bBlock)
{
    btnSwapSource->blockSignals(bBlock);
}

void ShapeCloneContextView::on_btnSwapSource_clicked()
{
    SettingsLayer* layer = nullptr;
    SettingsRegion* region = shownRegion(&layer);
    auto* clone = dynamic_cast<ICloneRegion*>(region);
    CRegionManager* manager = CRegionManager::instance();
    if (!clone || !manager || clone->compositionMode() == ICloneRegion::kHeal)
        return;
    std::unique_ptr<SettingsRegion> copy(region->duplicate());
    auto* copied = dynamic_cast<ICloneRegion*>(copy.get());
    if (!copied)
        return;
    copied->swapOffset();
    manager->postRegionChange(layer, copy.release(), tr("Swap clone source with destination."));
}
