#include "ui/preferences/ColorPreferencesWidget.h"

#include "color/ICCManager.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "ui/base/ModalRunner.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/viewer/scene/MultiImageView.h"
#include "ui/widgets/CIconButton.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char kColorPaneDefaultInput[] = "srgb.icm";

QLabel* colorPaneField(const char* name, QWidget* parent, const QString& tip, bool capped)
{
    auto* field = new QLabel(parent);
    field->setObjectName(QLatin1String(name));
    field->setFrameShape(QFrame::Box);
    field->setFrameShadow(QFrame::Sunken);
    field->setMinimumWidth(200);
    if (capped)
        field->setMaximumHeight(22);
    field->setToolTip(tip);
    return field;
}

CIconButton* colorPaneFolderButton(const char* name, QWidget* parent, const QString& tip)
{
    auto* button = new CIconButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon((globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images/folder.svg")));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    return button;
}

QPushButton* colorPaneReset(const char* name, QWidget* parent, const QString& tip = QString())
{
    auto* button = new QPushButton(ColorPreferencesWidget::tr("Reset"), parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    return button;
}

void colorPaneRow(QGridLayout* grid, int row, const char* name, QWidget* field, QWidget* select, QWidget* reset)
{
    auto* line = new QHBoxLayout();
    line->setObjectName(QLatin1String(name));
    line->addWidget(field, 1);
    line->addWidget(select);
    line->addWidget(reset);
    grid->addLayout(line, row, 0);
}

QString colorPaneProfilesFolder()
{
    return (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/Profiles/");
}

void colorPaneRefreshViews()
{
    if (!globals || !globals->mainWindow)
        return;
    for (MultiImageView* view : globals->mainWindow->findChildren<MultiImageView*>())
        view->guiSettingsChanged();
}

void colorPaneCannotOpen()
{
    UserPrompt::show(UserPrompt::Information, QStringLiteral("Tarvel"),
                     ColorPreferencesWidget::tr("The selected file could not be opened."));
}

} // namespace

void Ui_ColorPreferencesWidget::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("ColorPreferencesWidget", text); };
    form->setObjectName(QStringLiteral("ColorPreferencesWidget"));
    form->resize(397, 432);
    auto* outer = new QVBoxLayout(form);
    outer->setObjectName(QStringLiteral("verticalLayout"));

    auto* monitor = new QGroupBox(tr("Monitor Profile"), form);
    monitor->setObjectName(QStringLiteral("ColorGroup"));
    auto* grid = new QGridLayout(monitor);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(5);
    chkSystemDefault = new QCheckBox(tr("System Default"), monitor);
    chkSystemDefault->setObjectName(QStringLiteral("chkSystemDefault"));
    chkSystemDefault->setToolTip(tr("Use the system default monitor profile."));
    m_profileEdit = colorPaneField("m_profileEdit", monitor, tr("Currently selected monitor profile"), true);
    m_selectButton = colorPaneFolderButton("m_selectButton", monitor, tr("Select new monitor profile."));
    m_resetButton =
        colorPaneReset("m_resetButton", monitor, tr("Reset monitor profile (using Mac or Windows default profile)"));
    grid->addWidget(chkSystemDefault, 0, 0);
    colorPaneRow(grid, 1, "horizontalLayout_3", m_profileEdit, m_selectButton, m_resetButton);
    outer->addWidget(monitor);

    auto* files = new QGroupBox(tr("File Handling"), form);
    files->setObjectName(QStringLiteral("groupBox"));
    auto* grid2 = new QGridLayout(files);
    grid2->setObjectName(QStringLiteral("gridLayout_2"));
    grid2->setSpacing(5);
    const QString jpegTip = tr("This profile is applied if a JPEG file has no embedded profile.");
    const QString tiffTip = tr("This profile is applied if a TIFF file has no embedded profile.");
    auto* jpegLabel = new QLabel(tr("Default JPEG Profile"), files);
    jpegLabel->setObjectName(QStringLiteral("label"));
    jpegLabel->setToolTip(jpegTip);
    m_defaultJPEGProfileEdit = colorPaneField("m_defaultJPEGProfileEdit", files, jpegTip, true);
    m_selectJPEGProfile = colorPaneFolderButton("m_selectJPEGProfile", files, jpegTip);
    m_btnResetJPEG = colorPaneReset("m_btnResetJPEG", files);
    auto* tiffLabel = new QLabel(tr("Default TIFF Profile"), files);
    tiffLabel->setObjectName(QStringLiteral("label_2"));
    tiffLabel->setToolTip(tiffTip);
    m_defaultTIFFProfileEdit = colorPaneField("m_defaultTIFFProfileEdit", files, tiffTip, false);
    m_selectTIFFProfile = colorPaneFolderButton("m_selectTIFFProfile", files, tiffTip);
    m_btnResetTIFF = colorPaneReset("m_btnResetTIFF", files);
    auto* note = new QLabel(
        tr("A default profile is applied when a TIFF or JPEG image does not contain an embedded color profile. "
           "Generally, when a file does not include an embedded color profile, it was edited in a color space close "
           "to sRGB. Note that this is not the Working Space to be used for JPEG or TIFF images."),
        files);
    note->setObjectName(QStringLiteral("label_3"));
    note->setWordWrap(true);
    grid2->addWidget(jpegLabel, 0, 0);
    colorPaneRow(grid2, 1, "horizontalLayout", m_defaultJPEGProfileEdit, m_selectJPEGProfile, m_btnResetJPEG);
    grid2->addWidget(tiffLabel, 2, 0);
    colorPaneRow(grid2, 3, "horizontalLayout_2", m_defaultTIFFProfileEdit, m_selectTIFFProfile, m_btnResetTIFF);
    grid2->addItem(new QSpacerItem(340, 14, QSizePolicy::Minimum, QSizePolicy::Fixed), 4, 0);
    grid2->addWidget(note, 5, 0);
    outer->addWidget(files);
    outer->addStretch(1);

}

ColorPreferencesWidget::ColorPreferencesWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    connect(m_resetButton, &QPushButton::clicked, this, &ColorPreferencesWidget::resetProfile);
    connect(m_selectButton, &CIconButton::clicked, this, &ColorPreferencesWidget::selectProfile);
    connect(m_selectJPEGProfile, &CIconButton::clicked, this, &ColorPreferencesWidget::selectJPEGProfile);
    connect(m_selectTIFFProfile, &CIconButton::clicked, this, &ColorPreferencesWidget::selectTIFFProfile);
    connect(m_btnResetJPEG, &QPushButton::clicked, this, &ColorPreferencesWidget::resetJpegProfile);
    connect(m_btnResetTIFF, &QPushButton::clicked, this, &ColorPreferencesWidget::resetTiffProfile);
    connect(chkSystemDefault, &QCheckBox::toggled, this, &ColorPreferencesWidget::on_chkSystemDefault_toggled);
}

