#include "ui/print/PageFormatWidgets.h"

#include "ui/base/ModalRunner.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/print/PrintFormat.h"
#include "ui/print/PrintQueue.h"

#include <QDebug>
#include <QDialog>
#include <QSignalBlocker>
#include <QTextEdit>

namespace {

// Regenerates the queue's pages for the edited format and writes its file.
void storePrintFormat(PrintQueue* queue)
{
    queue->regenLayout();
    if (!queue->saveQueue())
        qWarning().noquote() << QStringLiteral("PageFormatWidgets: the settings of '%1' were not written").arg(queue->name());
}

} // namespace

// ---- custom ----

CustomFormatWidget::CustomFormatWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    gridLayout->setColumnStretch(1, 1);
    connect(m_customCombo, QOverload<int>::of(&QComboBox::activated), this, &CustomFormatWidget::saveConfig);
}

void CustomFormatWidget::setQueue(PrintQueue* queue)
{
    m_queue = queue;
    m_format = queue ? dynamic_cast<CustomPrintFormat*>(queue->format(PrintQueue::eCustom)) : nullptr;
    if (!m_format)
        return;
    const QSignalBlocker blocker(m_customCombo);
    m_customCombo->addItems(m_format->displayNames);
    if (m_customCombo->count() > 0 && !m_format->fileNames.contains(m_format->filename))
        m_format->filename = m_format->fileNames.value(m_customCombo->currentIndex());
}

void CustomFormatWidget::setConfig()
{
    if (!m_format)
        return;
    m_settingConfig = true;
    const int at = m_format->fileNames.indexOf(m_format->filename);
    m_customCombo->setCurrentIndex(at >= 0 && at < m_customCombo->count() ? at : 0);
    m_settingConfig = false;
}

void CustomFormatWidget::saveConfig()
{
    if (m_settingConfig || !m_queue || !m_format)
        return;
    // With no layout files there is nothing to choose, and nothing is saved.
    if (m_customCombo->currentIndex() < 0)
        return;
    m_format->filename = m_format->fileNames.value(m_customCombo->currentIndex());
    storePrintFormat(m_queue);
}

// ---- fixed sizes ----

FixedSizeFormatWidget::FixedSizeFormatWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    {
        const QSignalBlocker blocker(m_unitsComboBox);
        m_unitsComboBox->addItem(tr("in"));
        m_unitsComboBox->addItem(tr("mm"));
        m_unitsComboBox->setCurrentIndex(0);
    }
    connect(m_sizeCombo, QOverload<int>::of(&QComboBox::activated), this, &FixedSizeFormatWidget::updateSizes);
    connect(m_widthSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &FixedSizeFormatWidget::saveConfig);
    connect(m_heightSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &FixedSizeFormatWidget::saveConfig);
    connect(m_unitsComboBox, QOverload<int>::of(&QComboBox::activated), this, &FixedSizeFormatWidget::saveConfig);
    connect(m_singleImageCheck, &QCheckBox::toggled, this, &FixedSizeFormatWidget::saveConfig);
    connect(m_picturesSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &FixedSizeFormatWidget::saveConfig);
    connect(m_scaleCropRadio, &QRadioButton::toggled, this, &FixedSizeFormatWidget::scaleModeToggle);
    connect(m_scaleReduceRadio, &QRadioButton::toggled, this, &FixedSizeFormatWidget::scaleModeToggle);
}

void FixedSizeFormatWidget::setQueue(PrintQueue* queue)
{
    m_queue = queue;
    m_format = queue ? dynamic_cast<FixedSizePrintFormat*>(queue->format(PrintQueue::eFixed)) : nullptr;
}

void FixedSizeFormatWidget::setSizeControlsEnabled(bool enabled)
{
    m_widthSpin->setEnabled(enabled);
    m_heightSpin->setEnabled(enabled);
    m_unitsComboBox->setEnabled(enabled);
}

