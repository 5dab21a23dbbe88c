#include "ui/dialogs/CheckForUpdatesDialog.h"

#include "ui_CheckForUpdatesDialog.h"

#include <QDebug>
#include <QDesktopServices>

CheckForUpdatesDialog::CheckForUpdatesDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(new Ui::CheckForUpdatesDialog)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QPalette palette = m_ui->m_textBrowser->palette();
    palette.setColor(QPalette::Active, QPalette::Base, QColor(239, 239, 239));
    palette.setColor(QPalette::Inactive, QPalette::Base, QColor(239, 239, 239));
    palette.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
    m_ui->m_textBrowser->setPalette(palette);
    init();
}

CheckForUpdatesDialog::~CheckForUpdatesDialog()
{
    delete m_ui;
}

void CheckForUpdatesDialog::init()
{
    connect(m_ui->m_OKButton, &QPushButton::clicked, this, &CheckForUpdatesDialog::OKClicked);
    connect(m_ui->m_textBrowser, &QTextBrowser::anchorClicked, this, &CheckForUpdatesDialog::openLink);
    m_ui->m_textBrowser->clear();
    showText(tr("Connecting to the server. Please wait..."));
}

void CheckForUpdatesDialog::showText(const QString& text)
{
    m_ui->m_textBrowser->setHtml(UpdateText::linkified(text));
}

void CheckForUpdatesDialog::setTitle(const QString& title)
{
    setWindowTitle(title);
}

void CheckForUpdatesDialog::present()
{
    show();
    raise();
    activateWindow();
}

void CheckForUpdatesDialog::dispose()
{
    hide();
    deleteLater();
}

void CheckForUpdatesDialog::OKClicked()
{
    hide();
    if (okClicked)
        okClicked();
}

void CheckForUpdatesDialog::openLink(const QUrl& url)
{
    if (!UpdateText::isOpenableLink(url)) {
        qDebug().noquote() << QStringLiteral("Update check: not opening %1").arg(url.toDisplayString());
        return;
    }
    QDesktopServices::openUrl(url);
}
