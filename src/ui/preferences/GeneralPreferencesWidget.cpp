#include "ui/preferences/GeneralPreferencesWidget.h"

#include "core/state/Globals.h"
#include "ui/base/ModalRunner.h"
#include "ui/dialogs/CWarningDialog.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QLabel* generalPaneLabel(const char* name, const QString& text, QWidget* parent, const QString& tip = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setToolTip(tip);
    return label;
}

// A button centred between two stretches on its own row.
void generalPaneCentred(QGridLayout* grid, int row, QPushButton* button)
{
    auto* line = new QHBoxLayout();
    line->addStretch(1);
    line->addWidget(button);
    line->addStretch(1);
    grid->addLayout(line, row, 0);
}

} // namespace

void Ui_GeneralPreferencesWidget::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("GeneralPreferencesWidget", text); };
    form->setObjectName(QStringLiteral("GeneralPreferencesWidget"));
    form->resize(616, 528);
    auto* outer = new QVBoxLayout(form);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    auto* group = new QGroupBox(tr("General "), form);
    group->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(group);
    auto* inner = new QVBoxLayout(group);
    inner->setObjectName(QStringLiteral("verticalLayout"));
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    inner->addLayout(grid);

    m_languageCombo = new QComboBox(group);
    m_languageCombo->setObjectName(QStringLiteral("m_languageCombo"));
    m_languageCombo->addItems({tr("English"), tr("German"), tr("French"), tr("Italian"), tr("Dutch"), tr("Japanese")});
    grid->addWidget(generalPaneLabel("textLabel1_2", tr("Language *"), group), 0, 0);
    grid->addWidget(m_languageCombo, 0, 1);

    userFolder_button = new QPushButton(tr("Browse..."), group);
    userFolder_button->setObjectName(QStringLiteral("userFolder_button"));
    m_userFolder_edit = new QLineEdit(group);
    m_userFolder_edit->setObjectName(QStringLiteral("m_userFolder_edit"));
    m_userFolder_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(generalPaneLabel("userfolder_label", tr("User Folder Location *"), group), 2, 0);
    grid->addWidget(userFolder_button, 2, 1, Qt::AlignRight);
    grid->addWidget(m_userFolder_edit, 3, 0, 1, 2);

    catalogFolder_button = new QPushButton(tr("Browse..."), group);
    catalogFolder_button->setObjectName(QStringLiteral("catalogFolder_button"));
    m_catalogFolder_edit = new QLineEdit(group);
    m_catalogFolder_edit->setObjectName(QStringLiteral("m_catalogFolder_edit"));
    m_catalogFolder_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(generalPaneLabel("catalogFolder_label", tr("Default Catalog Location *"), group), 4, 0);
    grid->addWidget(catalogFolder_button, 4, 1, Qt::AlignRight);
    grid->addWidget(m_catalogFolder_edit, 5, 0, 1, 2);

    const QString radiusTip = tr("Radius around tool pointer");
    m_clickCombo = new QComboBox(group);
    m_clickCombo->setObjectName(QStringLiteral("m_clickCombo"));
    m_clickCombo->addItems({tr("Large"), tr("Medium"), tr("Small")});
    m_clickCombo->setToolTip(radiusTip);
    grid->addWidget(generalPaneLabel("m_clickLabel", tr("Default sample size for tools"), group, radiusTip), 7, 0);
    grid->addWidget(m_clickCombo, 7, 1);

    m_bDoAllowCatalogXMPCreation =
        new QCheckBox(tr("Allow automatic Zandrel .xmp creation for photos in Catalogs"), group);
    m_bDoAllowCatalogXMPCreation->setObjectName(QStringLiteral("m_bDoAllowCatalogXMPCreation"));
    m_bDoAllowCatalogXMPCreation->setToolTip(
        tr("Allow Zandrel 2 to create Zandrel .xmp files for photos that are in Catalogs."));
    m_bDoAllowCatalogXMPCreation->setChecked(true);
    grid->addWidget(m_bDoAllowCatalogXMPCreation, 8, 0, 1, 2);
    m_bDoCheckForUpdatesOnStartup = new QCheckBox(tr("Allow Zandrel 2 to check for program updates on startup"), group);
    m_bDoCheckForUpdatesOnStartup->setObjectName(QStringLiteral("m_bDoCheckForUpdatesOnStartup"));
    m_bDoCheckForUpdatesOnStartup->setChecked(true);
    grid->addWidget(m_bDoCheckForUpdatesOnStartup, 9, 0, 1, 2);
    m_allowHover = new QCheckBox(tr("Open collapsed panels by positioning the pointer over them *"), group);
    m_allowHover->setObjectName(QStringLiteral("m_allowHover"));
    m_allowHover->setToolTip(tr("Allow collapsed panels to open when you hover over the side panel tabs."));
    grid->addWidget(m_allowHover, 10, 0, 1, 2);

    const QString hoverTip = tr("Time delay before areas of the application activate when the pointer is positioned "
                                "over them (hover).");
    m_hovertime = new QDoubleSpinBox(group);
    m_hovertime->setObjectName(QStringLiteral("m_hovertime"));
    m_hovertime->setRange(0.0, 10.0);
    m_hovertime->setDecimals(2);
    m_hovertime->setSingleStep(0.5);
    m_hovertime->setValue(0.5);
    m_hovertime->setAlignment(Qt::AlignRight);
    m_hovertime->setToolTip(hoverTip);
    grid->addWidget(generalPaneLabel("hovertime_label", tr("Delay pointer action (seconds)"), group, hoverTip), 11, 0);
    grid->addWidget(m_hovertime, 11, 1);

    // The labels take the room; the choices keep their natural width.
    grid->setColumnStretch(0, 1);
    inner->addStretch(1);
    auto* resets = new QGridLayout();
    resets->setObjectName(QStringLiteral("gridLayout_2"));
    resetWarningBtn = new QPushButton(tr("Re-enable all warning dialogs"), group);
    resetWarningBtn->setObjectName(QStringLiteral("resetWarningBtn"));
    resetWarningBtn->setToolTip(
        tr("<p>Warning dialogs can be deactivated.  Press this button to re-enable all warnings.</p>"));
    resetWarningBtn->setFlat(false);
    resetDefaultFilesButton = new QPushButton(tr("Reset default files *"), group);
    resetDefaultFilesButton->setObjectName(QStringLiteral("resetDefaultFilesButton"));
    resetDefaultFilesButton->setToolTip(
        tr("<p>Restore the default settings, including batches, presets, and other application settings.  This does "
           "not affect batches and settings that you have created.</p>"));
    generalPaneCentred(resets, 0, resetWarningBtn);
    generalPaneCentred(resets, 1, resetDefaultFilesButton);
    inner->addLayout(resets);
    inner->addStretch(1);
    auto* note = new QLabel(tr("<b>*Restart the application to apply the changes.</b>"), group);
    note->setObjectName(QStringLiteral("label"));
    inner->addWidget(note);

    QWidget::setTabOrder(m_languageCombo, m_clickCombo);
    QWidget::setTabOrder(m_clickCombo, m_bDoAllowCatalogXMPCreation);
    QWidget::setTabOrder(m_bDoAllowCatalogXMPCreation, m_bDoCheckForUpdatesOnStartup);
    QWidget::setTabOrder(m_bDoCheckForUpdatesOnStartup, m_allowHover);
    QWidget::setTabOrder(m_allowHover, m_hovertime);
    QWidget::setTabOrder(m_hovertime, resetWarningBtn);
    QWidget::setTabOrder(resetWarningBtn, resetDefaultFilesButton);

}

