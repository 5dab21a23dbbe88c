// The status bar's file strip: the browser's image count, then a folder icon
// with the name of the folder that holds the hot version's image file, then
// the version's name. The tool tips give the folder's and the file's
// canonical paths (the absolute ones while the volume is offline). It follows
// the command hub's hot version and refreshes when the version or its master
// finishes loading or the version is renamed.
#pragma once

#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAsset.h"
#include "tasks/assets/AssetRequestor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

class CImageCountWidget;

namespace Ui {

// The strip's form: the count, a fixed gap, the folder icon and name, a
// fixed gap and the expanding name label.
class FileStatus
{
public:
    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);

    QHBoxLayout* horizontalLayout = nullptr;
    CImageCountWidget* widget = nullptr;
    QLabel* lblFolderIcon = nullptr;
    QLabel* lblFolder = nullptr;
    QLabel* lblName = nullptr;
};

} // namespace Ui

class FileStatusWidget : public QWidget, public Ui::FileStatus, public AssetRequestor
{
    Q_OBJECT

public:
    explicit FileStatusWidget(QWidget* parent = nullptr);
    ~FileStatusWidget() override;

    // Refreshes the three labels from the held version and master; a part
    // that is not loaded yet keeps its texts.
    void updateUi();

    void assetComplete(const BaseAssetPtr& asset, int error) override;
    void assetChanged(const BaseAssetPtr& asset) override;

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> newhot);

private:
    void release();

    AssetPtr<VersionAsset> m_version;
    AssetPtr<ImageMasterAsset> m_master;
};
