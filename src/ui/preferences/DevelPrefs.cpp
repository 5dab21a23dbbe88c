#include "ui/preferences/DevelPrefs.h"

#include "core/state/Globals.h"
#include "ui/base/ModalRunner.h"
#include "ui/widgets/CIconButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const char* const kWheelKey = "/Preferences/wheelUpZoomsIn";
const char* const kAdvancedColorKey = "/Preferences/SelectiveColorWidget/showAdvancedControls";
const char* const kLowMemKey = "/Preferences/OpenCL/LowMem";

QCheckBox* develPrefsCheck(const char* name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    if (!tip.isEmpty())
        box->setToolTip(tip);
    return box;
}

// A folder the user picked; empty when the chooser was cancelled or the
// answer names no folder.
QString develPrefsFolder(QWidget* parent, const QString& caption)
{
    const QString answer = ModalRunner::current().chooseFolder(parent, caption, QString());
    return !answer.isEmpty() && QFileInfo(answer).isDir() ? answer : QString();
}

} // namespace

DevelPrefs::DevelPrefs(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DevelPrefs"));
    auto* outer = new QVBoxLayout(this);
    chkProfilerMode = develPrefsCheck("chkProfilerMode", tr("Enable Profiler Mode (Requires Restart)"), QString(), this);
    outer->addWidget(chkProfilerMode);

    argyllBox = new QGroupBox(tr("Argyll CMS"), this);
    argyllBox->setObjectName(QStringLiteral("argyllBox"));
    auto* grid = new QGridLayout(argyllBox);
    grid->setObjectName(QStringLiteral("gridLayout"));
    const QIcon folder((globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images/folder.svg"));
    const struct
    {
        const char* label;
        QString text;
        QString tip;
        const char* edit;
        const char* button;
        QString buttonTip;
    } rows[] = {
        {"label", tr("bin Folder"), tr("Location of the Argyll CMS 'bin' folder."), "txtBin", "btnBin",
         tr("Select the Argyll CMS 'bin' folder.")},
        {"label_3", tr("ref Folder"), tr("Location of the Argyll CMS 'ref' folder."), "txtRef", "btnRef",
         tr("Select the Argyll CMS 'ref' folder.")},
    };
    QLineEdit* edits[2] = {};
    CIconButton* buttons[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(rows[i].text, argyllBox);
        label->setObjectName(QLatin1String(rows[i].label));
        label->setToolTip(rows[i].tip);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, i, 0);
        edits[i] = new QLineEdit(argyllBox);
        edits[i]->setObjectName(QLatin1String(rows[i].edit));
        edits[i]->setReadOnly(true);
        edits[i]->setToolTip(rows[i].tip);
        grid->addWidget(edits[i], i, 1);
        buttons[i] = new CIconButton(argyllBox);
        buttons[i]->setObjectName(QLatin1String(rows[i].button));
        buttons[i]->setToolTip(rows[i].buttonTip);
        buttons[i]->setIcon(folder);
        buttons[i]->setIconSize(QSize(20, 20));
        grid->addWidget(buttons[i], i, 2);
    }
    txtBin = edits[0];
    txtRef = edits[1];
    btnBin = buttons[0];
    btnRef = buttons[1];
    outer->addWidget(argyllBox);

    groupBox = new QGroupBox(tr("Raw Processing"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* raw = new QVBoxLayout(groupBox);
    raw->setObjectName(QStringLiteral("verticalLayout"));
    blackSub = develPrefsCheck("blackSub", tr("Black Subtraction"), tr("Subtract Black level from raw data."), groupBox);
    inputScale = develPrefsCheck("inputScale", tr("Input Scalling"), tr("Scale Raw Data to full range post black op."),
                                 groupBox);
    applyGains = develPrefsCheck("applyGains", tr("Apply Gains"), tr("Apply WB Gains to raw data."), groupBox);
    for (QCheckBox* box : {blackSub, inputScale, applyGains})
        raw->addWidget(box);
    outer->addWidget(groupBox);

    auto* resource = new QHBoxLayout();
    resource->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* resourceLabel = new QLabel(tr("Resource Usage:"), this);
    resourceLabel->setObjectName(QStringLiteral("label_2"));
    resource->addWidget(resourceLabel);
    resource_combo = new QComboBox(this);
    resource_combo->setObjectName(QStringLiteral("resource_combo"));
    resource_combo->addItems({tr("Normal"), tr("Ludicrous")});
    resource->addWidget(resource_combo);
    resource->addStretch(1);
    outer->addLayout(resource);

    chkWheelUpZoomsIn = develPrefsCheck("chkWheelUpZoomsIn", tr("Use Mouse Wheel Up to Zoom In"),
                                        tr("Mouse Wheel Up Zooms in on images and Mouse Wheel Down zooms out."), this);
    chkAdvancedColorCorrection =
        develPrefsCheck("chkAdvancedColorCorrection", tr("Show advanced Color Correction controls"),
                        tr("You must restart for changes to take effect."), this);
    hr_checkbox = develPrefsCheck("hr_checkbox", tr("Enable Highlight recovery"), QString(), this);
    m_lowMemCheck = develPrefsCheck("m_lowMemCheck", tr("Conserve GPU memory (OpenCL)"), QString(), this);
    for (QCheckBox* box : {chkWheelUpZoomsIn, chkAdvancedColorCorrection, hr_checkbox, m_lowMemCheck})
        outer->addWidget(box);
    outer->addStretch(1);

    connect(chkWheelUpZoomsIn, &QCheckBox::toggled, this, &DevelPrefs::on_chkWheelUpZoomsIn_toggled);
    connect(chkAdvancedColorCorrection, &QCheckBox::toggled, this, &DevelPrefs::on_chkAdvancedColorCorrection_toggled);
    connect(btnBin, &CIconButton::clicked, this, &DevelPrefs::on_btnBin_clicked);
    connect(btnRef, &CIconButton::clicked, this, &DevelPrefs::on_btnRef_clicked);

    if (globals) {
        chkWheelUpZoomsIn->setChecked(globals->settings.value(QLatin1String(kWheelKey), true).toBool());
        chkAdvancedColorCorrection->setChecked(globals->settings.value(QLatin1String(kAdvancedColorKey), false).toBool());
    }
}

void DevelPrefs::loadSettings()
{
    if (!globals)
        return;
    blackSub->setChecked(globals->blackSub.load());
    applyGains->setChecked(globals->applyGains.load());
    inputScale->setChecked(globals->inputScale.load());
    resource_combo->setCurrentIndex(globals->resourceUsage);
    hr_checkbox->setChecked(globals->hrON);
    chkProfilerMode->setChecked(globals->profilerMode);
    globals->settings.beginGroup(QStringLiteral("ArgyllCms"));
    m_binPath = globals->settings.value(QStringLiteral("binPath"), QString()).toString();
    m_refPath = globals->settings.value(QStringLiteral("refPath"), QString()).toString();
    globals->settings.endGroup();
    txtBin->setText(m_binPath);
    txtRef->setText(m_refPath);
    m_lowMemCheck->setChecked(globals->settings.value(QLatin1String(kLowMemKey), true).toBool());
}

void DevelPrefs::saveSettings()
{
    if (!globals)
        return;
    globals->blackSub = blackSub->isChecked();
    globals->inputScale = inputScale->isChecked();
    globals->applyGains = applyGains->isChecked();
    globals->setResourceUsage(resource_combo->currentIndex());
    globals->sethrON(hr_checkbox->isChecked());
    globals->settings.beginGroup(QStringLiteral("ArgyllCms"));
    globals->settings.setValue(QStringLiteral("binPath"), m_binPath);
    globals->settings.setValue(QStringLiteral("refPath"), m_refPath);
    globals->settings.endGroup();
    globals->settings.setValue(QLatin1String(kLowMemKey), m_lowMemCheck->isChecked());
    globals->setProfilerMode(chkProfilerMode->isChecked());
}

void DevelPrefs::on_chkWheelUpZoomsIn_toggled(bool b)
{
    if (globals)
        globals->settings.setValue(QLatin1String(kWheelKey), b);
}

void DevelPrefs::on_chkAdvancedColorCorrection_toggled(bool b)
{
    if (globals)
        globals->settings.setValue(QLatin1String(kAdvancedColorKey), b);
}

void DevelPrefs::on_btnBin_clicked()
{
    const QString folder = develPrefsFolder(this, QStringLiteral("Select the Argyll CMS 'bin' Folder"));
    if (folder.isEmpty())
        return;
    m_binPath = folder;
    txtBin->setText(m_binPath);
}

void DevelPrefs::on_btnRef_clicked()
{
    const QString folder = develPrefsFolder(this, QStringLiteral("Select the Argyll CMS 'ref' Folder"));
    if (folder.isEmpty())
        return;
    m_refPath = folder;
    txtRef->setText(m_refPath);
}
