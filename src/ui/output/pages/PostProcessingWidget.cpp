#include "ui/output/pages/PostProcessingWidget.h"

#include "ui/base/ModalRunner.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/output/pages/OutputSharpeningDialog.h"

#include <QFileInfo>
#include <QTextDocument>

PostProcessingWidget::PostProcessingWidget(OutputFormat::types type, QWidget* parent) : SettingsBase(type, parent)
{
    setupUi(this);
    // The application's name is the user's text, shown as it is.
    m_viewerLabel->setTextFormat(Qt::PlainText);
    m_appChooser = new ExternalAppDialog(this);
    m_sharpening = new OutputSharpeningDialog(this);
    m_arguments = QStringLiteral("%1");
}

PostProcessingWidget::~PostProcessingWidget()
{
    delete m_appChooser;
    delete m_sharpening;
}

void PostProcessingWidget::SetConfig(const OutputFormat* output)
{
    const auto* file = dynamic_cast<const FileOutputFormat*>(output);
    if (!file)
        return;
    setOutputSharpen(file->outputSharpenAmt, file->outputSharpRad, file->outputSharpThresh, file->outputSharpOn);
    m_viewerCheck->setChecked(file->openExternal);
    setApplication(file->externalViewer.toQString(), file->externalViewerArgs.toQString());
}

void PostProcessingWidget::SaveConfig(OutputFormat* output)
{
    auto* file = dynamic_cast<FileOutputFormat*>(output);
    if (!file)
        return;
    file->outputSharpenAmt = m_sharpening->amount;
    file->outputSharpRad = m_sharpening->radius;
    file->outputSharpThresh = m_sharpening->threshold;
    file->outputSharpOn = m_sharpening->enabled;
    file->openExternal = m_viewerCheck->isChecked();
    file->externalViewer = BString(m_application);
    file->externalViewerArgs = BString(m_arguments);
}

void PostProcessingWidget::setOutputSharpen(int amount, float radius, int threshold, bool on)
{
    m_sharpening->setAmount(amount);
    m_sharpening->setRadius(radius);
    m_sharpening->setThreshold(threshold);
    m_sharpening->setEnabled(on);
    showSharpening();
}

void PostProcessingWidget::showSharpening()
{
    if (m_sharpening->enabled)
        m_outputSharpeningLabel->setText(QString::asprintf("%d / %1.1f / %d", m_sharpening->amount,
                                                           double(m_sharpening->radius), m_sharpening->threshold));
    else
        m_outputSharpeningLabel->setText(tr("None"));
}

void PostProcessingWidget::setApplication(const QString& path, const QString& arguments)
{
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isFile() && info.isExecutable()) {
        m_application = path;
        m_arguments = arguments;
    } else {
        m_application.clear();
        m_arguments = QStringLiteral("%1");
    }
    showApplication();
}

void PostProcessingWidget::showApplication()
{
    if (m_application.isEmpty()) {
        m_viewerLabel->setText(tr("<none selected>"));
        m_viewerLabel->setToolTip(QString());
        return;
    }
    const QString name = QFileInfo(m_application).fileName();
    m_viewerLabel->setText(name);
    m_viewerLabel->setToolTip(Qt::convertFromPlainText(name + QLatin1Char(' ') + m_arguments));
}

void PostProcessingWidget::on_m_outputSharpeningAdjust_pressed()
{
    const int amount = m_sharpening->amount;
    const float radius = m_sharpening->radius;
    const int threshold = m_sharpening->threshold;
    const bool on = m_sharpening->enabled;
    if (ModalRunner::current().exec(*m_sharpening) != QDialog::Accepted)
        setOutputSharpen(amount, radius, threshold, on);
    else
        showSharpening();
}

void PostProcessingWidget::on_m_selectButton_pressed()
{
    m_appChooser->m_appLabel->setText(m_application);
    m_appChooser->m_argsEdit->setText(m_arguments);
    if (ModalRunner::current().exec(*m_appChooser) != QDialog::Accepted)
        return;
    m_application = m_appChooser->m_appLabel->text();
    m_arguments = m_appChooser->m_argsEdit->text();
    showApplication();
}
