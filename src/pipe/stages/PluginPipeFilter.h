// The pipe stages a plug-in adds: every question of the pipe is passed to
// the plug-in's filter with plug-in views instead of the host's objects.
//   PluginPipeFilter       works on the whole tile;
//   PluginPipeLayerFilter  works once per settings layer; the layer's result
//                          is blended through its mask as for every layer
//                          stage, unless the plug-in blended it itself.
// The plug-in filters are not owned; they must outlive the pipe.
#pragma once

#include "pipe/stages/LayerFilter.h"
#include "pipe/engine/PipeFilter.h"

class PluginFilter_0;
class PluginLayerFilter_0;

class PluginPipeFilter : public PipeFilter
{
public:
    explicit PluginPipeFilter(PluginFilter_0& filter) : m_filter(&filter) {}

    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    QTransform transform(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    // The tiles the plug-in looked up through the pipe view, then each of
    // their stacks once.
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    // Waits for the prerequisites, makes the tile's image the stage's format
    // and lets the plug-in render into it. A tile the plug-in did not
    // declare fails the tile with "Old tile list".
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    PluginFilter_0* pluginFilter() const { return m_filter; }

private:
    PluginFilter_0* m_filter;
};

class PluginPipeLayerFilter : public LayerFilter
{
public:
    explicit PluginPipeLayerFilter(PluginLayerFilter_0& filter) : m_filter(&filter) {}

    QString name() override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe,
                         SettingsLayer* layer) override;
    // As the whole-tile stage's.
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    // Marks the tile for blending and lets the plug-in render the layer. A
    // tile the plug-in did not declare is not an error here: it got null.
    void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                  SettingsLayer* layer) override;

    PluginLayerFilter_0* pluginFilter() const { return m_filter; }

private:
    PluginLayerFilter_0* m_filter;
};