void FixedSizeFormatWidget::setConfig()
{
    if (!m_format)
        return;
    m_settingConfig = true;
    m_widthSpin->setValue(m_format->width);
    m_heightSpin->setValue(m_format->height);
    m_unitsComboBox->setCurrentIndex(m_format->units == 1 ? 1 : 0);
    m_picturesSpin->setValue(m_format->picsperpage);
    m_singleImageCheck->setChecked(m_format->singleimage);
    (m_format->scalemode == 0 ? m_scaleCropRadio : m_scaleReduceRadio)->setChecked(true);
    fillSizeCombo();
    if (m_sizeCombo->count() > 0 && m_sizeCombo->currentIndex() == 0) {
        m_widthSpin->setValue(m_format->customwidth);
        m_heightSpin->setValue(m_format->customheight);
        m_unitsComboBox->setCurrentIndex(m_format->customunits == 1 ? 1 : 0);
    }
    m_settingConfig = false;
    // The stored size as the controls hold it (clamped, rounded, or the
    // custom size) becomes the queue's.
    saveConfig();
}

bool FixedSizeFormatWidget::fillSizeCombo()
{
    m_sizeCombo->clear();
    if (!m_sizes.loadData())
        return false;
    m_sizeCombo->addItem(tr("Custom"));
    int selected = 0;
    const int units = m_unitsComboBox->currentIndex();
    const QList<FixedSizeData*>& sizes = m_sizes.sizes();
    for (int i = 0; i < sizes.size(); ++i) {
        const FixedSizeData* size = sizes.at(i);
        m_sizeCombo->addItem(size->name);
        if (int(size->units) == units && size->width == m_widthSpin->value() && size->height == m_heightSpin->value())
            selected = i + 1;
    }
    m_sizeCombo->setCurrentIndex(selected);
    if (selected != 0)
        setSizeControlsEnabled(false);
    return true;
}

void FixedSizeFormatWidget::updateSizes(int index)
{
    if (!m_format)
        return;
    m_settingConfig = true;
    if (index == 0) {
        setSizeControlsEnabled(true);
        m_widthSpin->setValue(m_format->customwidth);
        m_heightSpin->setValue(m_format->customheight);
        m_unitsComboBox->setCurrentIndex(m_format->customunits == 1 ? 1 : 0);
    } else if (const FixedSizeData* size = m_sizes.findByName(m_sizeCombo->currentText())) {
        setSizeControlsEnabled(false);
        m_widthSpin->setValue(size->width);
        m_heightSpin->setValue(size->height);
        m_unitsComboBox->setCurrentIndex(size->units == FixedSizeData::eMillimetres ? 1 : 0);
    }
    m_settingConfig = false;
    saveConfig();
}

void FixedSizeFormatWidget::saveConfig()
{
    if (m_settingConfig || !m_queue || !m_format)
        return;
    m_format->width = m_widthSpin->value();
    m_format->height = m_heightSpin->value();
    m_format->units = m_unitsComboBox->currentIndex() == 1 ? 1 : 0;
    if (m_sizeCombo->count() > 0 && m_sizeCombo->currentIndex() == 0) {
        m_format->customwidth = m_format->width;
        m_format->customheight = m_format->height;
        m_format->customunits = m_format->units;
    }
    m_format->picsperpage = m_picturesSpin->value();
    m_format->singleimage = m_singleImageCheck->isChecked();
    m_format->scalemode = m_scaleCropRadio->isChecked() ? 0 : 1;
    storePrintFormat(m_queue);
}

void FixedSizeFormatWidget::scaleModeToggle(bool on)
{
    if (on)
        saveConfig();
}

// ---- N-up ----

NxMFormatWidget::NxMFormatWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    for (QSpinBox* spin : {m_colsSpin, m_rowsSpin, m_insetsSpin})
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &NxMFormatWidget::saveConfig);
    connect(m_bestfitBox, &QCheckBox::toggled, this, &NxMFormatWidget::saveConfig);
    connect(m_scaleCropRadio, &QRadioButton::toggled, this, &NxMFormatWidget::scaleModeToggle);
    connect(m_scaleReduceRadio, &QRadioButton::toggled, this, &NxMFormatWidget::scaleModeToggle);
}

void NxMFormatWidget::setQueue(PrintQueue* queue)
{
    m_queue = queue;
    m_format = queue ? dynamic_cast<NxMPrintFormat*>(queue->format(PrintQueue::eNxM)) : nullptr;
}

