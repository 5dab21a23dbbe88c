// The import dialog: where the images come from (a folder, or the files
// selected in the browser), which mounted catalog receives them, and every
// option the import job reads: move, copy or add in place, the folder
// layout, renaming, keywords, the job name, presets and the queue that
// receives the new images.
#pragma once

#include "core/base/DbID.h"
#include "library/base/ImportSettings.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class ImportDialog : public QDialog
{
    Q_OBJECT
public:
    // The source text that stands for the browser's selected files.
    static const QString kSelectedFiles;

    // `source` is a folder path or kSelectedFiles.
    ImportDialog(QWidget* parent, const QString& source);
    ~ImportDialog() override;

    // The options shown; after acceptance, those the user chose.
    const ImportSettings& settings() const { return m_settings; }
    void setSettings(const ImportSettings& settings);
    // The receiving catalog's root container; incomplete until accepted
    // with a catalog chosen.
    DbID targetId() const { return m_targetId; }

    QCheckBox* recurseSubfolders = nullptr;

public slots:
    void accept() override;

private slots:
    void chooseSource();
    void fillQueueNames();

private:
    void readControls();

    ImportSettings m_settings;
    DbID m_targetId;
    QString m_source;
    bool m_selectedFiles;
    QPushButton* m_sourceButton = nullptr;
    QComboBox* m_catalog = nullptr;
    QComboBox* m_moveCopy = nullptr;
    QComboBox* m_organize = nullptr;
    QLineEdit* m_folderTemplate = nullptr;
    QCheckBox* m_renameOn = nullptr;
    QLineEdit* m_fileTemplate = nullptr;
    QLineEdit* m_keywords = nullptr;
    QLineEdit* m_jobName = nullptr;
    QLineEdit* m_presets = nullptr;
    QComboBox* m_queueType = nullptr;
    QComboBox* m_queueName = nullptr;
    QCheckBox* m_queueOnlyNew = nullptr;
};
