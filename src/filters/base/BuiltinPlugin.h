// The plug-in the host always loads first, under the pseudo path
// "##builtin##": it adds nothing to the pipe or the options and provides two
// kinds of plug-in data to the other plug-ins, histograms of a main-pipe
// step ("histogram_" and the stage name) and the master's EXIF list
// ("exiflist").
#pragma once

#include "plugins/api/ExifData.h"
#include "plugins/api/HistogramData.h"
#include "plugins/api/Plugin_0.h"
#include "tasks/assets/AssetPtr.h"

#include <QString>
#include <QVector>

class HistogramAsset;
class PipeVersion;

class BuiltinPlugin : public Plugin_0
{
public:
    int priority() override { return 0; }
    QString name() override;
    QString group() override;
    bool init(PluginHub_0* hub, int id, int groupId, QString const& path) override;
    bool registerFilters() override { return true; }
    bool registerOptions() override { return true; }
    bool finish() override { return true; }
    PluginDependency* createDependency(QString const& name) override;
    void toolWidgetCreated(QWidget*) override {}
    QStringList toolFiles() override { return {}; }
    QList<QWidget*> toolWidgets() override { return {}; }

    PluginHub_0* hub() const { return m_hub; }
    int libraryId() const { return m_id; }
    int groupId() const { return m_groupId; }

private:
    PluginHub_0* m_hub = nullptr;
    int m_id = 0;
    int m_groupId = 0;
};

// The histograms of the named main-pipe step's output at pyramid level 4.
// The histogram asset is held only from the start of a run to its end.
class HistogramDataImpl : public HistogramData
{
public:
    explicit HistogramDataImpl(QString const& stepName);
    ~HistogramDataImpl() override;

    QList<PluginDependency*> prerequisites(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) const override
    {
        return {};
    }
    // Waits (throws the task manager's wait status) while the histogram is
    // not ready; a failed histogram's error code when it failed, 0 when the
    // pipe view is not the host's or the step is gone.
    int run(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe) override;
    bool requiresDisk() const override { return false; }
    QString filterName() const override { return m_stepName; }

    QVector<unsigned int> const& redBins() const override { return m_red; }
    QVector<unsigned int> const& greenBins() const override { return m_green; }
    QVector<unsigned int> const& blueBins() const override { return m_blue; }
    QVector<unsigned int> const& lumaBins() const override { return m_luma; }
    unsigned int totalSamples() const override { return m_total; }
    unsigned int maxRed() const override { return m_maxRed; }
    unsigned int maxGreen() const override { return m_maxGreen; }
    unsigned int maxBlue() const override { return m_maxBlue; }
    unsigned int maxLuma() const override { return m_maxLuma; }
    unsigned short minRedValue() const override { return m_lowRed; }
    unsigned short minGreenValue() const override { return m_lowGreen; }
    unsigned short minBlueValue() const override { return m_lowBlue; }
    unsigned short minLumaValue() const override { return quint16(m_lowLuma); }
    unsigned short maxRedValue() const override { return m_highRed; }
    unsigned short maxGreenValue() const override { return m_highGreen; }
    unsigned short maxBlueValue() const override { return m_highBlue; }
    unsigned short maxLumaValue() const override { return quint16(m_highLuma); }

    // The asset kept between a waiting run and the next attempt.
    HistogramAsset* pendingHistogram() const;

private:
    QString m_stepName;
    AssetPtr<HistogramAsset> m_histogram;
    QVector<unsigned int> m_red;
    QVector<unsigned int> m_blue;
    QVector<unsigned int> m_green;
    QVector<unsigned int> m_luma;
    unsigned int m_total = 0;
    unsigned int m_maxRed = 0;
    unsigned int m_maxGreen = 0;
    unsigned int m_maxBlue = 0;
    unsigned int m_maxLuma = 0;
    unsigned short m_highRed = 0;
    unsigned short m_highGreen = 0;
    unsigned short m_highBlue = 0;
    unsigned int m_highLuma = 0;
    unsigned short m_lowRed = 0;
    unsigned short m_lowGreen = 0;
    unsigned short m_lowBlue = 0;
    unsigned int m_lowLuma = 0;
};

// The EXIF field list of the version's master. A settings change never
// drops it (no step).
class ExifDataImpl : public ExifData
{
public:
    ExifDataImpl();
    ~ExifDataImpl() override;

    QList<PluginDependency*> prerequisites(PluginImageSettings_0 const&, PluginPipeSettings_0 const&) const override
    {
        return {};
    }
    // Done at once for a version without EXIF; waits while it is read; the
    // EXIF asset's error code when reading it failed.
    int run(PluginImageSettings_0 const& img, PluginPipeSettings_0 const& pipe) override;
    bool requiresDisk() const override { return true; }
    QString filterName() const override { return QString(); }
    PluginOptionList_0 const* exif() const override;

private:
    BaseAssetPtr m_exif;
    // The version the EXIF belongs to, for its field list.
    PipeVersion* m_version = nullptr;
};
