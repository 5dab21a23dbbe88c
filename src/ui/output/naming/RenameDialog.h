// "Rename Versions": the user picks or types a rename pattern for the
// selected versions and sees the name it gives the hot version, with the job
// name, the first [rseq] value and whether every version of a master takes
// the pattern. The dialog renames nothing: its opener reads the pattern
// field, "childVersionsCheck", "seqSpinBox" and "m_JobNameCombo" after
// acceptance and pushes the rename command. It stores its choices in the
// preferences, resets a job counter when asked and saves new rename formats.
// GUI thread only.
#pragma once

#include "library/versions/VersionAsset.h"
#include "tasks/assets/AssetPtr.h"

#include "ui_RenameDialog.h"

#include <QDialog>
#include <QRegularExpressionValidator>

#include <memory>

class SelectionList;

class RenameDialog : public QDialog, public Ui_RenameDialog
{
    Q_OBJECT
public:
    RenameDialog(const SelectionList& selection, QWidget* parent = nullptr, const char* name = nullptr,
                 bool modal = true, Qt::WindowFlags flags = Qt::WindowFlags());
    ~RenameDialog() override;

    // A format name the rename formats file can hold: a name with the
    // file's separator or a line break would read back as another format.
    static bool storableFormatName(const QString& name);

public slots:
    void updatePreview();
    // Puts back the [rseq] counter found at opening: previews set it to the
    // spin box's value, and a cancelled dialog must change no counter.
    void reject() override;

private slots:
    void on_renameCombo_currentIndexChanged(const QString& text);
    void on_addRenameButton_clicked();
    void on_renameStringEdit_textChanged();
    void on_renameStringEdit_editingFinished();
    void on_buttonBox_accepted();
    void on_childVersionsCheck_toggled(bool checked);
    void on_m_JobNameCombo_currentIndexChanged(const QString& text);
    void on_m_JobNameCombo_editTextChanged(const QString& text);

private:
    void init(const SelectionList& selection);
    // The hub's hot version, waited for with its master and the master's
    // EXIF data; false (logged) when one of them is not valid.
    bool refreshHotVersion();
    void enableCounterWidgets(const QString& text, bool closedTokens);

    AssetPtr<VersionAsset> hotVersion;
    std::unique_ptr<QRegularExpressionValidator> nameValidator;
    bool selectionHasMaster = false;
    bool keepExtension = false;
    // The [rseq] counter at opening; unset when there was none.
    bool m_hadRseq = false;
    int m_rseqAtOpening = 0;
};
