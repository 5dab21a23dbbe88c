#include "ui/regions/ShapePopups.h"

#include "core/state/Globals.h"
#include "filters/base/RegionImageAssets.h"
#include "library/output/DebugImageOutAsset.h"
#include "library/output/OutputFormat.h"
#include "library/versions/VersionAsset.h"
#include "regions/BrushRegion.h"
#include "ui/regions/CShapeRegionItem.h"
#include "settings/CShapeRegion.h"
#include "tasks/requests/BackgroundRequestor.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/regions/BrushContextView.h"
#include "ui/regions/ShapeContextViews.h"

#include <QButtonGroup>
#include <QDebug>
#include <QPushButton>

CBaseShapePopup::CBaseShapePopup(QWidget* parent) : CHudPopup(QString(), QStringLiteral("CBaseShapePopup"), parent) {}

CShapeRegion* CBaseShapePopup::liveShape() const
{
    return m_item ? m_item->liveShape() : nullptr;
}

CShapePopup::CShapePopup(QWidget* parent) : CBaseShapePopup(parent)
{
    auto* inner = new QWidget;
    m_form.setupUi(inner);
    setWidget(inner);
    m_form.sldrSize->setTracking(false);
    connect(m_form.sldrSize, &QSlider::valueChanged, this, &CShapePopup::sizeAction);
    connect(m_form.sldrSize, &QSlider::sliderMoved, this, &CShapePopup::sizeSliderMoved);
    connect(m_form.txtSize, &QLineEdit::editingFinished, this, &CShapePopup::sizeAction);
    if (globals && globals->developerMode()) {
        m_debugButton = new QPushButton(tr("Create debug image"));
        m_form.verticalLayout->addWidget(m_debugButton);
        connect(m_debugButton, &QPushButton::clicked, this, &CShapePopup::createDebugImage);
    }
}

CShapePopup::~CShapePopup()
{
    m_form.sldrSize->blockSignals(true);
    m_form.txtSize->blockSignals(true);
}

void CShapePopup::showEvent(QShowEvent* event)
{
    updateControls();
    CBaseShapePopup::showEvent(event);
}

void CShapePopup::updateControls()
{
    CShapeRegion* shape = liveShape();
    if (!shape)
        return;
    const AssetPtr<VersionAsset>& version = shapeItem()->versionAsset();
    const QSize image = version ? version->mipSize(0) : QSize();
    const bool sliderBlocked = m_form.sldrSize->blockSignals(true);
    const bool fieldBlocked = m_form.txtSize->blockSignals(true);
    m_form.sldrSize->setMaximum(shapeFeatherMaximum(shape, image, m_form.sldrSize->maximum()));
    m_form.sldrSize->setValue(shape->getFeatherRadius());
    m_form.txtSize->setText(QString::number(shape->getFeatherRadius()));
    m_form.sldrSize->blockSignals(sliderBlocked);
    m_form.txtSize->blockSignals(fieldBlocked);
}

void CShapePopup::sizeAction()
{
    CShapeRegion* shape = liveShape();
    if (!shape)
        return;
    int value = 0;
    if (sender() == m_form.sldrSize) {
        value = m_form.sldrSize->value();
        m_form.txtSize->setText(QString::number(value));
    } else if (sender() == m_form.txtSize) {
        bool ok = false;
        value = m_form.txtSize->text().toInt(&ok);
        if (!ok)
            value = 0;
        // One typed value is one change: the slider follows without its own.
        const bool blocked = m_form.sldrSize->blockSignals(true);
        m_form.sldrSize->setValue(value);
        m_form.sldrSize->blockSignals(blocked);
    } else {
        return;
    }
    shape->setFeatherRadius(value, shapeItem());
}

void CShapePopup::sizeSliderMoved(int n)
{
    m_form.txtSize->setText(QString::number(n));
}

