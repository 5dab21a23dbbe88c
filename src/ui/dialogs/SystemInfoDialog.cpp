#include "ui/dialogs/SystemInfoDialog.h"

#include "core/state/Globals.h"
#include "core/state/SystemInfo.h"

#include "ui_SystemInfoDialog.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QUrl>


SystemInfoDialog::SystemInfoDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(new Ui::SystemInfoDialog)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(m_ui->sysInfo_button, &QPushButton::clicked, this, &SystemInfoDialog::sysInfoClicked);
    connect(m_ui->legal_button, &QPushButton::clicked, this, &SystemInfoDialog::legalClicked);
    connect(m_ui->license_button, &QPushButton::clicked, this, &SystemInfoDialog::licenseClicked);
    sysInfoClicked();
}

SystemInfoDialog::~SystemInfoDialog()
{
    delete m_ui;
}

QString SystemInfoDialog::report()
{
    return SystemInfo::report();
}

QString SystemInfoDialog::pluginInfo()
{
    return SystemInfo::pluginInfo();
}

void SystemInfoDialog::sysInfoClicked()
{
    m_text = report();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    m_ui->m_textBrowser->setFont(font);
    m_ui->m_textBrowser->clear();
    m_ui->m_textBrowser->setPlainText(m_text);
}

void SystemInfoDialog::licenseClicked()
{
    const int language = globals ? globals->language : 0;
    const QString code = Globals::nameForLanguage(language).toUpper();
    const QString systemHome = globals ? globals->systemHome.toQString() : QString();
    m_ui->m_textBrowser->clear();
    m_ui->m_textBrowser->setSource(
        QUrl::fromLocalFile(systemHome + QStringLiteral("/EULAs/EULA-") + code + QStringLiteral(".html")));
}

void SystemInfoDialog::legalClicked()
{
    const QString systemHome = globals ? globals->systemHome.toQString() : QString();
    m_ui->m_textBrowser->clear();
    m_ui->m_textBrowser->setSource(QUrl::fromLocalFile(systemHome + QStringLiteral("/EULAs/legal-info.html")));
}
