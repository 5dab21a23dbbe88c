#include "ui/dialogs/CExifDialog.h"

#include "library/versions/IptcDataDisplay.h"
#include "ui/base/ModalRunner.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHash>
#include <QItemSelectionModel>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

void Ui_ExifDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ExifDialog"));
    dialog->resize(249, 202);
    dialog->setModal(true);
    vboxLayout = new QVBoxLayout(dialog);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout1 = new QVBoxLayout();
    vboxLayout1->setObjectName(QStringLiteral("vboxLayout1"));
    listView = new QListView(dialog);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vboxLayout1->addWidget(listView);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    vboxLayout1->addWidget(buttonBox);
    vboxLayout->addLayout(vboxLayout1);
    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

void Ui_ExifDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("ExifDialog", "Metadata"));
}

CExifDialog::CExifDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    ui.setupUi(this);
    ui.listView->setModel(new QStringListModel(this));
}

QStringList CExifDialog::getExifProperties()
{
    const IptcDataDisplay display;
    QStringList labels;
    QHash<QString, QString> idOfLabel;
    for (const QString& id : display.properties()) {
        QString label = display.getDisplayName(id);
        if (label.isEmpty())
            label = id;
        const QString group = display.getGroupName(id);
        if (!group.isEmpty())
            label = group + QLatin1Char(':') + label;
        labels.append(label);
        idOfLabel.insert(label, id);
    }
    auto* model = static_cast<QStringListModel*>(ui.listView->model());
    model->setStringList(labels);
    model->sort(0, Qt::AscendingOrder);

    QStringList chosen;
    if (ModalRunner::current().exec(*this) != QDialog::Accepted)
        return chosen;
    for (const QModelIndex& index : ui.listView->selectionModel()->selectedIndexes())
        chosen.append(idOfLabel.value(index.data().toString()));
    return chosen;
}
