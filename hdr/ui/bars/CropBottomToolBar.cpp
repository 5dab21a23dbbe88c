#include "ui/bars/CropBottomToolBar.h"

#include "app/base/HDRAppResources.h"
#include "app/base/Style.h"
#include "core/state/UserPrompt.h"
#include "python/CropToolOptionsParam.h"
#include "ui/widgets/controls/HDRToolComboBox.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsProxyWidget>
#include <QIcon>
#include <QSignalBlocker>
#include <QToolBar>

#include <algorithm>

namespace {
// The presets that come with the program, for the translation files.
[[maybe_unused]] const char* const kCropPresetNames[] = {
    QT_TRANSLATE_NOOP("CropBottomToolBar", "Free form"),
    QT_TRANSLATE_NOOP("CropBottomToolBar", "Original proportions"),
    QT_TRANSLATE_NOOP("CropBottomToolBar", "Square"),
};

QAction* addCropBarAction(QToolBar* bar, char const* icon, char const* toolTip, char const* statusTip)
{
    auto* action = bar->addAction(QIcon(QString::fromLatin1(icon)), QString());
    action->setToolTip(QCoreApplication::translate("CropBottomToolBar", toolTip));
    action->setStatusTip(QCoreApplication::translate("CropBottomToolBar", statusTip));
    return action;
}
} // namespace

CropBottomToolBar::CropBottomToolBar(QObject* parent, QGraphicsItem* graphicsParent) : QObject(parent)
{
    initHDRAppResources();
    auto* bar = new QToolBar;
    Style::applyStyleSheet(bar, QStringLiteral(":/resources/style/cropbottomtoolbar.css"));
    connect(addCropBarAction(bar, ":/resources/images/Apply_24.png", QT_TRANSLATE_NOOP("CropBottomToolBar", "Apply"),
                QT_TRANSLATE_NOOP("CropBottomToolBar", "Apply the crop")),
        &QAction::triggered, this, &CropBottomToolBar::cropApplied);
    connect(addCropBarAction(bar, ":/resources/images/Reset_24.png", QT_TRANSLATE_NOOP("CropBottomToolBar", "Clear"),
                QT_TRANSLATE_NOOP("CropBottomToolBar", "Clear the crop rectangle")),
        &QAction::triggered, this, &CropBottomToolBar::cropCleared);
    m_gridAction
        = addCropBarAction(bar, ":/resources/images/Grid.png", QT_TRANSLATE_NOOP("CropBottomToolBar", "Rule of Thirds"),
            QT_TRANSLATE_NOOP("CropBottomToolBar", "Show Rule of Thirds"));
    m_gridAction->setCheckable(true);
    m_gridAction->setChecked(true);
    connect(m_gridAction, &QAction::triggered, this, &CropBottomToolBar::gridEnabled);
    bar->addSeparator();
    connect(addCropBarAction(bar, ":/resources/images/RotateCropRectangle.png",
                QT_TRANSLATE_NOOP("CropBottomToolBar", "Rotate Crop Rectangle"),
                QT_TRANSLATE_NOOP("CropBottomToolBar", "Rotate the crop rectangle")),
        &QAction::triggered, this, &CropBottomToolBar::cropRotate);
    bar->addSeparator();
    m_comboBox = new HDRToolComboBox;
    bar->addWidget(m_comboBox);
    connect(m_comboBox, QOverload<int>::of(&QComboBox::activated), this, &CropBottomToolBar::onItemChanged);
    bar->adjustSize();

    m_proxy = new QGraphicsProxyWidget(graphicsParent);
    m_proxy->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    m_proxy->setWidget(bar);
    m_proxy->setVisible(true);
}

CropBottomToolBar::~CropBottomToolBar() = default;

QToolBar* CropBottomToolBar::toolBar() const
{
    return qobject_cast<QToolBar*>(m_proxy->widget());
}

void CropBottomToolBar::setPythonParam(CropToolOptionsParam* param)
{
    if (param)
        m_param = param;
}

void CropBottomToolBar::setVisibleSceneRect(QRectF const& rect)
{
    m_visibleSceneRect = rect;
}

void CropBottomToolBar::setZoomFactor(int zoom)
{
    // The crop tool never passes less than 1; the placement divides by it.
    m_zoom = std::max(zoom, 1);
}

