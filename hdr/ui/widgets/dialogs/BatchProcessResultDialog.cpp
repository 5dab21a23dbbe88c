#include "ui/widgets/dialogs/BatchProcessResultDialog.h"

#include "app/base/DesktopService.h"

#include <QUrl>

BatchProcessResultDialog::BatchProcessResultDialog(QWidget* parent) : QDialog(parent)
{
    m_ui.setupUi(this);
    // A sheet slides out of its parent on desktops that have sheets; on X11
    // it is a plain modal dialog.
    setWindowFlags(Qt::Sheet | Qt::WindowCloseButtonHint);
    connect(m_ui.openDirPushButton, &QPushButton::clicked, this,
            &BatchProcessResultDialog::onExploreResultDirectoryClicked);
    connect(m_ui.closePushButton, &QPushButton::clicked, this, &QDialog::accept);
}

void BatchProcessResultDialog::setResultDirectory(QString const& directory)
{
    m_directory = directory;
}

void BatchProcessResultDialog::setResultText(QString const& text)
{
    m_ui.resultTextBrowser->setPlainText(text);
}

void BatchProcessResultDialog::onExploreResultDirectoryClicked()
{
    if (!DesktopService().openUrl(QUrl::fromLocalFile(m_directory)))
        qWarning("BatchProcessResultDialog::onExploreResultDirectoryClicked: could not open %s",
                 qUtf8Printable(m_directory));
}
