#include "pipe/engine/Pipe.h"

#include "core/state/Globals.h"
#include "pipe/engine/CLManager.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/PipeStages.h"

#include <mutex>

namespace {

enum When { eAlways, eProfilerOn, eProfilerOff };

struct StageRow
{
    const char* name;
    bool hasTwin; // an OpenCL twin exists
    When when;
};

// The main pipe. Crop and the equaliser move ahead of the first colour
// conversion in profiler mode.
const StageRow kMainStages[] = {
    {"UncompressedRawData", false, eAlways},
    {"RawNoise", true, eAlways},
    {"Demosaic", true, eAlways},
    {"TiffSrc", false, eAlways},
    {"JpegSrc", false, eAlways},
    {"Mip", false, eAlways},
    {"PreScalingFilter", false, eAlways},
    {"Crop", false, eProfilerOn},
    {"Equalizer", false, eProfilerOn},
    {"CameraRgbToWorkingspace_Rendered", false, eAlways},
    {"CloneLayer", false, eAlways},
    {"HealRendererFilter", false, eAlways},
    {"Highlights", true, eAlways},
    {"SpatialDistortion", false, eAlways},
    {"Positive Vignette", false, eAlways},
    {"Mirror", false, eAlways},
    {"Crop", false, eProfilerOff},
    {"WhiteBalance", false, eAlways},
    {"AutoLevel", false, eAlways},
    {"Exposure", true, eAlways},
    {"FillLight", false, eAlways},
    {"USM", true, eAlways},
    {"CameraRgbToWorkingspace_Raw", true, eAlways},
    {"PerfectlyClear", false, eAlways},
    {"Sharpen", true, eAlways},
    {"Invert", false, eAlways},
    {"Color", false, eAlways},
    {"SelectiveColor", false, eAlways},
    {"RgbToLab", false, eAlways},
    {"LabToRgb", false, eAlways},
    {"Curves", false, eAlways},
    {"Negative Vignette", false, eAlways},
    {"WorkingToMonitor", true, eAlways},
    {"AthentechPFCNoise", false, eAlways},
    {"RedeyeBuf", false, eAlways},
    {"Redeye", false, eAlways},
};

const char* const kPostStages[] = {"VersionStackSrc", "PostImage", "AthentechPFCNoise", "RedeyeBuf", "Redeye"};
const char* const kPreviewStages[] = {"JpegSrc", "Mip", "WorkingToMonitor"};

std::mutex s_PipeLock;
std::mutex s_PostPipeLock;
std::mutex s_JpegPipeLock;
// Null until first use, and again after discardInstances().
Pipe* s_pipe = nullptr;
PostPipe* s_postPipe = nullptr;
SimpleJpegPipe* s_jpegPipe = nullptr;

std::mutex s_hookLock;
std::function<void(ImagePipeline&)> s_pluginStagesHook;

const PipeStages& stagesOf(const PipeInputs& inputs)
{
    return inputs.stages ? *inputs.stages : PipeStages::global();
}

// A built-in stage the pipe refuses means two stages share a name: every
// look-up by name would be ambiguous, so the program cannot go on.
void appendBuiltIn(ImagePipeline& pipeline, PipeFilter* filter)
{
    if (!pipeline.addFilter(filter, ImagePipeline::eEnd, QString()))
        qFatal("Filter name collision");
}

} // namespace

PipeInputs PipeInputs::fromProgram()
{
    PipeInputs inputs;
    inputs.openCL = CLManager::instance()->isEnabled();
    inputs.profilerMode = globals && globals->profilerMode;
    std::lock_guard<std::mutex> locker(s_hookLock);
    inputs.addPluginStages = s_pluginStagesHook;
    return inputs;
}

void PipeInputs::setPluginStagesHook(std::function<void(ImagePipeline&)> hook)
{
    std::lock_guard<std::mutex> locker(s_hookLock);
    s_pluginStagesHook = std::move(hook);
}

QStringList Pipe::stageNames(bool profilerMode)
{
    QStringList names;
    for (const StageRow& row : kMainStages) {
        if (row.when == eAlways || (row.when == eProfilerOn) == profilerMode)
            names << QLatin1String(row.name);
    }
    return names;
}

Pipe::Pipe(const PipeInputs& inputs)
{
    const PipeStages& stages = stagesOf(inputs);
    for (const StageRow& row : kMainStages) {
        if (row.when != eAlways && (row.when == eProfilerOn) != inputs.profilerMode)
            continue;
        appendBuiltIn(m_pipeline, stages.create(QLatin1String(row.name), row.hasTwin && inputs.openCL));
    }
    if (inputs.addPluginStages)
        inputs.addPluginStages(m_pipeline);
    m_pipeline.numberSteps();
}

Pipe* Pipe::instance()
{
    std::lock_guard<std::mutex> locker(s_PipeLock);
    if (!s_pipe)
        s_pipe = new Pipe(PipeInputs::fromProgram());
    return s_pipe;
}

void Pipe::discardInstances()
{
    // The dropped pipes are left allocated: a caller may still hold one.
    {
        std::lock_guard<std::mutex> locker(s_PipeLock);
        s_pipe = nullptr;
    }
    {
        std::lock_guard<std::mutex> locker(s_PostPipeLock);
        s_postPipe = nullptr;
    }
    std::lock_guard<std::mutex> locker(s_JpegPipeLock);
    s_jpegPipe = nullptr;
}

namespace {
template <size_t N> QStringList namesOf(const char* const (&names)[N])
{
    QStringList list;
    for (const char* name : names)
        list << QLatin1String(name);
    return list;
}

// The output and preview pipes: processor stages only, no plug-in stages.
void buildFixedPipe(ImagePipeline& pipeline, const PipeInputs& inputs, const QStringList& names)
{
    const PipeStages& stages = stagesOf(inputs);
    for (const QString& name : names)
        appendBuiltIn(pipeline, stages.create(name, false));
    pipeline.numberSteps();
}
} // namespace

QStringList PostPipe::stageNames()
{
    return namesOf(kPostStages);
}

PostPipe::PostPipe(const PipeInputs& inputs)
{
    buildFixedPipe(m_pipeline, inputs, stageNames());
}

ImagePipeline* PostPipe::instance()
{
    std::lock_guard<std::mutex> locker(s_PostPipeLock);
    if (!s_postPipe)
        s_postPipe = new PostPipe(PipeInputs());
    return s_postPipe->pipeline();
}

QStringList SimpleJpegPipe::stageNames()
{
    return namesOf(kPreviewStages);
}

SimpleJpegPipe::SimpleJpegPipe(const PipeInputs& inputs)
{
    buildFixedPipe(m_pipeline, inputs, stageNames());
}

ImagePipeline* SimpleJpegPipe::instance()
{
    std::lock_guard<std::mutex> locker(s_JpegPipeLock);
    if (!s_jpegPipe)
        s_jpegPipe = new SimpleJpegPipe(PipeInputs());
    return s_jpegPipe->pipeline();
}