void CropBottomToolBar::setVisibility(bool visibility)
{
    m_proxy->setVisible(visibility);
}

QString CropBottomToolBar::presetFile(int index) const
{
    const QString file = m_presetFiles.value(index);
    if (!file.isEmpty() || !m_param || !m_presetNames.contains(index))
        return file;
    return m_param->makeAbsolutePath(m_presetNames.value(index));
}

void CropBottomToolBar::itemSelectedChange(QString const& text)
{
    const int index = m_comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return;
    const QSignalBlocker blocker(m_comboBox);
    m_comboBox->setCurrentIndex(index);
}

void CropBottomToolBar::selectDefaultItem()
{
    itemSelectedChange(QStringLiteral("Free form"));
}

void CropBottomToolBar::appendPreset(QString const& text, QString const& name, QString const& file)
{
    m_comboBox->addItem(text);
    const int index = m_comboBox->count() - 1;
    m_presetNames.insert(index, name);
    m_presetFiles.insert(index, file);
}

void CropBottomToolBar::addSingleItem(QString const& name)
{
    if (!PythonBaseParams::isPresetName(name)) {
        qWarning().noquote() << "CropBottomToolBar::addSingleItem: not a preset name:" << name;
        return;
    }
    appendPreset(name, name, QString());
    m_userPresets.append(name);
    // The entry just added, even where an earlier one reads the same.
    const QSignalBlocker blocker(m_comboBox);
    m_comboBox->setCurrentIndex(m_comboBox->count() - 1);
}

void CropBottomToolBar::onLoadFiles()
{
    if (!m_param || !m_comboBox)
        return;
    m_comboBox->clear();
    m_userPresets.clear();
    m_defaultPresets.clear();
    m_presetNames.clear();
    m_presetFiles.clear();
    auto nameOf = [this](QFileInfo const& file) { return m_param->presetName(file); };
    for (const QFileInfo& file : m_param->FilterFiles(QString())) {
        const QString name = nameOf(file);
        if (name.isEmpty())
            continue;
        m_userPresets.append(name);
        appendPreset(name, name, file.absoluteFilePath());
    }
    for (const QFileInfo& file : m_param->FilterFiles(m_param->getDefaultPath())) {
        const QString name = nameOf(file);
        if (name.isEmpty())
            continue;
        m_defaultPresets.append(name);
        const QByteArray source = name.toLatin1();
        appendPreset(
            QCoreApplication::translate("CropBottomToolBar", source.constData()), name, file.absoluteFilePath());
    }
}

void CropBottomToolBar::onItemChanged(int index)
{
    const QString file = presetFile(index);
    if (m_param && !file.isEmpty() && m_param->loadParamsFromFile(file)) {
        emit pythonParamChanged();
        return;
    }
    qWarning().noquote() << "CropBottomToolBar::onItemChanged: the preset" << file << "was not loaded"
                         << (m_param ? m_param->lastLoadError() : QString());
    UserPrompt::show(UserPrompt::Information, QCoreApplication::translate("QObject", "Zandrel HDR"),
        tr("\nThere was an error trying to load your preset\n"));
}

void CropBottomToolBar::moveCenterBottom(QRectF const& r, qint32 margin)
{
    const double z = m_zoom / 100.0;
    const double w = m_proxy->size().width() / z;
    const double h = m_proxy->size().height() / z;
    const int m = int(margin / z);
    double x = r.x() + r.width() / 2 - w / 2;
    double y = r.y() + r.height() + m;
    const QRectF v = m_visibleSceneRect;
    if (v.width() > 0 && v.height() > 0) {
        const double maxY = v.y() + v.height() - h - m;
        if (y > maxY)
            y = std::max(r.y() - h - m, v.y());
        if (x + w > v.x() + v.width())
            x = v.x() + v.width() - w;
        if (x < v.x())
            x = v.x();
        if (y > maxY)
            y = maxY;
        if (y < v.y())
            y = v.y() + m;
    }
    m_comboBox->popupAbove = y > v.y() + v.height() / 2;
    const QGraphicsItem* parent = m_proxy->parentItem();
    m_proxy->setPos(parent ? parent->mapFromScene(QPointF(x, y)) : QPointF(x, y));
}
