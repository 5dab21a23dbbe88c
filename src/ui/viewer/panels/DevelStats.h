// The "RAW Stats" tab of the developer window: the raw statistics of the
// hot version (DSModel) with the raw-decoding switches it is measured with,
// and a series mode that lists the green median of every selected version
// against its ISO, as a text to copy. Without a hot version both buttons
// are disabled.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QList>
#include <QWidget>

#include <functional>

class CIconButton;
class DSModel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;
class VersionAsset;

class DevelStats : public QWidget, public AssetRequestor
{
    Q_OBJECT

public:
    explicit DevelStats(QWidget* parent = nullptr);
    ~DevelStats() override;

    virtual void loadSettings();
    virtual void saveSettings();

    // The ISO of a version's EXIF list; 0 when it has none.
    static int isoOf(const AssetPtr<VersionAsset>& version);
    // Where the series takes its versions from; the top browser window's
    // selection unless replaced.
    void setSelectionSource(std::function<QList<DbID>()> source);

    DSModel* model() const { return m_model; }

    QTableView* statTable = nullptr;
    QGroupBox* groupBox = nullptr;
    QCheckBox* blackSub = nullptr;
    QCheckBox* inputScale = nullptr;
    QCheckBox* applyGains = nullptr;
    QCheckBox* chkHighlightRecovery = nullptr;
    QGroupBox* seriesGroupBox = nullptr;
    QLabel* lblSeries = nullptr;
    CIconButton* btnCopy = nullptr;
    QCheckBox* processCenter = nullptr;
    QLabel* isoLabel = nullptr;
    QPushButton* calculateButton = nullptr;
    QPushButton* calcSeries = nullptr;

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> newhot);
    void on_calcSeries_clicked();
    void on_calculateButton_clicked();
    void on_blackSub_toggled(bool on);
    void on_inputScale_toggled(bool on);
    void on_applyGains_toggled(bool on);
    void on_processCenter_toggled(bool on);
    void on_chkHighlightRecovery_toggled(bool on);
    void on_btnCopy_clicked();

private:
    DSModel* m_model = nullptr;
    std::function<QList<DbID>()> m_selection;
};