ColorPreferencesWidget::~ColorPreferencesWidget() = default;

QString ColorPreferencesWidget::systemProfile()
{
    const QString found = globals ? globals->systemMonitorProfile() : QString();
    return found.isEmpty() ? ICCManager::getDefaultMonitorProfileName(QString()).toQString() : found;
}

void ColorPreferencesWidget::loadSettings()
{
    if (!globals)
        return;
    m_useSystemProfile = globals->useSystemProfile;
    m_pendingProfile = m_useSystemProfile ? BString(systemProfile()) : globals->monitorProfile;
    if (QFileInfo::exists(m_pendingProfile.toQString()))
        m_profileEdit->setText(QFileInfo(m_pendingProfile.toQString()).fileName());
    else
        resetProfile();
    chkSystemDefault->setChecked(m_useSystemProfile);
    m_defaultJPEGProfileEdit->setText(globals->defaultJPEGProfile.toQString());
    m_defaultTIFFProfileEdit->setText(globals->defaultTIFFProfile.toQString());
    updateUi();
}

void ColorPreferencesWidget::updateUi()
{
    for (QWidget* each : {static_cast<QWidget*>(m_profileEdit), static_cast<QWidget*>(m_selectButton),
                          static_cast<QWidget*>(m_resetButton)})
        each->setEnabled(!m_useSystemProfile);
}