GeneralPreferencesWidget::GeneralPreferencesWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    connect(resetWarningBtn, &QPushButton::clicked, this, &GeneralPreferencesWidget::enableWarningDialogs);
    connect(userFolder_button, &QPushButton::clicked, this, &GeneralPreferencesWidget::browseForUserFolder);
    connect(catalogFolder_button, &QPushButton::clicked, this, &GeneralPreferencesWidget::browseForCatalogFolder);
    connect(resetDefaultFilesButton, &QPushButton::clicked, this,
            &GeneralPreferencesWidget::on_resetDefaultFilesButton_clicked);
}

GeneralPreferencesWidget::~GeneralPreferencesWidget() = default;

void GeneralPreferencesWidget::loadSettings()
{
    if (!globals)
        return;
    m_clickCombo->setCurrentIndex(std::clamp(globals->clickSize, 0, 2));
    m_allowHover->setChecked(globals->allowHover);
    m_hovertime->setValue(double(float(globals->hoverTime) * 0.001f));
    m_bDoAllowCatalogXMPCreation->setChecked(globals->doAllowCatalogXMPCreation);
    m_bDoCheckForUpdatesOnStartup->setChecked(globals->doCheckForUpdatesOnStartup);
    m_userFolder_edit->setText(QDir::toNativeSeparators(globals->userHome.toQString()));
    m_catalogFolder_edit->setText(QDir::toNativeSeparators(globals->dbHome.toQString()));
    m_languageCombo->setCurrentIndex(globals->language < 0 ? 0 : globals->language);
}

