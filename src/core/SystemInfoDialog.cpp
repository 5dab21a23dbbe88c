#include "core/SystemInfoDialog.h"

#include "core/Globals.h"
#include "core/SystemInfo.h"

#include "ui_SystemInfoDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QThread>
#include <QUrl>

namespace {

const QString kUnknown = QStringLiteral("Unknown");

QString numberOrUnknown(const std::function<int()>& source)
{
    const int value = source ? source() : 0;
    return value > 0 ? QString::number(value) : kUnknown;
}

// The report's lines on the operating system and the hardware.
QString machineLines()
{
    QString text;
    text += QStringLiteral("OS Version:   %1\n").arg(SystemInfo::osVersionText(SystemInfo::kernelRelease()));
    text += QStringLiteral("Architecture: %1\n").arg(SystemInfo::architectureText(SystemInfo::machine()));
    text += QStringLiteral("CPU Speed:    %1\n").arg(SystemInfo::speedText(SystemInfo::nominalSpeedMHz()));
    text += QStringLiteral("Curr. Speed:  %1\n").arg(SystemInfo::speedText(SystemInfo::currentSpeedMHz()));
    text += QStringLiteral("HW Model:     %1\n").arg(SystemInfo::hardwareModel());
    const QString machine = SystemInfo::machine();
    text += QStringLiteral("HW Class:     %1\n").arg(machine.isEmpty() ? kUnknown : machine);
    return text;
}

} // namespace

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
    const SystemInfo::Sources& sources = SystemInfo::sources();
    const int language = globals ? globals->language : 0;
    const QString systemHome = globals ? globals->systemHome.toQString() : QString();
    const QString userHome = globals ? globals->userHome.toQString() : QString();
    const int processors = QThread::idealThreadCount();

    QString text;
    text += QStringLiteral("Application vers.: %1\n").arg(QCoreApplication::applicationVersion());
    text += QStringLiteral("Built on:     %1\n").arg(SystemInfo::buildDate());
    text += QStringLiteral("Platform:     Linux\n");
    text += QStringLiteral("Language:     %1\n").arg(Globals::nameForLanguage(language));
    text += QStringLiteral("App Path:     %1\n").arg(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    text += QStringLiteral("System Home:  %1\n").arg(QDir::toNativeSeparators(systemHome));
    text += QStringLiteral("User Home:    %1\n").arg(QDir::toNativeSeparators(userHome));
    text += QStringLiteral("Prefs Home:   %1\n").arg(globals ? globals->settings.fileName() : kUnknown);
    text += QStringLiteral("Processors:   %1\n").arg(processors < 1 ? kUnknown : QString::number(processors));
    text += QStringLiteral("CPU Threads:  %1\n").arg(numberOrUnknown(sources.cpuThreads));
    text += QStringLiteral("I/O Threads:  %1\n").arg(numberOrUnknown(sources.ioThreads));
    text += QStringLiteral("B. In-flight: %1\n").arg(globals ? QString::number(globals->batchFlight) : kUnknown);
    text += QStringLiteral("RAM:          %1\n")
                .arg(sources.memoryMegabytes ? QStringLiteral("%1 MB").arg(qint64(sources.memoryMegabytes())) : kUnknown);
    text += QStringLiteral("SIMD Version: %1\n")
                .arg(sources.simdVersion ? QStringLiteral("SSE%1").arg(sources.simdVersion()) : kUnknown);
    text += QStringLiteral("Build Mode:   Release\n");
    text += machineLines();
    text += QStringLiteral("\n\n");
    text += pluginInfo();
    return text;
}

QString SystemInfoDialog::pluginInfo()
{
    const SystemInfo::Sources& sources = SystemInfo::sources();
    return SystemInfo::pluginBlock(sources.plugins ? sources.plugins() : QList<SystemInfo::PluginDescription>(),
                                   globals ? globals->userHome.toQString() : QString(),
                                   globals ? globals->systemHome.toQString() : QString());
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
