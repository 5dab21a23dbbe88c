#include "ui/dialogs/AddRenameFormat.h"

AddRenameFormat::AddRenameFormat(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
}

void AddRenameFormat::languageChange()
{
    retranslateUi(this);
}
