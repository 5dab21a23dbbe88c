#include "ui/print/PrintProgressDialog.h"

#include "color/ICCManager.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "library/base/CPresetsItem.h"
#include "ui/base/ModalRunner.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/presets/CPresetsController.h"
#include "ui/presets/CPresetsDataModel.h"
#include "ui/presets/CPresetsWidget.h"
#include "ui/print/PageFormatWidgets.h"
#include "ui/print/PrintPreviewWidget.h"
#include "ui/print/PrintProgressWidget.h"
#include "ui/print/PrintQueue.h"
#include "ui/print/PrinterSystem.h"
#include "ui/frame/QueueWidget.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QListWidget>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>

#include <cmath>

namespace {

const char kPrintProfileFolderKey[] = "/LastPrompt/PrintProfileFolder";

QString supportFolder()
{
    return globals ? globals->systemHome.toQString() : QString();
}

QWidget* mainWindowWidget()
{
    return globals ? globals->mainWindow : nullptr;
}

// The system folder's sRGB file, which the "sRGB" entry stands for.
QString systemSrgbPath()
{
    return supportFolder() + QStringLiteral("/Profiles/srgb.icm");
}

// The paper of a page layout as the queue keeps it: width and height of the
// sheet held upright, the orientation beside it.
QSizeF uprightPaperInches(const QPageLayout& layout)
{
    const QSizeF paper = layout.fullRect(QPageLayout::Inch).size();
    return layout.orientation() == QPageLayout::Landscape ? paper.transposed() : paper;
}

} // namespace