void ColorPreferencesWidget::on_chkSystemDefault_toggled(bool on)
{
    m_useSystemProfile = on;
    if (on)
        resetProfile();
    updateUi();
}

void ColorPreferencesWidget::resetProfile()
{
    m_pendingProfile = BString(systemProfile());
    m_profileEdit->setText(QFileInfo(m_pendingProfile.toQString()).fileName());
}

void ColorPreferencesWidget::resetJpegProfile()
{
    m_defaultJPEGProfileEdit->setText(QLatin1String(kColorPaneDefaultInput));
}

void ColorPreferencesWidget::resetTiffProfile()
{
    m_defaultTIFFProfileEdit->setText(QLatin1String(kColorPaneDefaultInput));
}

void ColorPreferencesWidget::selectProfile()
{
    const QString chosen = ModalRunner::current().chooseFile(this, tr("Choose a monitor profile"),
                                                             m_pendingProfile.toQString(), tr("Monitor Profile (*.*)"));
    if (chosen.isEmpty())
        return;
    if (!QFileInfo::exists(chosen)) {
        colorPaneCannotOpen();
        resetProfile();
        return;
    }
    if (ICCManager::instance()->validMonitorProfile(chosen)) {
        m_pendingProfile = BString(chosen);
        m_profileEdit->setText(QFileInfo(chosen).fileName());
    } else {
        CWarningDialog::inform(nullptr, tr("Not a valid monitor profile."),
                               tr("Zandrel 2 only supports RGB color profiles."));
    }
}

void ColorPreferencesWidget::selectInputProfile(const QString& caption, QLabel* label,
                                                void (ColorPreferencesWidget::*reset)())
{
    const QString chosen =
        ModalRunner::current().chooseFile(this, caption, colorPaneProfilesFolder(), tr("Profile (*.*)"));
    if (chosen.isEmpty())
        return;
    if (!QFileInfo::exists(chosen)) {
        colorPaneCannotOpen();
        (this->*reset)();
        return;
    }
    if (!ICCManager::instance()->validInputProfile(chosen)) {
        CWarningDialog::inform(nullptr, tr("Not a valid input profile."),
                               tr("Zandrel 2 only supports RGB color profiles."));
        return;
    }
    // A bare name is looked for in the shipped profiles folder only, so a
    // profile from anywhere else is kept by its full path.
    const QFileInfo info(chosen);
    const bool shipped = QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(colorPaneProfilesFolder());
    label->setText(shipped ? info.fileName() : info.absoluteFilePath());
}

void ColorPreferencesWidget::selectJPEGProfile()
{
    selectInputProfile(tr("Choose a default JPEG profile"), m_defaultJPEGProfileEdit,
                       &ColorPreferencesWidget::resetJpegProfile);
}

void ColorPreferencesWidget::selectTIFFProfile()
{
    selectInputProfile(tr("Choose a default TIFF profile"), m_defaultTIFFProfileEdit,
                       &ColorPreferencesWidget::resetTiffProfile);
}

void ColorPreferencesWidget::saveSettings()
{
    if (!globals)
        return;
    if (m_useSystemProfile)
        m_pendingProfile = BString(systemProfile());
    if (globals->monitorProfile.toQString() != m_pendingProfile.toQString())
        colorPaneRefreshViews();
    if (m_defaultJPEGProfileEdit->text() != globals->defaultJPEGProfile.toQString())
        colorPaneRefreshViews();
    if (m_defaultTIFFProfileEdit->text() != globals->defaultTIFFProfile.toQString())
        colorPaneRefreshViews();
    globals->setUseSystemProfile(m_useSystemProfile);
    globals->setMonitorProfile(m_pendingProfile);
    globals->setDefaultJPEGProfile(BString(m_defaultJPEGProfileEdit->text()));
    globals->setDefaultTIFFProfile(BString(m_defaultTIFFProfileEdit->text()));
}
