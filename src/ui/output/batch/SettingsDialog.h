// Edits one output of a batch queue: the titles of its pages on the left,
// the chosen page on the right. A plain widget that its host shows as a tab
// (or embeds); it loads an output into its pages, saves its pages into an
// output, fills the pages of a new output with their defaults and keeps the
// hosting tab's title and tooltip in step with the pages.
#pragma once

#include "library/output/OutputFormat.h"

#include "ui_SettingsDialog.h"

#include <QMap>
#include <QModelIndex>
#include <QWidget>

class AdditionalImageWidget;
class GallerySettingsWidget;
class ImageTypeWidget;
class ImportWidget;
class MetadataWidget;
class OutputNameWidget;
class PostProcessingWidget;
class QStringListModel;
class SettingsBase;

class SettingsDialog : public QWidget, private Ui::SettingsDialog
{
    Q_OBJECT
public:
    enum settingOptions : int {
        eImageType = 0,
        eOutputName = 1,
        eGallerySettings = 2,
        eAdditionalImage = 3,
        eMetadata = 4,
        ePostProcessing = 5,
        eImport = 6,
    };
    static constexpr int kPageSlots = 8;

    SettingsDialog(OutputFormat::types type, QWidget* parent);
    ~SettingsDialog() override;

    // The defaults of the first output of a new batch (a file output).
    void DoNew();
    // The defaults of an output added to a batch, by export mode.
    void DoAdd();
    void SetConfig(const OutputFormat* output);
    void SaveConfig(OutputFormat* output);
    // 1 file, 2 gallery, 3 copy; 0 for a dialog of any other type.
    int ExportMode() const { return m_exportMode; }
    // Titles the hosting tab by what the pages show; nothing without a tab
    // widget as host.
    void SetTabText();

    // Set by SaveConfig when "Ask for job name each time" was clicked an
    // odd number of times: the host then forgets the queue's job name.
    bool askForJobChanged = false;

    QString pageTitle(settingOptions kind) const { return m_titles.value(kind); }
    // The page in a display slot; null past the last page.
    SettingsBase* page(int slot) const { return slot >= 0 && slot < kPageSlots ? m_pages[slot] : nullptr; }

public slots:
    void onSettingOptionChange(const QModelIndex& index);
    void enableAdditionalImage(bool on);

private:
    void addPage(settingOptions kind, SettingsBase* page);
    void DoAddFile();
    void DoAddGellary();
    void DoAddCopy();
    // The quality and size defaults every rendered output starts with.
    void resetImageType(int resizeMode);
    void resetName();
    // Embedding, viewer and sharpening defaults of a rendered output.
    void resetRendered();

    int m_exportMode = 0;
    ImageTypeWidget* m_imageType = nullptr;
    OutputNameWidget* m_outputName = nullptr;
    AdditionalImageWidget* m_additionalImage = nullptr;
    MetadataWidget* m_metadata = nullptr;
    PostProcessingWidget* m_postProcessing = nullptr;
    ImportWidget* m_import = nullptr;
    GallerySettingsWidget* m_gallery = nullptr;
    QMap<settingOptions, QString> m_titles;
    SettingsBase* m_pages[kPageSlots] = {};
    int m_pageKinds[kPageSlots] = {};
    int m_currentPage = 0;
    QStringListModel* m_titleModel = nullptr;
    QWidget* m_host = nullptr;
};