void CShapePopup::createDebugImage()
{
    CShapeRegion* shape = liveShape();
    const AssetPtr<VersionAsset> version = shapeItem() ? shapeItem()->versionAsset() : AssetPtr<VersionAsset>();
    if (!shape || !version)
        return;
    const AssetPtr<CRegionSourceImgAsset> source(version->regionSourceImgAsset(shape));
    if (!source) {
        qWarning() << "CShapePopup::createDebugImage: the version has no mask image for" << shape->regionText();
        return;
    }
    source->updateRegion(shape);
    const BaseAssetPtr feathered(static_cast<Asset*>(
        new CRegionAlphaImgAsset(shape, source, BaseAssetPtr(), BaseTiledImageAsset::s_allocator)));
    FileOutputFormat format;
    format.fileFormat = 1;
    const QString folder = (globals ? globals->userHome.toQString() : QString()) + QStringLiteral("/region_debug/");
    const QString name = folder + QLatin1String(shape->regionText());
    const QList<QPair<BaseAssetPtr, QString>> writes{{BaseAssetPtr(source.get()), name},
                                                     {feathered, name + QStringLiteral("_blurred")}};
    for (const auto& write : writes) {
        auto* writer = new CDebugImageOutAsset(BaseAssetPtr(version.get()));
        writer->setImage(write.first);
        writer->setOutputFormat(format);
        writer->setFileName(write.second);
        const BaseAssetPtr asset(writer);
        BackgroundRequestor::instance()->addAsset(asset, 0);
        BackgroundRequestor::instance()->startAsset(asset);
    }
}

CBrushPopup::CBrushPopup(QWidget* parent) : CBaseShapePopup(parent)
{
    auto* inner = new QWidget;
    m_form.setupUi(inner);
    setWidget(inner);
    m_modes = brushcontrols::groupModes(m_form, this);
    connect(m_form.sldrSize, &QSlider::valueChanged, this, &CBrushPopup::sizeAction);
    connect(m_form.txtSize, &QLineEdit::editingFinished, this, &CBrushPopup::sizeAction);
    connect(m_form.sldrIntensity, &QSlider::valueChanged, this, &CBrushPopup::intensityAction);
    connect(m_form.txtIntensity, &QLineEdit::editingFinished, this, &CBrushPopup::intensityAction);
    connect(m_form.chkStrokes, &QCheckBox::toggled, this, &CBrushPopup::showStrokes);
    connect(m_form.clrBrush, &CColorWell::colorChanged, this, &CBrushPopup::setBrushColor);
    connect(m_modes, &QButtonGroup::idClicked, this, &CBrushPopup::setBrushMode);
}

CBrushPopup::~CBrushPopup()
{
    for (QObject* control : {static_cast<QObject*>(m_form.sldrSize), static_cast<QObject*>(m_form.txtSize),
                             static_cast<QObject*>(m_form.sldrIntensity), static_cast<QObject*>(m_form.txtIntensity),
                             static_cast<QObject*>(m_form.clrBrush), static_cast<QObject*>(m_form.chkStrokes),
                             static_cast<QObject*>(m_modes)})
        control->blockSignals(true);
}

CBrushRegion* CBrushPopup::liveBrush() const
{
    return dynamic_cast<CBrushRegion*>(liveShape());
}

void CBrushPopup::showEvent(QShowEvent* event)
{
    updateControls();
    CBaseShapePopup::showEvent(event);
}

void CBrushPopup::updateControls()
{
    if (CBrushRegion* brush = liveBrush())
        brushcontrols::show(m_form, m_modes, *brush, false);
}

void CBrushPopup::sizeAction()
{
    CBrushRegion* brush = liveBrush();
    const int value = brushcontrols::sentValue(sender(), m_form.sldrSize, m_form.txtSize);
    if (brush && value >= 0)
        brush->setBrushSize(value);
}

void CBrushPopup::intensityAction()
{
    CBrushRegion* brush = liveBrush();
    const int value = brushcontrols::sentValue(sender(), m_form.sldrIntensity, m_form.txtIntensity);
    if (brush && value >= 0)
        brush->setIntensity(value * 0.01);
}

void CBrushPopup::showStrokes(bool b)
{
    CBrushRegion* brush = liveBrush();
    if (!brush)
        return;
    brush->setShowStrokes(b);
    shapeItem()->update();
}

void CBrushPopup::setBrushColor(QColor clr)
{
    if (CBrushRegion* brush = liveBrush())
        brush->setBrushColor(clr);
}

void CBrushPopup::setBrushMode(int n)
{
    if (CBrushRegion* brush = liveBrush())
        brush->setPaintMode(CBrushStroke::PaintMode(n));
}

namespace shapepopups {

void install()
{
    CShapeRegion::setPopupMaker([](CShapeRegion* shape) -> QObject* {
        QWidget* window = globals ? globals->mainWindow : nullptr;
        if (dynamic_cast<CBrushRegion*>(shape))
            return new CBrushPopup(window);
        return new CShapePopup(window);
    });
}

} // namespace shapepopups
