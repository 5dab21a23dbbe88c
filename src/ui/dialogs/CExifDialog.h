// A small modal list of every metadata field of the catalogue, shown by
// group and name, from which the user picks the fields a caption shows.
#pragma once

#include <QDialog>
#include <QStringList>

class QDialogButtonBox;
class QListView;
class QVBoxLayout;

// The form, in the shape of a generated one: built in code, as the dialog
// is this small.
class Ui_ExifDialog
{
public:
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

    QVBoxLayout* vboxLayout = nullptr;
    QVBoxLayout* vboxLayout1 = nullptr;
    QListView* listView = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
};

namespace Ui {
class ExifDialog : public Ui_ExifDialog
{
};
} // namespace Ui

class CExifDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CExifDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Lists the fields, runs the dialog and returns the ids of the chosen
    // rows in the selection's order; empty when cancelled or nothing was
    // chosen.
    QStringList getExifProperties();

    Ui::ExifDialog ui;
};
