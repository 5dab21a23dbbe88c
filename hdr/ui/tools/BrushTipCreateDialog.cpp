#include "ui/tools/BrushTipCreateDialog.h"

#include "app/HDRFrame.h"
#include "app/adjust/ImageCloneBrushEngine.h"
#include "app/base/DesktopService.h"
#include "core/state/UserPrompt.h"
#include "python/CloneBrushOptionsParam.h"
#include "python/PythonBaseParams.h"
#include "ui/tools/BrushTipCreateDialogForm.h"

#include <QDebug>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>

#include <algorithm>

BrushTipCreateDialog::BrushTipCreateDialog(CloneBrushOptionsParam* param, QWidget* parent)
    : QDialog(parent), m_param(param), m_ui(std::make_unique<Ui_BrushTipCreateDialog>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Sheet | Qt::WindowCloseButtonHint);
    m_folder =
        PythonBaseParams::userBrushFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    m_ui->editPathsPushButton->setEnabled(false);
    connect(m_ui->oKPushButton, &QPushButton::clicked, this, &BrushTipCreateDialog::onOkButtonClicked);
    connect(m_ui->cancelPushButton, &QPushButton::clicked, this, &BrushTipCreateDialog::onCancelButtonClicked);
    connect(m_ui->helpPushButton, &QPushButton::clicked, this, &BrushTipCreateDialog::onHelpButtonClicked);
    initPreviewBrushTip();
}

BrushTipCreateDialog::~BrushTipCreateDialog() = default;

void BrushTipCreateDialog::initPreviewBrushTip()
{
    QImage image(70, 70, QImage::Format_ARGB32);
    image.fill(3);
    ImageCloneBrushEngine::createMask(m_param->shape == 0 ? 0 : 1, std::min(m_param->size, 70), m_param->thickness,
                                      m_param->hardness, m_param->rotation, image);
    m_ui->preview->setPixmap(QPixmap::fromImage(image));
    m_ui->preview->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    m_ui->preview->setLineWidth(1);
}

void BrushTipCreateDialog::onOkButtonClicked()
{
    const QString title = tr("Zandrel HDR");
    const QString name = m_ui->nameLineEdit->text();
    if (name.isEmpty()) {
        UserPrompt::show(UserPrompt::Critical, title, tr("You must type a file name."));
        return;
    }
    // The typed name becomes part of a file name in the brush folder, never
    // a path of its own.
    if (!PythonBaseParams::isPresetName(name)) {
        UserPrompt::show(UserPrompt::Critical, title,
                         QCoreApplication::translate("SavePresetDialog",
                                                     "A preset name cannot contain \"/\" or \"\\\", start with a dot "
                                                     "or hold control characters."));
        return;
    }
    const QString path = m_folder + QDir::separator() + QStringLiteral("BrushTip_") + name + QStringLiteral(".KdmScript");
    const QStringList properties = QStringList() << m_ui->autorLineEdit->text() << m_ui->copyrightLineEdit->text()
                                                 << m_ui->descriptionLineEdit->text();
    if (!m_param->saveParamsToFile(path, properties)) {
        qWarning().noquote() << "BrushTipCreateDialog::onOkButtonClicked: cannot write" << path;
        UserPrompt::show(UserPrompt::Critical, title, tr("The brush tip \"%1\" could not be saved.").arg(name));
        return;
    }
    emit brushFileSaved(path);
    accept();
}

void BrushTipCreateDialog::onHelpButtonClicked()
{
    if (!DesktopService().openUrl(HDRFrame::helpUrl()))
        qWarning().noquote() << "BrushTipCreateDialog::onHelpButtonClicked: cannot open" << HDRFrame::helpUrl();
}

void BrushTipCreateDialog::onCancelButtonClicked()
{
    reject();
}