PrintProgressDialog::PrintProgressDialog(PrintQueue* queue)
    : QDialog(mainWindowWidget()), m_form(nullptr), m_queue(queue)
{
    // 1. The dialog and its form.
    setObjectName(QStringLiteral("Print Progress"));
    setModal(false);
    m_form = new PrintProgressWidget(this);
    // 2. A tool window without the context-help button.
    setWindowFlags(((windowFlags() & ~Qt::WindowContextHelpButtonHint) & ~Qt::WindowType_Mask) | Qt::Tool);
    // 3. The queue needs a printer to lay its pages out.
    if (!m_queue->printer())
        m_queue->rebuildPrinter(true);
    // 4, 5.
    updateTitle();
    setAcceptDrops(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_form, 0, 0);
    // 6. The preset buttons' icons come from the installed images.
    m_form->m_addPresetButton->setIcon(QIcon(supportFolder() + QStringLiteral("/images/addButton.svg")));
    m_form->m_removePresetButton->setIcon(QIcon(supportFolder() + QStringLiteral("/images/removeButton.svg")));
    // 7. The format editors.
    m_form->m_customFormatWidget->setQueue(m_queue);
    m_form->m_fixedFormatWidget->setQueue(m_queue);
    m_form->m_nxMFormatWidget->setQueue(m_queue);
    m_form->m_contactFormatWidget->setQueue(m_queue);
    m_form->m_customFormatWidget->setConfig();
    m_form->m_fixedFormatWidget->setConfig();
    m_form->m_nxMFormatWidget->setConfig();
    m_form->m_contactFormatWidget->setConfig();
    // 8. The preview.
    m_form->m_previewWidget->setQueue(m_queue);
    m_form->m_previewWidget->setCurrentPage(1);
    // 9 to 11.
    m_form->m_pauseButton->setText(tr("Print"));
    m_form->m_pauseButton->setEnabled(m_queue->isPaused());
    m_form->m_continuousPrintingCheck->setChecked(m_queue->continuousPrinting());
    m_form->m_formatCombo->setCurrentIndex(m_queue->formatIndex());
    m_form->m_dpiSpinBox->setValue(m_queue->dpi);
    setDpiStep();
    // 12. Profiles.
    fillProfiles();
    // 13, 14.
    m_form->m_printToFileButton->setToolTip(m_queue->fileName);
    m_form->m_printToFileEdit->setToolTip(m_queue->fileName);
    initPrinterComboBox();

    // 15. From here on the controls act.
    PrintProgressWidget* f = m_form;
    connect(f->m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(f->m_removeButton, &QPushButton::clicked, this, &PrintProgressDialog::hitRemove);
    connect(f->m_pauseButton, &QPushButton::clicked, this, &PrintProgressDialog::hitPause);
    connect(f->m_settingsButton, &QPushButton::clicked, this, &PrintProgressDialog::hitPageSetup);
    connect(f->m_prevPageButton, &QPushButton::clicked, this, &PrintProgressDialog::hitPrev);
    connect(f->m_nextPageButton, &QPushButton::clicked, this, &PrintProgressDialog::hitNext);
    connect(f->m_continuousPrintingCheck, &QCheckBox::toggled, this, &PrintProgressDialog::setContinuousPrinting);
    connect(f->m_printToFileCheck, &QCheckBox::toggled, this, &PrintProgressDialog::setPrintToFile);
    connect(f->m_printToFileEdit, &QLineEdit::editingFinished, this,
            &PrintProgressDialog::printToFileEditingFinished);
    connect(f->m_printToFileButton, &QPushButton::clicked, this, &PrintProgressDialog::hitPrintToFileBrowse);
    connect(f->m_formatCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintProgressDialog::changeFormat);
    connect(f->m_dpiSpinBox, &QSpinBox::editingFinished, this, &PrintProgressDialog::setdpi);
    connect(f->m_dpiSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &PrintProgressDialog::dpiChanged);
    connect(f->m_printerComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintProgressDialog::printerSelectionChanged);
    connect(f->m_profileComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintProgressDialog::profileComboBox_currentIndexChanged);
    connect(f->m_addPresetButton, &QAbstractButton::clicked, this, &PrintProgressDialog::addPresetButton_clicked);
    connect(f->m_removePresetButton, &QAbstractButton::clicked, this,
            &PrintProgressDialog::removePresetButton_clicked);
    connect(f->m_presetList, &QListWidget::itemDoubleClicked, this,
            &PrintProgressDialog::presetList_itemDoubleClicked);

    // 16. The stored format, its editor raised.
    m_queue->changeFormat(m_queue->formatIndex());
    f->m_widgetStack->setCurrentIndex(m_queue->formatIndex());
    saveQueue();
    // 17. Print to file.
    if (!m_queue->fileOutput) {
        f->m_printToFileButton->setEnabled(false);
        f->m_printToFileEdit->setEnabled(false);
    }
    f->m_printToFileCheck->setChecked(m_queue->fileOutput);
    f->m_printToFileEdit->setText(m_queue->fileName);
    // 18, 19. Presets.
    buildPresetsChooser();
    setPresets(m_queue->presets);
}

PrintProgressDialog::~PrintProgressDialog()
{
    // The model owns the controller; the view lets go of it first.
    if (m_presetsView)
        m_presetsView->setModel(nullptr);
    delete m_presetsModel;
}

void PrintProgressDialog::forgetQueue()
{
    m_queue = nullptr;
    m_form->m_previewWidget->setQueue(nullptr);
    for (QWidget* editor : {static_cast<QWidget*>(m_form->m_customFormatWidget),
                            static_cast<QWidget*>(m_form->m_fixedFormatWidget),
                            static_cast<QWidget*>(m_form->m_nxMFormatWidget),
                            static_cast<QWidget*>(m_form->m_contactFormatWidget)})
        editor->setEnabled(false);
    m_form->m_listView->clear();
}

void PrintProgressDialog::saveQueue()
{
    if (m_queue)
        m_queue->saveQueue();
}

void PrintProgressDialog::updateTitle()
{
    if (!m_queue)
        return;
    if (dynamic_cast<FilePrintBatch*>(m_queue))
        setWindowTitle(tr("Print Settings"));
    else
        setWindowTitle(tr("Print Settings - ") + m_queue->name());
}

void PrintProgressDialog::buildPresetsChooser()
{
    m_presetsDialog = new QDialog(this);
    m_presetsDialog->setWindowTitle(tr("Presets"));
    auto* grid = new QGridLayout(m_presetsDialog);
    m_presetsView = new SimplePresetsView(m_presetsDialog);
    grid->addWidget(m_presetsView, 0, 0);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, m_presetsDialog);
    grid->addWidget(buttons, 1, 0);
    connect(buttons, &QDialogButtonBox::accepted, m_presetsDialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, m_presetsDialog, &QDialog::reject);

    m_presetsController = new CPresetsController(m_presetsView);
    m_presetsModel = new CPresetsDataModel(m_presetsController);
    m_presetsView->setModel(m_presetsModel);
    m_presetsView->setAlternatingRowColors(globals && globals->altRowColor);
    m_presetsView->setAnimated(true);
    m_presetsView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_presetsView->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_presetsView->setEditTriggers(m_presetsView->editTriggers() | QAbstractItemView::SelectedClicked);
    m_presetsView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_presetsView->header()->setStretchLastSection(false);
    m_presetsView->setColumnHidden(1, true);
    m_presetsView->expandAll();
}

