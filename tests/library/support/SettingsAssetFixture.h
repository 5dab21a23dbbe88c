// A real catalog in a temporary folder, a stand-in version with its image
// master, and the settings asset of that version, for the settings asset,
// history and notice tests.
#pragma once

#include "SettingsTestSupport.h"
#include "TaskTestSupport.h"

#include "library/versions/SettingsAsset.h"
#include "library/versions/SettingsHistoryRecord.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/assets/SettingsVersion.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>

namespace librarytest {

// A version as far as its settings asset needs one. It is valid from the
// start; its master is computed on first wait, running `onMasterRun`.
class FakeVersion : public tasktest::TestAsset, public SettingsVersion
{
public:
    explicit FakeVersion(const DbID& id);

    bool settingsChanged(Settings* change) override;
    AssetRef imageMaster() override { return m_master; }
    void markSidecarChanged() override { ++sidecarMarks; }
    QSize masterFullSize() override { return QSize(4000, 3000); }

    std::function<void()> onMasterRun;
    std::atomic<int> changes{0};
    std::atomic<int> sidecarMarks{0};
    bool rerender = true;
    tasktest::TestAsset* master() const { return static_cast<tasktest::TestAsset*>(m_master.get()); }

private:
    BaseAssetPtr m_master;
};

// Records the settings notices it gets as "before|after: <change> now
// <the asset's base exposure>".
class NoticeRecorder : public AssetRequestor
{
public:
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;
    std::function<void(bool before)> during;
    QStringList seen;
    QString name = QStringLiteral("r");
    QStringList* order = nullptr;
};

class SettingsAssetTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a new version with its settings row the test's version.
    void newVersion();
    // A new settings asset of the version (not loaded).
    AssetPtr<SettingsAsset> newAsset();
    // A new asset, loaded; fails the test when the load does not succeed.
    AssetPtr<SettingsAsset> loaded();
    int load(const AssetPtr<SettingsAsset>& asset);

    // Base-layer rows without options stored, then loaded.
    AssetPtr<SettingsAsset> start();
    // A change of an option of the base layer.
    static std::unique_ptr<Settings> baseChange(const QString& option, double value);
    static std::unique_ptr<Settings> exposure(double value)
    {
        return baseChange(QStringLiteral("exposureval"), value);
    }
    static double exposureOf(const SettingsAsset& asset);
    // Fresh base-layer rows, loaded, with one closed step "Exposure <v>"
    // per value.
    AssetPtr<SettingsAsset> withExposureSteps(std::initializer_list<double> values);

    // Stores settings as the version's current rows and history steps as
    // the catalog would hold them.
    void storeRows(const Settings& settings);
    // Runs `sql` on the catalog's settings file, or its main file.
    void rawSettings(const QString& sql);
    QVariant settingsValue(const QString& sql);

    // What a settings-change command does: merge into the current step or
    // record a new one, then apply the change.
    static void command(SettingsAsset& asset, Settings* change, const QString& text);
    static void undo(SettingsAsset& asset);
    static void redo(SettingsAsset& asset);
    // Writes as the version's settings writer does, holding both locks.
    static bool writeLocked(SettingsAsset& asset);

    QTemporaryDir m_dir;
    unsigned long long m_catalog = 0;
    DbID m_versionId;
    AssetPtr<FakeVersion> m_version;
};

} // namespace librarytest
