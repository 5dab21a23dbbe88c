#include "ui/panels/BatchProcessControlPanel.h"

#include "app/base/HDRException.h"
#include "app/base/SettingArchive.h"
#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/controllers/batch/BatchGroupEngineController.h"
#include "app/controllers/batch/BatchProcessController.h"
#include "app/options/BatchUserOptData.h"
#include "app/tasks/ProgressEvent.h"
#include "core/state/UserPrompt.h"
#include "ui/panels/BatchProcessControlPanelForm.h"
#include "ui/panels/PresetsAccordion.h"
#include "ui/widgets/thumbs/PresetsScene.h"
#include "ui/widgets/controls/UIResources.h"

#include <QAbstractSlider>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace {

QString const kBrowsePathKey = QStringLiteral("BatchBrowsePath");

std::unique_ptr<QSettings> batchSettings()
{
    return openSettingsStore(QSettings::NativeFormat, QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
}

QString panelText(char const* text)
{
    return QCoreApplication::translate("BatchProcessControlPanel", text);
}

} // namespace

// ---- BatchProcessReporter ----

BatchProcessReporter::BatchProcessReporter(QWidget* processingWidget, QProgressBar* progressBar, QLabel* fileLabel,
                                           QLabel* countLabel, QLabel* stopLabel, QObject* parent)
    : QObject(parent), m_processingWidget(processingWidget), m_progressBar(progressBar), m_fileLabel(fileLabel),
      m_countLabel(countLabel), m_stopLabel(stopLabel)
{
}

bool BatchProcessReporter::event(QEvent* e)
{
    const QEvent::Type type = e->type();
    if (isRegisteredEventType(type, ProgressEvent::ChangedType)) {
        m_progressBar->setValue(static_cast<ProgressEvent*>(e)->value());
        return true;
    }
    const bool started = isRegisteredEventType(type, SequenceProgressEvent::PieceStartedType);
    if (started || isRegisteredEventType(type, SequenceProgressEvent::PieceFinishedType)) {
        if (started)
            onStarted();
        auto* piece = static_cast<SequenceProgressEvent*>(e);
        showPiece(piece->value(), piece->text(), piece->index(), piece->count());
        return true;
    }
    if (isRegisteredEventType(type, ProgressEvent::FinishedType) ||
        isRegisteredEventType(type, ProgressEvent::CancelledType)) {
        onEnded();
        return true;
    }
    return QObject::event(e);
}

void BatchProcessReporter::showPiece(int value, QString const& text, unsigned int finished, unsigned int total)
{
    m_progressBar->setValue(value);
    m_fileLabel->setText(m_fileLabel->fontMetrics().elidedText(text, Qt::ElideRight, m_fileLabel->width()));
    m_countLabel->setText(QStringLiteral("%0/%1").arg(finished).arg(total));
}

void BatchProcessReporter::setWidgetsVisible(bool visible)
{
    for (QWidget* w : {static_cast<QWidget*>(m_processingWidget), static_cast<QWidget*>(m_progressBar),
                       static_cast<QWidget*>(m_fileLabel), static_cast<QWidget*>(m_countLabel),
                       static_cast<QWidget*>(m_stopLabel)})
        w->setVisible(visible);
}

void BatchProcessReporter::onStarted()
{
    setWidgetsVisible(true);
    m_countLabel->setText(QStringLiteral("%0/%1").arg(0).arg(0));
    emit processStarted();
    emit processEnabled(true);
}

void BatchProcessReporter::onEnded()
{
    setWidgetsVisible(false);
    emit processEnded();
    emit processEnabled(false);
}

void BatchProcessReporter::forceEnd()
{
    onEnded();
}

// ---- BatchProcessControlPanel ----

BatchProcessControlPanel::BatchProcessControlPanel(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_BatchProcessControlPanel)
{
    initHDRUIResources();
    m_ui->setupUi(this);
    // Every start offers the pictures folder as the output folder.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    batchSettings()->setValue(kBrowsePathKey, pictures);
    m_ui->pathLineEdit->setText(pictures);

    m_presets = new PresetsAccordion(m_ui->presetsWidget);
    m_ui->presetLayout->addWidget(m_presets);
    m_presets->setToggleState(false);
    for (char const* name : {"savePushButton", "optPushButton"})
        if (auto* button = m_presets->findChild<QPushButton*>(QLatin1String(name)))
            button->hide();

    m_reporter = QSharedPointer<BatchProcessReporter>(
        new BatchProcessReporter(m_ui->processingWidget, m_ui->progressBar, m_ui->currentFileLabel,
                                 m_ui->currentCountLabel, m_ui->stopNextLabel, this));
    for (QWidget* w : {static_cast<QWidget*>(m_ui->processingWidget), static_cast<QWidget*>(m_ui->progressBar),
                       static_cast<QWidget*>(m_ui->currentFileLabel), static_cast<QWidget*>(m_ui->currentCountLabel),
                       static_cast<QWidget*>(m_ui->stopNextLabel)})
        w->hide();
    loadUserOpt();
}

