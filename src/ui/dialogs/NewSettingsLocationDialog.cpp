#include "ui/dialogs/NewSettingsLocationDialog.h"

#include "ui/base/ModalRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QLayout>

namespace {

// The proposed folder usually does not exist yet: the chooser opens at its
// nearest existing parent.
QString nearestExistingFolder(const QString& path)
{
    QString folder = QDir::cleanPath(path);
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void browseInto(QWidget* parent, QLineEdit* edit, const QString& caption)
{
    const QString folder = ModalRunner::current().chooseFolder(parent, caption, nearestExistingFolder(edit->text()));
    if (!folder.isEmpty())
        edit->setText(folder);
}

} // namespace

NewSettingsLocationDialog::NewSettingsLocationDialog(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    // The form's size suits the font it was drawn with; with a larger font
    // the wrapped explanations need more height at the same width.
    QLayout* grid = layout();
    const int needed = grid->hasHeightForWidth() ? grid->totalHeightForWidth(width()) : sizeHint().height();
    if (needed > height())
        resize(width(), needed);
}

void NewSettingsLocationDialog::on_m_settingsBrowse_clicked()
{
    browseInto(this, m_settingsEdit, tr("Choose Zandrel 2 settings location"));
}

void NewSettingsLocationDialog::on_m_catalogBrowse_clicked()
{
    browseInto(this, m_catalogEdit, tr("Choose default catalog location"));
}
