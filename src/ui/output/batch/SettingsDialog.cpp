#include "ui/output/batch/SettingsDialog.h"

#include "core/state/Globals.h"
#include "ui/output/pages/AdditionalImageWidget.h"
#include "ui/output/pages/GallerySettingsWidget.h"
#include "ui/output/pages/ImageTypeWidget.h"
#include "ui/output/batch/ImportWidget.h"
#include "ui/output/pages/MetadataWidget.h"
#include "ui/output/pages/OutputNameWidget.h"
#include "ui/output/pages/PostProcessingWidget.h"
#include "ui/output/pages/SettingsBase.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QSettings>
#include <QStringListModel>
#include <QTabWidget>
#include <QTextDocument>

namespace {

QString settingsDialogText(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

void SettingsBase::retitleTab()
{
    if (m_owner)
        m_owner->SetTabText();
}

SettingsDialog::SettingsDialog(OutputFormat::types type, QWidget* parent) : QWidget(parent), m_host(parent)
{
    setupUi(this);
    m_titles.insert(eImageType, tr("Image type and size"));
    m_titles.insert(eOutputName, tr("Output Name and Location"));
    m_titles.insert(eGallerySettings, tr("Gallery Settings"));
    m_titles.insert(eAdditionalImage, tr("Additional Image Settings"));
    m_titles.insert(eMetadata, tr("Metadata"));
    m_titles.insert(ePostProcessing, tr("Post Processing"));
    m_titles.insert(eImport, tr("Import"));

    QStringList shown;
    if (type == OutputFormat::eFile || type == OutputFormat::eGallery || type == OutputFormat::eCopy) {
        m_exportMode = type;
        if (type != OutputFormat::eCopy) {
            m_imageType = new ImageTypeWidget(type, widget);
            addPage(eImageType, m_imageType);
        }
        m_outputName = new OutputNameWidget(type, widget);
        addPage(eOutputName, m_outputName);
        if (type == OutputFormat::eGallery) {
            m_gallery = new GallerySettingsWidget(type, widget);
            addPage(eGallerySettings, m_gallery);
        }
        if (type == OutputFormat::eCopy) {
            m_import = new ImportWidget(type, widget);
            addPage(eImport, m_import);
        }
        m_additionalImage = new AdditionalImageWidget(type, widget);
        addPage(eAdditionalImage, m_additionalImage);
        if (type != OutputFormat::eCopy) {
            m_metadata = new MetadataWidget(type, widget);
            addPage(eMetadata, m_metadata);
            m_postProcessing = new PostProcessingWidget(type, widget);
            addPage(ePostProcessing, m_postProcessing);
        }
        if (m_import)
            connect(m_import->importCheckBox, &QCheckBox::toggled, this, &SettingsDialog::enableAdditionalImage);
    }
    for (int slot = 0; slot < kPageSlots && m_pages[slot]; ++slot) {
        gridLayout_2->addWidget(m_pages[slot]);
        m_pages[slot]->setOwner(this);
        m_pages[slot]->setVisible(slot == 0);
        shown << m_titles.value(settingOptions(m_pageKinds[slot]));
    }
    m_titleModel = new QStringListModel(shown, this);
    listView->setModel(m_titleModel);
    listView->setCurrentIndex(m_titleModel->index(0, 0));
    connect(listView, &QListView::clicked, this, &SettingsDialog::onSettingOptionChange);
}

SettingsDialog::~SettingsDialog()
{
    for (SettingsBase*& page : m_pages) {
        delete page;
        page = nullptr;
    }
}

void SettingsDialog::addPage(settingOptions kind, SettingsBase* page)
{
    for (int slot = 0; slot < kPageSlots; ++slot) {
        if (!m_pages[slot]) {
            m_pages[slot] = page;
            m_pageKinds[slot] = kind;
            return;
        }
    }
}

void SettingsDialog::onSettingOptionChange(const QModelIndex& index)
{
    if (SettingsBase* current = page(m_currentPage))
        current->hide();
    if (SettingsBase* chosen = page(index.row()))
        chosen->show();
    m_currentPage = index.row();
}

void SettingsDialog::enableAdditionalImage(bool on)
{
    for (int slot = 0; slot < kPageSlots; ++slot) {
        if (m_pages[slot] && m_pageKinds[slot] == eAdditionalImage)
            m_pages[slot]->setEnabled(on);
    }
}

void SettingsDialog::SetConfig(const OutputFormat* output)
{
    for (SettingsBase* page : m_pages) {
        if (page)
            page->SetConfig(output);
    }
    SetTabText();
}

void SettingsDialog::SaveConfig(OutputFormat* output)
{
    for (SettingsBase* page : m_pages) {
        if (!page)
            continue;
        page->SaveConfig(output);
        if (page == m_outputName)
            askForJobChanged = m_outputName->askForJobChanged();
    }
}

void SettingsDialog::SetTabText()
{
    auto* tabs = qobject_cast<QTabWidget*>(m_host);
    if (!tabs || m_exportMode == 0)
        return;
    const int tab = tabs->indexOf(this);
    if (tab < 0)
        return;
    QString title;
    QString tooltip;
    if ((m_exportMode == OutputFormat::eFile || m_exportMode == OutputFormat::eGallery) && m_imageType
        && m_outputName) {
        title = m_exportMode == OutputFormat::eFile ? m_imageType->m_formatCombo->currentText()
                                                    : settingsDialogText("Gallery");
        if (m_imageType->m_formatCombo->currentIndex() == 0)
            title += QStringLiteral(" (%1)").arg(m_imageType->m_qualitySpin->text());
        const QComboBox* rename = m_outputName->m_renameCombo;
        if (rename->currentIndex() == 0)
            tooltip += settingsDialogText(" - Rename: %2").arg(m_outputName->m_renameEdit->text());
        else if (rename->currentIndex() > 0)
            tooltip += settingsDialogText(" - Rename: %2").arg(rename->currentText());
        if (!m_imageType->m_fullRadio->isChecked())
            tooltip += settingsDialogText("\nResize: %1x%2")
                           .arg(m_imageType->m_widthEdit->text(), m_imageType->m_heightEdit->text());
        // The template is the user's text: shown as plain text whatever it
        // holds, with the line break kept.
        if (!tooltip.isEmpty())
            tooltip = Qt::convertFromPlainText(tooltip, Qt::WhiteSpaceNormal);
    } else if (m_exportMode == OutputFormat::eCopy && m_outputName) {
        const bool remove = m_outputName->m_removeCheck->isChecked();
        const bool import = m_import && m_import->importCheckBox->isChecked();
        if (import) {
            title += remove ? settingsDialogText("Move and Import") : settingsDialogText("Copy and Import");
            tooltip += (remove ? settingsDialogText("<b>Move Files</b><br>Import into: %1")
                               : settingsDialogText("<b>Copy Files</b><br>Import into: %1"))
                           .arg(m_import->locationLabel->text().toHtmlEscaped());
        } else {
            title += remove ? settingsDialogText("Move") : settingsDialogText("Copy");
            tooltip += remove ? settingsDialogText("<b>Move Files</b>") : settingsDialogText("<b>Copy Files</b>");
        }
        tooltip += settingsDialogText("<br>Filename Format: ") + m_outputName->m_renameEdit->text().toHtmlEscaped();
        const QString subfolder = m_outputName->m_saveinEdit->text();
        if (!subfolder.isEmpty())
            tooltip += settingsDialogText("<br>Folder name Format: ") + subfolder.toHtmlEscaped();
    }
    tabs->setTabText(tab, title);
    tabs->setTabToolTip(tab, tooltip);
}

void SettingsDialog::resetImageType(int resizeMode)
{
    ImageTypeWidget* page = m_imageType;
    const int quality = globals ? globals->settings.value(QStringLiteral("/Preferences/jpeglevel"), 80).toInt() : 80;
    page->m_qualitySpin->setValue(quality);
    QRadioButton* radio = resizeMode == OutputFormat::eFitWidthHeight ? page->m_resizeWH : page->m_fullRadio;
    radio->setChecked(true);
    page->m_widthEdit->setValue(640);
    page->m_heightEdit->setValue(480);
    page->setScaleMode(resizeMode);
}

void SettingsDialog::resetName()
{
    OutputNameWidget* page = m_outputName;
    page->m_renameCombo->setCurrentIndex(page->m_renameCombo->findText(OutputNameWidget::tr("default")));
    page->m_saveinEdit->clear();
    page->m_allowOverwrite->setChecked(false);
}

void SettingsDialog::resetRendered()
{
    m_metadata->m_profileCheck->setChecked(true);
    m_postProcessing->m_viewerCheck->setChecked(false);
    QSettings* prefs = globals ? &globals->settings : nullptr;
    const QString viewer = prefs ? prefs->value(QStringLiteral("/Preferences/externalviewer")).toString() : QString();
    const QString arguments =
        prefs ? prefs->value(QStringLiteral("/Preferences/externalviewerArgs"), QStringLiteral("%1")).toString()
              : QStringLiteral("%1");
    m_postProcessing->setApplication(viewer, arguments);
    m_postProcessing->setOutputSharpen(100, 0.8f, 0, false);
}

void SettingsDialog::DoNew()
{
    if (!m_imageType)
        return;
    m_imageType->m_formatCombo->setCurrentIndex(0);
    resetImageType(OutputFormat::eFullSize);
    resetRendered();
    m_metadata->m_DPI->setValue(150);
}

void SettingsDialog::DoAdd()
{
    switch (m_exportMode) {
    case OutputFormat::eFile:
        DoAddFile();
        break;
    case OutputFormat::eGallery:
        DoAddGellary();
        break;
    case OutputFormat::eCopy:
        DoAddCopy();
        break;
    default:
        break;
    }
}

void SettingsDialog::DoAddFile()
{
    resetName();
    // Through a TIFF and back, so that the format's change handling runs.
    m_imageType->m_formatCombo->setCurrentIndex(1);
    m_imageType->m_formatCombo->setCurrentIndex(0);
    resetImageType(OutputFormat::eFullSize);
    resetRendered();
    m_additionalImage->setColorIndex(QStringLiteral("sRGB"), QStringLiteral("srgb.icm"));
}

void SettingsDialog::DoAddGellary()
{
    resetName();
    m_imageType->m_formatCombo->setCurrentIndex(0);
    m_imageType->m_formatCombo->setEnabled(false);
    resetImageType(OutputFormat::eFitWidthHeight);
    resetRendered();
    m_additionalImage->setColorIndex(QStringLiteral("sRGB"), QStringLiteral("srgb.icm"));
    m_gallery->m_thumbWidth->setValue(64);
    m_gallery->m_thumbHeight->setValue(64);
    m_gallery->m_previewWidth->setValue(320);
    m_gallery->m_previewHeight->setValue(240);
    m_gallery->m_galleryHeadingLineEdit->setText(tr("Gallery of Photographs"));
    m_gallery->m_galleryTitleLineEdit->setText(tr("Zandrel 2 Web Gallery"));
}

void SettingsDialog::DoAddCopy()
{
    resetName();
    m_outputName->m_removeCheck->setChecked(false);
    m_import->importCheckBox->setChecked(false);
    m_import->locationLabel->clear();
    m_import->keywordEdit->clear();
    enableAdditionalImage(false);
}
