// One stage of an image pipe. A filter is stateless and shared by every tile
// stack and worker thread: it answers questions about its stage for a develop
// state and a rendering context, and computes the stage for one tile.
// Everything about a tile lives in the StackTile, everything about the
// develop state in the ProcessingSettings handed in.
//
// The layout questions (needsToRun to tileAllocator) must be pure functions
// of their arguments: the tile stack asks them under its lock whenever it
// lays out its steps. run may be called concurrently for different tiles and
// must be restartable from its beginning (a stage waiting for an asset leaves
// through the task protocol and runs again). Failures are thrown as BError.
#pragma once

#include "pipe/engine/StackTile.h"
#include "tasks/assets/AssetPtr.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QTransform>

class Allocator;
class PipeSettings;
class ProcessingSettings;

class PipeFilter
{
public:
    virtual ~PipeFilter();

    // Unique within the pipe: the key for placing plug-in stages and for
    // finding a step by name.
    virtual QString name() = 0;
    // A step that does not run passes its input through.
    virtual bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe);
    // The output of a running slow step is cached per tile.
    virtual bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe);
    // Reads neighbouring tiles of the previous step, which is then cached.
    virtual bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe);
    // Produces pixels without an input image.
    virtual bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe);
    // Wants an OpenCL command queue when it runs.
    virtual bool isOpenCL(ProcessingSettings const& settings, PipeSettings const& pipe);
    // The cached output is filled only by the cache tile's own run.
    virtual bool isTempBuffer(ProcessingSettings const& settings, PipeSettings const& pipe);
    virtual StackTile::PixelFormat pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe);
    // The 16-bit value that stands for full scale after the stage; 0 keeps
    // the previous step's.
    virtual quint16 whitePoint(ProcessingSettings const& settings, PipeSettings const& pipe);
    virtual QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in);
    virtual QTransform transform(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in);
    // Assets the stage will use for the tile; started before run.
    virtual QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                              StackTile& tile);
    virtual void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile);
    // The stage's output for the tile was just produced or taken from the cache.
    virtual void tileTouched(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile);
    virtual Allocator* tileAllocator(ProcessingSettings const& settings, PipeSettings const& pipe);

    // The stage's index in its pipe; 0 until the pipe is complete.
    int step() const { return m_step; }

private:
    friend class ImagePipeline;
    int m_step = 0;
};

// A stage whose filter is not part of the program yet: it keeps its name and
// its place in the pipe, so step numbers are final, and never runs.
class PassThroughFilter : public PipeFilter
{
public:
    explicit PassThroughFilter(const QString& name) : m_name(name) {}
    QString name() override { return m_name; }

private:
    QString m_name;
};