BatchProcessControlPanel::~BatchProcessControlPanel()
{
    // The reporter is the panel's child, deleted here by its shared pointer
    // while the widgets it points at still exist.
    m_reporter.clear();
    delete m_ui;
}

QWeakPointer<QObject> BatchProcessControlPanel::processReporter() const
{
    return m_reporter.staticCast<QObject>().toWeakRef();
}

void BatchProcessControlPanel::setBatchGroupEngineController(BatchGroupEngineController* controller)
{
    if (!controller)
        throw InvalidArgumentException(QStringLiteral("null group engine controller"));
    if (controller == m_groupController)
        return;
    m_groupController = controller;
    if (m_ui->groupByComboBox->currentIndex() == 1)
        m_groupController->setGroupByTimeEnabled(shownSeconds());
    else
        m_groupController->setGroupBySetsEnabled(m_ui->photoCountComboBox->currentText().toUInt());
    connect(m_ui->groupByComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BatchProcessControlPanel::onGroupByIndexChanged, Qt::UniqueConnection);
    connect(m_ui->photoCountComboBox, &QComboBox::currentTextChanged, this,
            &BatchProcessControlPanel::onPhotoSetCountChanged, Qt::UniqueConnection);
}

void BatchProcessControlPanel::setBatchProcessController(BatchProcessController* controller)
{
    if (!controller)
        throw InvalidArgumentException(QStringLiteral("null batch process engine controller"));
    m_processController = controller;
}

void BatchProcessControlPanel::setAdjustmentsEngineController(AdjustmentsEngineController* controller)
{
    auto* proxy = new AdjustmentsEngineControllerProxyImpl(this);
    proxy->setProxyController(controller);
    m_presets->presetsView()->presetsController()->setEngineControllerProxy(proxy);
}