void NxMFormatWidget::setConfig()
{
    if (!m_format)
        return;
    m_settingConfig = true;
    m_bestfitBox->setChecked(m_format->bestfit);
    m_rowsSpin->setValue(m_format->rows);
    m_colsSpin->setValue(m_format->cols);
    m_insetsSpin->setValue(m_format->insets);
    (m_format->scalemode == 0 ? m_scaleCropRadio : m_scaleReduceRadio)->setChecked(true);
    m_settingConfig = false;
}

void NxMFormatWidget::saveConfig()
{
    if (m_settingConfig || !m_queue || !m_format)
        return;
    m_format->bestfit = m_bestfitBox->isChecked();
    m_format->rows = m_rowsSpin->value();
    m_format->cols = m_colsSpin->value();
    m_format->insets = m_insetsSpin->value();
    m_format->scalemode = m_scaleCropRadio->isChecked() ? 0 : 1;
    storePrintFormat(m_queue);
}

void NxMFormatWidget::scaleModeToggle(bool on)
{
    if (on)
        saveConfig();
}

// ---- contact sheet ----

ContactFormatWidget::ContactFormatWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    for (QSpinBox* spin : {m_colsSpin, m_rowsSpin, m_insetsSpin, m_percentSpin, m_fontSpin})
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &ContactFormatWidget::saveConfig);
    connect(m_captionEdit, &QLineEdit::textChanged, this, &ContactFormatWidget::saveConfig);
    connect(m_editCaptionButton, &QPushButton::clicked, this, &ContactFormatWidget::editCaption);
    connect(m_sideCombo, QOverload<int>::of(&QComboBox::activated), this, &ContactFormatWidget::saveConfig);
    connect(m_bestfitBox, &QCheckBox::clicked, this, &ContactFormatWidget::saveConfig);
    connect(m_scaleCropRadio, &QRadioButton::toggled, this, &ContactFormatWidget::scaleModeToggle);
    connect(m_scaleReduceRadio, &QRadioButton::toggled, this, &ContactFormatWidget::scaleModeToggle);
}

void ContactFormatWidget::setQueue(PrintQueue* queue)
{
    m_queue = queue;
    m_format = queue ? dynamic_cast<ContactPrintFormat*>(queue->format(PrintQueue::eContact)) : nullptr;
}

void ContactFormatWidget::setConfig()
{
    if (!m_format)
        return;
    m_settingConfig = true;
    m_rowsSpin->setValue(m_format->rows);
    m_colsSpin->setValue(m_format->cols);
    m_sideCombo->setCurrentIndex(m_format->position);
    m_percentSpin->setValue(m_format->percentcaption);
    m_captionEdit->setText(m_format->caption);
    m_bestfitBox->setChecked(m_format->bestfit);
    m_insetsSpin->setValue(m_format->insets);
    m_fontSpin->setValue(m_format->fontsize);
    (m_format->scalemode == 0 ? m_scaleCropRadio : m_scaleReduceRadio)->setChecked(true);
    m_settingConfig = false;
}

void ContactFormatWidget::saveConfig()
{
    if (m_settingConfig || !m_queue || !m_format)
        return;
    m_format->rows = m_rowsSpin->value();
    m_format->cols = m_colsSpin->value();
    m_format->position = m_sideCombo->currentIndex();
    m_format->percentcaption = m_percentSpin->value();
    m_format->caption = m_captionEdit->text();
    m_format->bestfit = m_bestfitBox->isChecked();
    m_format->insets = m_insetsSpin->value();
    m_format->fontsize = m_fontSpin->value();
    m_format->scalemode = m_scaleCropRadio->isChecked() ? 0 : 1;
    storePrintFormat(m_queue);
}

void ContactFormatWidget::editCaption()
{
    CaptionEditDialog dialog;
    dialog.m_edit->setPlainText(m_captionEdit->text());
    if (ModalRunner::current().exec(dialog) == QDialog::Accepted)
        m_captionEdit->setText(dialog.m_edit->toPlainText());
}

void ContactFormatWidget::scaleModeToggle(bool on)
{
    if (on)
        saveConfig();
}