// ---- showing and locking ----

void PrintProgressDialog::show()
{
    if (m_queue && (m_queue->activeCount() > 0 || m_queue->clearedToPrintCount() > 0)) {
        m_form->frameL->setEnabled(false);
        m_form->frameR->setEnabled(false);
        m_form->m_pauseButton->setEnabled(false);
    }
    updateTitle();
    initPrinterComboBox();
    QDialog::show();
}

void PrintProgressDialog::enablePrintButton(bool enabled)
{
    m_form->m_pauseButton->setEnabled(enabled);
}

void PrintProgressDialog::enableDialogControls(bool enabled)
{
    m_form->frameL->setEnabled(enabled);
    m_form->frameR->setEnabled(enabled);
    m_form->m_pauseButton->setEnabled(enabled);
}

void PrintProgressDialog::updatePageRange(int page, int total)
{
    m_form->m_prevPageButton->setEnabled(page > 1);
    m_form->m_nextPageButton->setEnabled(page < total);
    if (total != 0)
        m_form->m_pageLabel->setText(QObject::tr("Page %1  of %2").arg(page).arg(total));
    else
        m_form->m_pageLabel->setText(tr("no pages"));
}

// ---- printer and page setup ----

void PrintProgressDialog::initPrinterComboBox()
{
    if (!m_queue)
        return;
    const bool fileOutput = m_queue->fileOutput;
    PrinterSystem& system = PrinterSystem::current();
    QComboBox* combo = m_form->m_printerComboBox;
    {
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItems(system.printerNames());
        const bool none = combo->count() == 0;
        combo->setEnabled(!none);
        m_form->m_settingsButton->setEnabled(!none);
        const QString tip = none ? tr("No printers available.") : QString();
        combo->setToolTip(tip);
        m_form->m_settingsButton->setToolTip(tip);
    }
    // Selecting here is a printer change once the controls are connected.
    int index = combo->findText(m_queue->printerName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        index = combo->findText(system.defaultPrinterName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
    // A printer change ends printing into a file; the queue's choice stands.
    if (fileOutput)
        m_form->m_printToFileCheck->setChecked(true);
}

void PrintProgressDialog::printerSelectionChanged(int index)
{
    if (!m_queue)
        return;
    if (m_form->m_printToFileCheck->isChecked()) {
        {
            const QSignalBlocker blocker(m_form->m_printToFileCheck);
            m_form->m_printToFileCheck->setChecked(false);
        }
        m_form->m_printToFileButton->setEnabled(false);
        m_form->m_printToFileEdit->setEnabled(false);
        m_queue->fileOutput = false;
    }
    const QString name = m_form->m_printerComboBox->itemText(index);
    if (name == m_queue->printerName)
        return;
    m_queue->printerName = name;
    m_queue->setDefaultMetrics(name);
    m_queue->rebuildPrinter(true);
    saveQueue();
    m_queue->regenLayout();
}

void PrintProgressDialog::hitPageSetup()
{
    if (!m_queue)
        return;
    PrinterSystem& system = PrinterSystem::current();
    // Without an installed printer there is no page to set up.
    if (system.printerNames().isEmpty())
        return;
    QPrinter printer(QPrinter::ScreenResolution);
    system.selectPrinter(printer, system.isInstalled(m_queue->printerName) ? m_queue->printerName
                                                                            : system.defaultPrinterName());
    double left, top, right, bottom;
    m_queue->getMargins(left, top, right, bottom);
    // The sheet starts from the queue's paper: its named size, else the
    // exact size it stores.
    if (m_queue->pageSize != int(QPrinter::Custom))
        printer.setPageSize(QPageSize(QPageSize::PageSizeId(m_queue->pageSize)));
    else if (m_queue->paperWidth > 0 && m_queue->paperHeight > 0)
        printer.setPageSize(QPageSize(QSizeF(m_queue->paperWidth, m_queue->paperHeight), QPageSize::Inch, QString(),
                                      QPageSize::ExactMatch));
    printer.setPageOrientation(m_queue->orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(left, top, right, bottom), QPageLayout::Inch);
    printer.setPaperSource(QPrinter::PaperSource(m_queue->paperSource));

    QPageSetupDialog sheet(&printer, this);
    if (ModalRunner::current().exec(sheet) != QDialog::Accepted || !m_queue)
        return;

    bool changed = false;
    const QPageLayout layout = printer.pageLayout();
    const QSizeF paper = uprightPaperInches(layout);
    if (std::fabs(float(paper.width()) - float(m_queue->paperWidth)) >= 0.01f
        || std::fabs(float(paper.height()) - float(m_queue->paperHeight)) >= 0.01f) {
        m_queue->paperWidth = paper.width();
        m_queue->paperHeight = paper.height();
        changed = true;
    }
    m_queue->pageSize = int(layout.pageSize().id());
    const QMarginsF margins = layout.margins(QPageLayout::Inch);
    if (margins.left() != left || margins.top() != top || margins.right() != right || margins.bottom() != bottom) {
        m_queue->setMargins(margins.left(), margins.top(), margins.right(), margins.bottom());
        changed = true;
    }
    const int orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    if (orientation != m_queue->orientation) {
        m_queue->orientation = orientation;
        changed = true;
    }
    const int source = int(printer.paperSource());
    if (source != m_queue->paperSource) {
        m_queue->paperSource = source;
        changed = true;
    }
    m_queue->rebuildPrinter(false);
    saveQueue();
    if (changed)
        m_queue->regenLayout();
}

// ---- resolution ----

void PrintProgressDialog::dpiChanged(int value)
{
    // One step up from below 100 lands on 100, then steps go by 100.
    m_form->m_dpiSpinBox->setSingleStep(value > 99 ? 100 : 100 - value);
}

void PrintProgressDialog::setDpiStep()
{
    dpiChanged(m_form->m_dpiSpinBox->value());
}

void PrintProgressDialog::setdpi()
{
    if (!m_queue)
        return;
    m_queue->dpi = m_form->m_dpiSpinBox->value();
    m_queue->rebuildPrinter(false);
    saveQueue();
}

// ---- print to file ----

void PrintProgressDialog::setPrintToFile(bool b)
{
    if (!m_queue)
        return;
    m_form->m_printToFileButton->setEnabled(b);
    m_form->m_printToFileEdit->setEnabled(b);
    m_queue->fileOutput = b;
    if (b && m_queue->fileName.isEmpty()) {
        hitPrintToFileBrowse();
        if (m_queue && m_queue->fileName.isEmpty()) {
            m_queue->fileOutput = false;
            {
                const QSignalBlocker blocker(m_form->m_printToFileCheck);
                m_form->m_printToFileCheck->setChecked(false);
            }
            m_form->m_printToFileButton->setEnabled(false);
            m_form->m_printToFileEdit->setEnabled(false);
        }
    }
    saveQueue();
}

void PrintProgressDialog::hitPrintToFileBrowse()
{
    if (!m_queue || !m_queue->showGetPrintFileName())
        return;
    m_form->m_printToFileEdit->setText(m_queue->fileName);
    printToFileEditingFinished();
}

void PrintProgressDialog::printToFileEditingFinished()
{
    if (!m_queue)
        return;
    m_form->m_printToFileEdit->setText(m_queue->fileName);
    if (!m_queue->fileName.isEmpty() && !QFileInfo(m_queue->fileName).absoluteDir().exists()) {
        m_queue->fileName.clear();
        m_queue->fileOutput = false;
        m_form->m_printToFileEdit->clear();
    }
    m_form->m_printToFileButton->setToolTip(m_queue->fileName);
    m_form->m_printToFileEdit->setToolTip(m_queue->fileName);
    m_form->m_printToFileCheck->setChecked(m_queue->fileOutput);
}

// ---- format and continuous printing ----

void PrintProgressDialog::changeFormat(int format)
{
    if (!m_queue)
        return;
    m_queue->changeFormat(format);
    m_form->m_widgetStack->setCurrentIndex(format);
    saveQueue();
}

void PrintProgressDialog::setContinuousPrinting(bool b)
{
    if (!m_queue)
        return;
    m_queue->setContinuousPrinting(b);
    m_queue->setPartialPage(!b);
    saveQueue();
}

// ---- presets ----

void PrintProgressDialog::insertPresetRow(const QString& name, const QString& relativePath)
{
    auto* row = new QListWidgetItem(name);
    row->setData(Qt::UserRole, relativePath);
    m_form->m_presetList->insertItem(0, row);
}

void PrintProgressDialog::setPresets(QString presets)
{
    if (presets.isEmpty() || !m_presetsController)
        return;
    const QStringList parts = presets.split(QLatin1Char(','));
    CPresetsItem* root = m_presetsController->getPresetsRoot();
    for (int i = parts.size() - 1; i >= 0; --i) {
        if (parts[i].isEmpty())
            continue;
        CPresetsItem* preset = m_presetsController->findItem(root, parts[i]);
        if (preset && !preset->isFolder())
            insertPresetRow(preset->name(), preset->relativePath());
    }
}

QString PrintProgressDialog::getPresets()
{
    QStringList paths;
    for (int row = 0; row < m_form->m_presetList->count(); ++row)
        paths << m_form->m_presetList->item(row)->data(Qt::UserRole).toString();
    return paths.join(QLatin1Char(','));
}

void PrintProgressDialog::storePresets()
{
    if (!m_queue)
        return;
    m_queue->presets = getPresets();
    saveQueue();
    m_queue->regenLayout();
}

void PrintProgressDialog::addPresetButton_clicked()
{
    if (!m_queue || ModalRunner::current().exec(*m_presetsDialog) != QDialog::Accepted)
        return;
    CPresetsItem* item = m_presetsView->selectedItem();
    // A folder holds no settings: printing would find no preset file and
    // stop applying the presets after it.
    if (!item || item->isFolder())
        return;
    qDebug().noquote() << item->name();
    insertPresetRow(item->name(), item->relativePath());
    storePresets();
}

void PrintProgressDialog::removePresetButton_clicked()
{
    for (QListWidgetItem* row : m_form->m_presetList->selectedItems())
        delete m_form->m_presetList->takeItem(m_form->m_presetList->row(row));
    storePresets();
}

void PrintProgressDialog::presetList_itemDoubleClicked(QListWidgetItem* i)
{
    if (!i)
        return;
    delete m_form->m_presetList->takeItem(m_form->m_presetList->row(i));
    storePresets();
}

// ---- colour profile ----

void PrintProgressDialog::fillProfiles()
{
    QComboBox* combo = m_form->m_profileComboBox;
    const QString path = m_queue->profileFile;
    // The system's sRGB file is what the "sRGB" entry chooses, so it is no
    // custom profile of its own.
    const bool custom = !path.isEmpty() && QFileInfo(path).absoluteFilePath() != QFileInfo(systemSrgbPath()).absoluteFilePath();
    if (custom)
        combo->addItem(QFileInfo(path).baseName(), path);
    combo->setToolTip(QString());
    if (custom) {
        const int index = combo->findText(QFileInfo(path).baseName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            combo->setCurrentIndex(index);
            combo->setToolTip(path);
        }
    }
    combo->addItem(tr("Browse..."));
    m_lastProfileIndex = combo->currentIndex();
}

void PrintProgressDialog::profileComboBox_currentIndexChanged(int i)
{
    if (!m_queue)
        return;
    QComboBox* combo = m_form->m_profileComboBox;
    const bool hasCustom = combo->count() == 3;
    if (i == 0) {
        m_lastProfileIndex = 0;
        const QFileInfo srgb(systemSrgbPath());
        if (srgb.exists())
            m_queue->profileFile = srgb.absoluteFilePath();
        else
            qDebug().noquote() << QStringLiteral("Print Settings cannot find \"%1\"").arg(srgb.filePath());
        saveQueue();
    } else if (!hasCustom || i == 2) {
        browseForProfile();
    } else if (i == 1) {
        // The custom entry chosen again brings its own file back.
        const QString path = combo->itemData(1).toString();
        if (!path.isEmpty())
            m_queue->profileFile = path;
        saveQueue();
        combo->setToolTip(m_queue->profileFile);
        m_lastProfileIndex = 1;
    }
}

void PrintProgressDialog::browseForProfile()
{
    QComboBox* combo = m_form->m_profileComboBox;
    QString fallback = QStringLiteral("/usr/share/color/icc");
    if (!QDir(fallback).exists())
        fallback = QDir(supportFolder() + QStringLiteral("/Profiles/")).absolutePath();
    const QString start =
        globals ? globals->settings.value(QLatin1String(kPrintProfileFolderKey), fallback).toString() : fallback;
    const QString chosen = ModalRunner::current().chooseFile(this, tr("Select a printer profile"), start,
                                                             QStringLiteral("Color Profiles (*.icc *.icm)"));
    const QSignalBlocker blocker(combo);
    if (chosen.isEmpty()) {
        combo->setCurrentIndex(m_lastProfileIndex);
        return;
    }
    const QFileInfo file(chosen);
    if (m_queue && file.isFile() && ICCManager::instance()->validOutputProfile(file.absoluteFilePath())) {
        m_queue->profileFile = chosen;
        saveQueue();
        if (combo->count() == 3)
            combo->removeItem(1);
        combo->insertItem(1, file.baseName(), chosen);
        combo->setCurrentIndex(1);
        combo->setToolTip(chosen);
        m_lastProfileIndex = 1;
        if (globals)
            globals->settings.setValue(QLatin1String(kPrintProfileFolderKey), file.path());
        return;
    }
    CWarningDialog::inform(this, tr("Not a valid printer profile."), tr("Zandrel 2 only supports RGB color profiles."));
    combo->setCurrentIndex(m_lastProfileIndex);
}

void PrintProgressDialog::setProfile(bool)
{
    saveQueue();
}

// ---- the image list and the buttons ----

void PrintProgressDialog::hitRemove()
{
    if (!m_queue)
        return;
    m_queue->doRemove();
    QueueWidget::staticItemUpdated(m_queue);
}

void PrintProgressDialog::hitPause()
{
    if (!m_queue || m_queue->totalCount() <= 0)
        return;
    if (m_queue->isPaused()) {
        // Printing to a printer confirms the print sheet first.
        if (m_queue->clearedToPrintCount() <= 0 && !m_queue->fileOutput) {
            if (!m_queue->showPrintDialog(true))
                return;
        }
        m_queue->hitPrintButton();
    }
    m_queue->doPause();
    QueueWidget::staticItemUpdated(m_queue);
}

void PrintProgressDialog::hitPrev()
{
    if (!m_queue)
        return;
    m_form->m_previewWidget->setCurrentPage(m_form->m_previewWidget->currentPage() - 1);
    m_queue->updateNumPages();
}

void PrintProgressDialog::hitNext()
{
    if (!m_queue)
        return;
    m_form->m_previewWidget->setCurrentPage(m_form->m_previewWidget->currentPage() + 1);
    m_queue->updateNumPages();
}

// Kept without effect: the window has no extension and no cancel step.
void PrintProgressDialog::hitCancel() {}
void PrintProgressDialog::hitProfile() {}
void PrintProgressDialog::toggleExtension() {}
void PrintProgressDialog::openExtension() {}
void PrintProgressDialog::closeExtension() {}
void PrintProgressDialog::closeAll() {}

// ---- drops of thumbnails ----

void PrintProgressDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (qobject_cast<const SelectionMime*>(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PrintProgressDialog::dropEvent(QDropEvent* event)
{
    const auto* mime = qobject_cast<const SelectionMime*>(event->mimeData());
    if (!mime || !m_queue) {
        event->ignore();
        return;
    }
    QList<HID> entries;
    for (const SelectionRecord& record : mime->list().selected()) {
        if (record.hid.isComplete())
            entries << record.hid;
    }
    if (entries.isEmpty())
        return;
    event->acceptProposedAction();
    PrintQueueWidget::staticQueueItems(QStringList(), entries, m_queue, false);
}
