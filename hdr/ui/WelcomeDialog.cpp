#include "ui/WelcomeDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QSettings>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

WelcomeDialog::WelcomeDialog(QString const& page, QWidget* parent)
    : QDialog(parent), m_browser(new QTextBrowser), m_box(new QCheckBox(tr("Don't show this window again")))
{
    setWindowTitle(tr("Getting Started"));
    m_browser->setOpenExternalLinks(true);
    m_browser->setSource(QUrl::fromLocalFile(page));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_box);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    resize(720, 520);
}

void WelcomeDialog::done(int result)
{
    if (m_box->isChecked()) {
        QSettings settings(QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
        settings.setValue(QStringLiteral("welcome"), QStringLiteral("disabled"));
    }
    QDialog::done(result);
}
