// The program state the tool benchmarks run in: the option, EXIF and reader
// tables, the program's pipe stages, the task framework, a catalog in a
// temporary folder, and JPEG masters added to it as ready versions.
#pragma once

#include "core/state/Globals.h"
#include "library/VersionAsset.h"
#include "tasks/AssetPtr.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

// Process CPU time and monotonic wall time, in milliseconds.
double toolBenchCpuMs();
double toolBenchWallMs();
// Delivers the notifications the asset hub has queued (a version's change
// notice among them), in the hub's turn.
void toolBenchDrain();

class ToolBenchCatalog
{
public:
    // Sets the global state to its own, with "support" and "user" folders.
    explicit ToolBenchCatalog(const char* name);

    // A version of a new JPEG master of `scene`, ready with its settings;
    // null when any step fails.
    AssetPtr<VersionAsset> addJpegVersion(const QString& fileName, const QImage& scene);

    QString supportFolder() const { return dir.path() + QStringLiteral("/support"); }

    QTemporaryDir dir;
    Globals state;
    quint64 catalog = 0;
};
