// The program's three pipes, each built once on first use and shared by
// every tile stack that renders with it:
//   Pipe            the develop pipe, from sensor data or a decoded file to
//                   the monitor; plug-ins add stages to it;
//   PostPipe        the output pipe over a version's developed image;
//   SimpleJpegPipe  the preview pipe over an embedded JPEG.
// Stage names are stable keys: the rest of the program finds steps by name.
#pragma once

#include "pipe/engine/ImagePipeline.h"

#include <QStringList>

#include <functional>

class PipeStages;

// What a pipe is built from. The program's pipes take them from the OpenCL
// manager, the global state and the plug-in host (fromProgram); tests give
// their own.
struct PipeInputs
{
    // Install the OpenCL twins where a stage has one.
    bool openCL = false;
    // "/Preferences/Devel/profilerMode": crop and equaliser before the first
    // colour conversion.
    bool profilerMode = false;
    // Null means PipeStages::global().
    const PipeStages* stages = nullptr;
    // Lets the plug-ins add their stages to the main pipe; empty for none.
    std::function<void(ImagePipeline& pipeline)> addPluginStages;

    static PipeInputs fromProgram();
    // Set at start-up by the plug-in host.
    static void setPluginStagesHook(std::function<void(ImagePipeline& pipeline)> hook);
};

class Pipe
{
public:
    // Builds the pipe on the first call, under its own lock.
    static Pipe* instance();
    // Forgets the three shared pipes, so that the next calls build them again
    // from the stage creators registered by then (tests that check the
    // building; the program never calls it).
    static void discardInstances();

    explicit Pipe(const PipeInputs& inputs);
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    ImagePipeline* pipeline() { return &m_pipeline; }

    // The built-in stage names in order, for the given profiler mode.
    static QStringList stageNames(bool profilerMode);

private:
    ImagePipeline m_pipeline;
};

class PostPipe
{
public:
    static ImagePipeline* instance();
    explicit PostPipe(const PipeInputs& inputs);
    ImagePipeline* pipeline() { return &m_pipeline; }
    static QStringList stageNames();

private:
    ImagePipeline m_pipeline;
};

class SimpleJpegPipe
{
public:
    static ImagePipeline* instance();
    // Always the processor stages, whatever inputs.openCL says.
    explicit SimpleJpegPipe(const PipeInputs& inputs);
    ImagePipeline* pipeline() { return &m_pipeline; }
    static QStringList stageNames();

private:
    ImagePipeline m_pipeline;
};