void GeneralPreferencesWidget::saveSettings()
{
    m_restartRequested = false;
    if (!globals)
        return;
    globals->setClickSize(m_clickCombo->currentIndex());
    globals->setAllowHover(m_allowHover->isChecked());
    globals->setHoverTime(int(std::trunc(m_hovertime->value() * 1000.0)));
    globals->setDoAllowCatalogXMPCreation(m_bDoAllowCatalogXMPCreation->isChecked());
    globals->setDoCheckForUpdatesOnStartup(m_bDoCheckForUpdatesOnStartup->isChecked());
    globals->setUserHome(BString(m_userFolder_edit->text()));
    globals->setDBHome(BString(m_catalogFolder_edit->text()));

    const int oldLanguage = globals->language;
    const int newLanguage = m_languageCombo->currentIndex();
    if (oldLanguage == newLanguage)
        return;
    globals->setLanguage(newLanguage, false);
    qDebug() << "Language Change from " << oldLanguage << "to" << newLanguage;
    CWarningDialog warning(tr("Language Changed"), QStringLiteral("LanguageChanged"),
                           window(),
                           tr("Please restart the application to apply the language changes."),
                           tr("Cancel Language Change"), tr("Restart Now"));
    warning.setIgnoreWarning(false);
    if (warning.runWarning()) {
        globals->setLanguage(oldLanguage, false);
        m_languageCombo->setCurrentIndex(oldLanguage);
    } else {
        // The restart waits until the dialog has saved every pane.
        m_restartRequested = true;
    }
}

void GeneralPreferencesWidget::browseForUserFolder()
{
    const QString chosen = ModalRunner::current().chooseFolder(
        this, tr("Choose a storage location for Zandrel 2 user data"), m_userFolder_edit->text());
    if (!chosen.isEmpty())
        m_userFolder_edit->setText(QFileInfo(chosen).absoluteFilePath());
}

void GeneralPreferencesWidget::browseForCatalogFolder()
{
    const QString chosen = ModalRunner::current().chooseFolder(
        this, tr("Choose a default location for Zandrel 2 Catalogs"), m_catalogFolder_edit->text());
    if (!chosen.isEmpty())
        m_catalogFolder_edit->setText(QFileInfo(chosen).absoluteFilePath());
}

void GeneralPreferencesWidget::enableWarningDialogs()
{
    if (globals)
        globals->settings.remove(QStringLiteral("WarningDialog"));
}

void GeneralPreferencesWidget::on_resetDefaultFilesButton_clicked()
{
    if (globals)
        globals->settings.remove(QStringLiteral("DefaultFiles"));
}