bool BatchProcessControlPanel::event(QEvent* e)
{
    if (isRegisteredEventType(e->type(), ExternalParamsApplyEvent::EventType)) {
        m_preset = static_cast<ExternalParamsApplyEvent*>(e)->params();
        e->accept();
        return true;
    }
    if (isRegisteredEventType(e->type(), ExternalParamsUnapplyEvent::EventType)) {
        m_preset = ExternalOptimizationParams();
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void BatchProcessControlPanel::reset()
{
    m_presets->presetsView()->presetsController()->refreshPresets();
}

double BatchProcessControlPanel::shownSeconds() const
{
    return m_ui->lineEdit->text().toDouble();
}

void BatchProcessControlPanel::showGroupingWidgets(bool byTime)
{
    m_ui->groupBySetWidget->setVisible(!byTime);
    m_ui->groupByTimeWidget->setVisible(byTime);
}

void BatchProcessControlPanel::onGroupByIndexChanged(int index)
{
    if (!m_groupController)
        throw LogicException(QStringLiteral("no group engine controller"));
    if (index == 1)
        m_groupController->setGroupByTimeEnabled(shownSeconds());
    else
        m_groupController->setGroupBySetsEnabled(m_ui->photoCountComboBox->currentText().toUInt());
    // A refused time grouping has meanwhile put the box back at "Sets".
    showGroupingWidgets(m_ui->groupByComboBox->currentIndex() == 1);
}

void BatchProcessControlPanel::onPhotoSetCountChanged(QString const& text)
{
    if (!m_groupController)
        throw LogicException(QStringLiteral("no group engine controller"));
    m_groupController->setGroupBySetsCount(text.toUInt());
}

double BatchProcessControlPanel::secondsForSliderValue(int v)
{
    if (v < 10)
        return v / 10.0;
    if (v <= 36) {
        static double const step[3] = {0.3, 0.7, 1.0};
        return 1 + (v - 10) / 3 + step[(v - 10) % 3];
    }
    return v - 27;
}

void BatchProcessControlPanel::on_secPerGroupSlider_valueChanged(int value)
{
    m_ui->lineEdit->setText(QString::number(secondsForSliderValue(value), 'f', 1));
}

void BatchProcessControlPanel::on_secPerGroupSlider_sliderReleased()
{
    if (m_groupController)
        m_groupController->setGroupByTimeDiff(shownSeconds());
}

void BatchProcessControlPanel::on_secPerGroupSlider_actionTriggered(int action)
{
    if (action != QAbstractSlider::SliderPageStepAdd && action != QAbstractSlider::SliderPageStepSub)
        return;
    // The action comes before the value moves: take the value it will have.
    on_secPerGroupSlider_valueChanged(m_ui->secPerGroupSlider->sliderPosition());
    if (m_groupController)
        m_groupController->setGroupByTimeDiff(shownSeconds());
}

void BatchProcessControlPanel::onGroupByTimeFailed()
{
    UserPrompt::show(UserPrompt::Critical, panelText("Batch Merge"),
                     panelText("Some photos do not have time information. Please choose another grouping option"));
    m_ui->groupByComboBox->setCurrentIndex(0);
}

void BatchProcessControlPanel::on_saveAsComboBox_currentIndexChanged(int index)
{
    const bool jpeg = index == 0;
    m_ui->label_5->setVisible(jpeg);
    m_ui->qualitySpinBox->setVisible(jpeg);
    m_ui->qualitySlider->setVisible(jpeg);
}

void BatchProcessControlPanel::on_autoAlignCheckBox_toggled(bool checked)
{
    m_ui->methodComboBox->setEnabled(checked);
    m_ui->autoCropCheckBox->setEnabled(checked);
}

void BatchProcessControlPanel::on_presetPushButton_toggled(bool checked)
{
    m_ui->presetsWidget->setVisible(checked);
}

BatchProcessControlPanel::FolderQuery& BatchProcessControlPanel::folderQuery()
{
    static FolderQuery query = [](QWidget* parent, QString& chosen) {
        QFileDialog dialog(parent, panelText("Browse for Folder"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setViewMode(QFileDialog::List);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setLabelText(QFileDialog::LookIn, panelText("Select a folder"));
        dialog.setLabelText(QFileDialog::FileName, panelText("Name"));
        dialog.setLabelText(QFileDialog::FileType, panelText("Type"));
        dialog.setLabelText(QFileDialog::Accept, panelText("OK"));
        dialog.setLabelText(QFileDialog::Reject, panelText("Cancel"));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const QStringList files = dialog.selectedFiles();
        chosen = files.isEmpty() ? QString() : files.first();
        return true;
    };
    return query;
}

void BatchProcessControlPanel::on_browsePushButton_clicked()
{
    QString chosen;
    if (!folderQuery()(this, chosen))
        return;
    const std::unique_ptr<QSettings> settings = batchSettings();
    if (!chosen.isEmpty())
        settings->setValue(kBrowsePathKey, chosen);
    else
        chosen = settings->value(kBrowsePathKey).toString();
    m_ui->pathLineEdit->setText(chosen);
}

void BatchProcessControlPanel::startProcess()
{
    if (!m_processController)
        throw LogicException(QStringLiteral("no process controller"));
    if (m_ui->pathLineEdit->text().isEmpty()) {
        m_ui->pathLineEdit->setFocus();
        m_reporter->forceEnd();
        return;
    }
    saveUserOpt();
    BatchProcessSaveInfo info;
    info.jpegQuality = m_ui->qualitySlider->value();
    info.directory = m_ui->pathLineEdit->text();
    info.saveStyle = m_ui->saveAsComboBox->currentIndex();
    info.isSaveFile = m_ui->saveFileCheckBox->isChecked();
    if (m_ui->autoAlignCheckBox->isChecked())
        m_processController->startBatchProcess(
            m_preset, info, AlignEngineController::AlignMethod(m_ui->methodComboBox->currentIndex()),
            m_ui->autoCropCheckBox->isChecked());
    else
        m_processController->startBatchProcess(m_preset, info);
}

void BatchProcessControlPanel::saveUserOpt()
{
    SettingsArchiveBuilder builder(QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
    SettingArchive archive = builder.bulid(QStringLiteral("BatchOpt"));
    BatchUserOptData data;
    data.m_saveStyle = m_ui->saveAsComboBox->currentText();
    data.m_jpegQuality = m_ui->qualitySlider->value();
    data.m_photoCount = m_ui->photoCountComboBox->currentText().toInt();
    data.m_isSaveFile = m_ui->saveFileCheckBox->isChecked();
    data.m_isAutoAlign = m_ui->autoAlignCheckBox->isChecked();
    data.m_isGroupBySets = m_ui->groupByComboBox->currentIndex() == 0;
    data.m_isEdgeBased = m_ui->methodComboBox->currentIndex() == 0;
    data.m_isAutoCrop = m_ui->autoCropCheckBox->isChecked();
    data >> archive;
}

void BatchProcessControlPanel::loadUserOpt()
{
    SettingsArchiveBuilder builder(QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
    SettingArchive archive = builder.bulid(QStringLiteral("BatchOpt"));
    BatchUserOptData data;
    data << archive;
    const int style = m_ui->saveAsComboBox->findText(data.m_saveStyle, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (style >= 0)
        m_ui->saveAsComboBox->setCurrentIndex(style);
    const int count = m_ui->photoCountComboBox->findText(QString::number(data.m_photoCount),
                                                         Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (count >= 0)
        m_ui->photoCountComboBox->setCurrentIndex(count);
    m_ui->qualitySpinBox->setValue(data.m_jpegQuality);
    m_ui->qualitySlider->setValue(data.m_jpegQuality);
    m_ui->groupByComboBox->setCurrentIndex(data.m_isGroupBySets ? 0 : 1);
    showGroupingWidgets(!data.m_isGroupBySets);
    m_ui->methodComboBox->setCurrentIndex(data.m_isEdgeBased ? 0 : 1);
    m_ui->saveFileCheckBox->setChecked(data.m_isSaveFile);
    m_ui->autoAlignCheckBox->setChecked(data.m_isAutoAlign);
    m_ui->autoCropCheckBox->setChecked(data.m_isAutoCrop);
}
