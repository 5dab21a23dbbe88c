// What the writer requestors need of a version and of its two writers. The
// version asset and its writer assets are built above this folder; they
// implement these mixins (VersionAsset: WritableVersion; VersionWriterAsset:
// PreviewWriter; VSettingsWriterAsset: SettingsWriter).
#pragma once

#include "tasks/assets/AssetPtr.h"

#include <atomic>

class WritableVersion
{
public:
    virtual ~WritableVersion() = default;
    // versionWriterAsset(): writes the version's record and preview; valid
    // when the version has no unsaved modification.
    virtual AssetRef previewWriter() = 0;
    // vSettingsWriterAsset(): writes the version's develop settings; valid
    // once written.
    virtual AssetRef settingsWriter() = 0;
};

class VersionWriter
{
public:
    virtual ~VersionWriter() = default;
    // The version the writer belongs to.
    virtual AssetRef writtenVersion() = 0;

    // Set when the data changed again while a write may be under way; the
    // writer's run clears it as it starts.
    bool writeAgain() const { return m_writeAgain.load(); }
    void setWriteAgain(bool again) { m_writeAgain.store(again); }

private:
    std::atomic<bool> m_writeAgain{false};
};

class PreviewWriter : public VersionWriter
{
};

class SettingsWriter : public VersionWriter
{
public:
    // The writer's validity: its run sets it at the end unless writeAgain
    // was set meanwhile.
    bool written() const { return m_written.load(); }
    void setWritten(bool written) { m_written.store(written); }

private:
    std::atomic<bool> m_written{false};
};
