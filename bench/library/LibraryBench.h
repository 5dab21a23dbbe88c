// What the library benchmarks share: one program whose scheduler has the
// io workers the master benchmark asks for.
#pragma once

#include "DngTestWriter.h"
#include "tasks/assets/AssetPtr.h"

#include <QString>

class Asset;
class ImageMasterAsset;
class VersionAsset;

constexpr int kIoWorkers = 4;

// What every catalog benchmark needs of the program once: the option and
// EXIF tables, the browse labels, the camera readers, the stage creators and
// the state object (`globals`, whose folders each benchmark sets).
void benchProgramState();

// Builds the master benchmark's catalog before any timed run.
void prepareMasterBench();

// A version of a new master over a generated DNG in a catalog of its own,
// settings loaded; null when the file or catalog could not be made.
AssetPtr<VersionAsset> catalogedRawVersion();

// The options of a 16-bit Bayer DNG as a camera's converter writes it (a
// colour matrix, a neutral, uncompressed strips), with test samples.
dngtest::DngOptions benchCameraDng(int width, int height);

// A master of a new hard link `name` to `file` in the folder `images`
// (catalogued as `folder`), its reader, EXIF and sizes run; null when the
// link or any of them failed.
AssetPtr<ImageMasterAsset> linkedMaster(const QString& file, const QString& images, Asset* folder, const QString& name);

// The batch export benchmark's child: true when this run is one, and its
// whole work (export, report on standard output, exit status).
bool batchExportChildRequested();
int runBatchExportChild();
