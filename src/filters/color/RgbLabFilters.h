// The Lab section of the main pipe: "RgbToLab" and "LabToRgb" bracket the
// stages that want Lab16 tiles. No built-in stage stands between them, so
// they convert only when a stage inserted there (a plug-in) runs for the
// tile's stack. Both look the stage names up in the main pipe.
#pragma once

#include "pipe/engine/PipeFilter.h"

class BImage;
class ImagePipeline;

class RgbToLabFilter : public PipeFilter
{
public:
    // `main` stands for the program's main pipe (null: Pipe::instance()).
    explicit RgbToLabFilter(ImagePipeline* main = nullptr) : m_main(main) {}

    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // True when a stage between the two runs in the tile's stack.
    static bool needsToRun(StackTile const& tile, ImagePipeline* main = nullptr);
    // Linear working RGB to Lab16 in place; false (logged) without the
    // working profile or its parameters.
    static bool convert(BImage* image, QSize active);
    static ImagePipeline* mainPipeline(ImagePipeline* main);
    // Stops the program on a tile image the pipe's contract never delivers.
    static void checkFormat(BImage* image, PipeSettings const& pipe);

private:
    ImagePipeline* m_main;
};

class LabToRgbFilter : public PipeFilter
{
public:
    explicit LabToRgbFilter(ImagePipeline* main = nullptr) : m_main(main) {}

    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // Lab16 to linear working RGB in place; BError 1008 without a transform.
    static void convert(BImage* image);

private:
    ImagePipeline* m_main;
};

// A stage that applies a 16-bit table; no pipe installs one.
class LutFilter : public PipeFilter
{
public:
    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
    virtual void runLut(PipeSettings const& pipe, StackTile& tile) = 0;

    // Every sample of the padded image through the 65536-entry table; false
    // for a null table or image.
    static bool applyLut(BImage* image, const quint16* table);
    bool applyLut(PipeSettings const& pipe, StackTile& tile, const quint16* table);
};
