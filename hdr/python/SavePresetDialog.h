// Asks for the name (and optionally author, copyright and description) of a
// new tool preset and saves the tool's current settings under it. The
// options area shows, read-only, the parameters the file will hold.
#pragma once

#include <QDialog>

#include <memory>

class PythonBaseParams;
class PythonParameterRepository;
class QTreeWidgetItem;
class Ui_SavePresetDialog;

class SavePresetDialog : public QDialog
{
    Q_OBJECT
public:
    // `params` is not owned and must outlive the dialog.
    SavePresetDialog(PythonBaseParams* params, QWidget* parent);
    ~SavePresetDialog() override;

    Ui_SavePresetDialog* form() const { return m_ui.get(); }
    bool optionsShown() const { return m_optionsShown; }

signals:
    // The preset name as typed, once its file was written.
    void saveFile(const QString& name);

public slots:
    void onOKClicked();
    void onCancelClicked();
    void onOptionsClicked();

private:
    void showOptions(bool shown);
    void fillTree();
    void addChildren(QTreeWidgetItem* item, PythonParameterRepository* repository);

    std::unique_ptr<Ui_SavePresetDialog> m_ui;
    PythonBaseParams* m_params;
    bool m_optionsShown = false;
};
